/*
 * Plays a file system out of two containers, `files` from path to contents and `directories` as a
 * set of paths, with no link between them except the parent check made on appends and replaces.
 * The switches a test sets are looked at before anything is stored, so a forced failure leaves the
 * recorded state as it was. The sockets follow the same pattern: a set error is returned first,
 * and only a success is recorded.
 */
#include "support/fakes.h"

namespace brenlow {
namespace {
// Cuts at the last slash: "/data/a.txt" gives "/data". A bare name and "/a.txt" both give an empty
// string.
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

FileSystem::AppendResult FakeFileSystem::appendToFile(const std::string& path,
                                                      std::string_view data) {
    // Comes before the folder check, so a forced failure is used up even where the folder is
    // missing.
    if (failAppends > 0) {
        --failAppends;
        return AppendResult::Failed;
    }
    if (!directories.count(parentOf(path))) {
        return AppendResult::FolderMissing;
    }
    files[path].append(data);
    return AppendResult::Ok;
}

FileSystem::Appended FakeFileSystem::appendAndMeasure(const std::string& path,
                                                      std::string_view data) {
    // Goes through appendToFile so that `failAppends` counts here too. The size is the whole
    // file's: 3 bytes added to 10 give 13.
    const AppendResult result = appendToFile(path, data);
    if (result != AppendResult::Ok) {
        return {result, std::nullopt};
    }
    return {result, files[path].size()};
}

bool FakeFileSystem::createDirectory(const std::string& path) {
    if (files.count(path)) {
        return false;
    }
    directories.insert(path);
    return true;
}

std::string FakeFileSystem::whyNoDirectory(const std::string& path) {
    return files.count(path) ? "it exists and is not a folder" : FileSystem::whyNoDirectory(path);
}

bool FakeFileSystem::renameFile(const std::string& from, const std::string& to) {
    auto it = files.find(from);
    // A folder at the target refuses the rename, while another file there is overwritten.
    if (it == files.end() || directories.count(to)) {
        return false;
    }
    // Inserting into a std::map leaves `it` valid, so the contents can still be moved from it.
    files[to] = std::move(it->second);
    files.erase(from);
    return true;
}

std::optional<std::string> FakeFileSystem::readFile(const std::string& path) {
    auto it = files.find(path);
    if (it == files.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool FakeFileSystem::replaceFile(const std::string& path, std::string_view data) {
    // Counted before the checks, so refused attempts are included.
    ++replaceCount;
    if (failReplace || !directories.count(parentOf(path))) {
        return false;
    }
    files[path] = std::string(data);
    return true;
}

std::optional<SocketError> FakeSpotSocket::SendData(std::string_view text) {
    if (sendError) {
        return sendError;
    }
    sent.emplace_back(text);
    return std::nullopt;
}

std::optional<SocketError> FakeReceiveSocket::Bind() {
    // On failure `bound` keeps its earlier value and the port stays out of `bindHistory`.
    if (bindError) {
        return bindError;
    }
    bound = true;
    bindHistory.push_back(localPort);
    return std::nullopt;
}

}  // namespace brenlow
