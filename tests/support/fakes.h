/*
 * Stands in for the disk, sockets, message boxes and shell that Form1 is given, so a test runs
 * without touching the real ones. Each fake keeps its state in public members: a test sets the
 * inputs, such as errors and answers, beforehand and reads the recorded calls afterwards. The
 * harnesses hold these objects and pass them to the form as its services.
 */
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/sockets.h"

namespace brenlow {

// An in-memory file system whose failures a test switches on.
class FakeFileSystem : public FileSystem {
  public:
    std::map<std::string, std::string> files;
    // Holds exact paths; adding a folder does not add its parents, and a write needs its direct
    // parent here.
    std::set<std::string> directories;
    // Counts down to zero by itself, unlike `failReplace`, which holds until the test clears it.
    int failAppends = 0;       // the next N appends fail
    bool failReplace = false;  // every replace fails, leaving the old file
    int replaceCount = 0;

    AppendResult appendToFile(const std::string& path, std::string_view data) override;
    Appended appendAndMeasure(const std::string& path, std::string_view data) override;
    // Fails where a file already has the folder's name.
    bool createDirectory(const std::string& path) override;
    // Words the one failure createDirectory has here; other paths get the base class's answer.
    std::string whyNoDirectory(const std::string& path) override;
    bool isDirectory(const std::string& path) override { return directories.count(path) > 0; }
    bool isFile(const std::string& path) override { return files.count(path) > 0; }
    // erase returns how many entries went, so a missing file gives false.
    bool removeFile(const std::string& path) override { return files.erase(path) > 0; }
    bool renameFile(const std::string& from, const std::string& to) override;
    std::optional<std::string> readFile(const std::string& path) override;
    bool replaceFile(const std::string& path, std::string_view data) override;
};

// Records what the spot socket was asked to do; can fail on demand.
class FakeSpotSocket : public SpotSocket {
  public:
    std::vector<std::string> sent;
    // Returned by each Close while set; the call is still counted in `closes`.
    std::optional<SocketError> closeError;
    std::optional<SocketError> sendError;
    int binds = 0;
    int closes = 0;
    std::string remoteHost;

    void setRemoteHost(const std::string& host) override { remoteHost = host; }
    std::optional<SocketError> Bind() override {
        ++binds;
        return std::nullopt;
    }
    std::optional<SocketError> Close() override {
        ++closes;
        return closeError;
    }
    std::optional<SocketError> SendData(std::string_view text) override;
};

class FakeReceiveSocket : public ReceiveSocket {
  public:
    // -1 until setLocalPort is called; Bind copies the value into `bindHistory`.
    int32_t localPort = -1;
    // Form1Harness copies this into each Pause, showing whether the socket was bound when the wait
    // began.
    bool bound = false;
    std::optional<SocketError> bindError;
    std::vector<int32_t> bindHistory;

    void setLocalPort(int32_t port) override { localPort = port; }
    std::optional<SocketError> Bind() override;
    // Leaves `localPort` and `bindHistory` alone, so a later Bind uses the same port again.
    void Close() override { bound = false; }
};

class FakeDialogs : public Dialogs {
  public:
    // Plain messages and questions share this list, in the order they were shown.
    std::vector<std::string> shown;
    // The reply to every question; No unless the test changes it.
    bool answerYes = false;
    void MsgBox(std::string_view text) override { shown.emplace_back(text); }
    bool MsgBoxYesNo(std::string_view text) override {
        shown.emplace_back(text);
        return answerYes;
    }
};

class FakeShell : public Shell {
  public:
    std::vector<std::string> urls;
    std::vector<std::string> folders;
    void openUrl(const std::string& url) override { urls.push_back(url); }
    void openFolder(const std::string& path) override { folders.push_back(path); }
};

}  // namespace brenlow
