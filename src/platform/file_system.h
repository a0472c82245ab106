#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct stat;

namespace brenlow {

// The file operations the program needs, behind one seam so tests can inject faults.
class FileSystem {
  public:
    enum class AppendResult { Ok, FolderMissing, Failed };
    struct Appended {
        AppendResult result;
        // The file's size after an append that went through, when the file system knows it.
        std::optional<std::uint64_t> sizeAfter;
    };

    virtual ~FileSystem() = default;
    // Opens for appending (creating the file when missing), writes, closes.
    virtual AppendResult appendToFile(const std::string& path, std::string_view data) = 0;
    // The same, telling the file's size afterwards, so a caller can keep a file bounded
    // without asking for its size apart.
    virtual Appended appendAndMeasure(const std::string& path, std::string_view data) {
        return {appendToFile(path, data), std::nullopt};
    }
    // Creates one folder level; true when it exists afterwards.
    virtual bool createDirectory(const std::string& path) = 0;
    // After createDirectory failed: why, in a few words for the station operator.
    virtual std::string whyNoDirectory(const std::string& /*path*/) {
        return "it cannot be created";
    }
    virtual bool isDirectory(const std::string& path) = 0;
    virtual bool isFile(const std::string& path) = 0;
    // A missing or locked file is no error to the callers; the result is informative.
    virtual bool removeFile(const std::string& path) = 0;
    // Renames a file, replacing one that has the new name.
    virtual bool renameFile(const std::string& /*from*/, const std::string& /*to*/) {
        return false;
    }
    // Nothing for anything but a regular file: a FIFO or a device in the file's place never
    // holds the caller up.
    virtual std::optional<std::string> readFile(const std::string& path) = 0;
    // Replaces the whole file so that a reader sees either the old or the new content:
    // a temporary file beside it, flushed, then renamed over it.
    virtual bool replaceFile(const std::string& path, std::string_view data) = 0;
};

// The system calls behind PosixFileSystem's writes, so that a test can fail, or stop the
// process at, any one of them.
struct PosixCalls {
    int (*open)(const char* path, int flags, unsigned mode);
    long (*write)(int fd, const void* data, unsigned long size);
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*unlink)(const char* path);
    int (*fstat)(int fd, struct ::stat* st);
    int (*ftruncate)(int fd, long long length);
};
const PosixCalls& realPosixCalls();

class PosixFileSystem final : public FileSystem {
  public:
    PosixFileSystem() : calls_(realPosixCalls()) {}
    explicit PosixFileSystem(const PosixCalls& calls) : calls_(calls) {}

    // Appends write each piece of data whole or not at all, and only to a regular file.
    AppendResult appendToFile(const std::string& path, std::string_view data) override;
    Appended appendAndMeasure(const std::string& path, std::string_view data) override;
    bool createDirectory(const std::string& path) override;
    std::string whyNoDirectory(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool isFile(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    bool renameFile(const std::string& from, const std::string& to) override;
    std::optional<std::string> readFile(const std::string& path) override;
    // Only a regular file is replaced; anything else in its place counts as unwritable.
    bool replaceFile(const std::string& path, std::string_view data) override;

  private:
    bool writeAll(int fd, std::string_view data);

    const PosixCalls& calls_;
    int mkdirError_ = 0;
};

}  // namespace brenlow
