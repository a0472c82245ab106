#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/sockets.h"

namespace brenlow {

// Platform services that do nothing and never fail, for a Form1 that runs without a network,
// files or a desktop: the replay tool, benchmarks, fuzzing.

class NullFileSystem : public FileSystem {
  public:
    AppendResult appendToFile(const std::string&, std::string_view) override {
        return AppendResult::Ok;
    }
    bool createDirectory(const std::string&) override { return true; }
    bool isDirectory(const std::string&) override { return true; }
    bool isFile(const std::string&) override { return false; }
    bool removeFile(const std::string&) override { return false; }
    std::optional<std::string> readFile(const std::string&) override { return std::nullopt; }
    bool replaceFile(const std::string&, std::string_view) override { return true; }
};

// Binds without a port: nothing is ever received.
class NullReceiveSocket : public ReceiveSocket {
  public:
    void setLocalPort(int32_t) override {}
    std::optional<SocketError> Bind() override { return std::nullopt; }
    void Close() override {}
};

// Takes every spot and sends it nowhere.
class NullSpotSocket : public SpotSocket {
  public:
    void setRemoteHost(const std::string&) override {}
    std::optional<SocketError> Bind() override { return std::nullopt; }
    std::optional<SocketError> Close() override { return std::nullopt; }
    std::optional<SocketError> SendData(std::string_view) override { return std::nullopt; }
};

// Every message box closes at once; a question is answered No.
class NullDialogs : public Dialogs {
  public:
    void MsgBox(std::string_view) override {}
    bool MsgBoxYesNo(std::string_view) override { return false; }
};

class NullShell : public Shell {
  public:
    void openUrl(const std::string&) override {}
    void openFolder(const std::string&) override {}
};

}  // namespace brenlow
