#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenlow {

// A socket failure as the program reports it: a number and a description.
struct SocketError {
    int32_t number = 0;
    std::string description;
};

// Error number for "address already in use", kept from the original platform so the
// bind message logic stands.
inline constexpr int32_t kErrorPortInUse = 10048;

// The listening socket (Winsock1). Datagrams are delivered by the implementation calling
// Form1::Winsock1_DataArrival on the event thread, one call per datagram.
class ReceiveSocket {
  public:
    virtual ~ReceiveSocket() = default;
    virtual void setLocalPort(int32_t port) = 0;
    // Binds to the local port on all local addresses.
    virtual std::optional<SocketError> Bind() = 0;
    // Frees the port at once; no datagram arrives until the next Bind.
    virtual void Close() = 0;
};

// The spot socket (Winsock2): sends to the spot service's host, port 7350.
class SpotSocket {
  public:
    virtual ~SpotSocket() = default;
    // The host name or address to send to; name resolution never blocks the caller.
    virtual void setRemoteHost(const std::string& host) = 0;
    virtual std::optional<SocketError> Bind() = 0;
    virtual std::optional<SocketError> Close() = 0;
    // One datagram holding exactly the bytes of `text`.
    virtual std::optional<SocketError> SendData(std::string_view text) = 0;
};

}  // namespace brenlow
