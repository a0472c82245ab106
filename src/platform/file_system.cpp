#include "platform/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace brenlow {
namespace {

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

const PosixCalls& realPosixCalls() {
    static const PosixCalls calls{
        [](const char* path, int flags, unsigned mode) { return ::open(path, flags, mode); },
        [](int fd, const void* data, unsigned long size) -> long {
            return ::write(fd, data, size);
        },
        ::fsync,
        ::close,
        [](const char* from, const char* to) { return std::rename(from, to); },
        ::unlink,
        [](int fd, struct ::stat* st) { return ::fstat(fd, st); },
        [](int fd, long long length) { return ::ftruncate(fd, static_cast<off_t>(length)); },
    };
    return calls;
}

bool PosixFileSystem::writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const long n = calls_.write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

FileSystem::AppendResult PosixFileSystem::appendToFile(const std::string& path,
                                                       std::string_view data) {
    return appendAndMeasure(path, data).result;
}

FileSystem::Appended PosixFileSystem::appendAndMeasure(const std::string& path,
                                                       std::string_view data) {
    // Without O_NONBLOCK a FIFO in the file's place would hold the program at the open until
    // some reader came; O_NONBLOCK changes nothing for a regular file.
    const int fd =
        calls_.open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        return {errno == ENOENT ? AppendResult::FolderMissing : AppendResult::Failed, std::nullopt};
    }
    struct stat st {};
    if (calls_.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        calls_.close(fd);
        return {AppendResult::Failed, std::nullopt};
    }
    // One write, so that the data lands whole; a short one (a full disk) is cut off again, so
    // that no fragment stays for the next append to run on from.
    long n;
    do {
        n = calls_.write(fd, data.data(), data.size());
    } while (n < 0 && errno == EINTR);
    const bool whole = n == static_cast<long>(data.size());
    if (!whole && n > 0) {
        calls_.ftruncate(fd, static_cast<long long>(st.st_size));
    }
    const bool closed = calls_.close(fd) == 0;
    if (!whole || !closed) {
        return {AppendResult::Failed, std::nullopt};
    }
    return {AppendResult::Ok, static_cast<std::uint64_t>(st.st_size) + data.size()};
}

bool PosixFileSystem::createDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0) {
        return true;
    }
    mkdirError_ = errno;
    return errno == EEXIST && isDirectory(path);
}

std::string PosixFileSystem::whyNoDirectory(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        return "it exists and is not a folder";
    }
    switch (mkdirError_) {
        case 0:
            return "it cannot be created";
        case ENOTDIR:
            return "a part of its path is not a folder";
        default:
            return std::strerror(mkdirError_);
    }
}

bool PosixFileSystem::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PosixFileSystem::isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool PosixFileSystem::removeFile(const std::string& path) {
    return calls_.unlink(path.c_str()) == 0;
}

bool PosixFileSystem::renameFile(const std::string& from, const std::string& to) {
    return calls_.rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> PosixFileSystem::readFile(const std::string& path) {
    // O_NONBLOCK keeps a FIFO from holding the open; fstat then turns away anything that is
    // not a regular file (a FIFO, or a device that would never end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string out;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool PosixFileSystem::replaceFile(const std::string& path, std::string_view data) {
    // A file the user made read-only stays as it is, as the profile functions leave it; one
    // that exists keeps its permissions. A FIFO or a device is not a file to be swapped out.
    struct stat old {};
    mode_t mode = 0644;
    if (::stat(path.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode) || (old.st_mode & 0222) == 0) {
            return false;
        }
        mode = old.st_mode & 07777;
    }
    const std::string tmp = path + ".tmp." + std::to_string(::getpid());
    const int fd = calls_.open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, data) && calls_.fsync(fd) == 0;
    const bool closed = calls_.close(fd) == 0;
    if (!ok || !closed || calls_.rename(tmp.c_str(), path.c_str()) != 0) {
        calls_.unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dfd = ::open(parentOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace brenlow
