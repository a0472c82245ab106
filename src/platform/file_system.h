#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brenlow {

// The file operations the program needs, behind one seam so tests can inject faults.
class FileSystem {
  public:
    enum class AppendResult { Ok, FolderMissing, Failed };

    virtual ~FileSystem() = default;
    // Opens for appending (creating the file when missing), writes, closes.
    virtual AppendResult appendToFile(const std::string& path, std::string_view data) = 0;
    // Creates one folder level; true when it exists afterwards.
    virtual bool createDirectory(const std::string& path) = 0;
    virtual bool isDirectory(const std::string& path) = 0;
    virtual bool isFile(const std::string& path) = 0;
    // A missing or locked file is no error to the callers; the result is informative.
    virtual bool removeFile(const std::string& path) = 0;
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
};
const PosixCalls& realPosixCalls();

class PosixFileSystem final : public FileSystem {
  public:
    PosixFileSystem() : calls_(realPosixCalls()) {}
    explicit PosixFileSystem(const PosixCalls& calls) : calls_(calls) {}

    AppendResult appendToFile(const std::string& path, std::string_view data) override;
    bool createDirectory(const std::string& path) override;
    bool isDirectory(const std::string& path) override;
    bool isFile(const std::string& path) override;
    bool removeFile(const std::string& path) override;
    std::optional<std::string> readFile(const std::string& path) override;
    bool replaceFile(const std::string& path, std::string_view data) override;

  private:
    bool writeAll(int fd, std::string_view data);

    const PosixCalls& calls_;
};

}  // namespace brenlow
