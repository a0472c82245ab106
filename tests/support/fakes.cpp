#include "support/fakes.h"

namespace brenlow {
namespace {
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}
}  // namespace

FileSystem::AppendResult FakeFileSystem::appendToFile(const std::string& path,
                                                      std::string_view data) {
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

bool FakeFileSystem::createDirectory(const std::string& path) {
    directories.insert(path);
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
    if (bindError) {
        return bindError;
    }
    bound = true;
    bindHistory.push_back(localPort);
    return std::nullopt;
}

}  // namespace brenlow
