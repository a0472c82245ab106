#pragma once

// Plain POSIX UDP on loopback for the tests of the sockets and of the running program.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace brenlow::testing {

class UdpEndpoint {
  public:
    // Bound to the loopback address of the family, on `port` (0: any free port).
    explicit UdpEndpoint(int family = AF_INET, int port = 0) : family_(family) {
        bindTo(loopback(family, port));
    }
    // Bound to one IPv4 address of the loopback range (127.x.y.z, host byte order), so a test
    // can listen on a well-known port without meeting other programs on 127.0.0.1.
    UdpEndpoint(uint32_t ipv4Loopback, int port) : family_(AF_INET) {
        sockaddr_storage addr = loopback(AF_INET, port);
        reinterpret_cast<sockaddr_in*>(&addr)->sin_addr.s_addr = htonl(ipv4Loopback);
        bindTo(addr);
    }
    ~UdpEndpoint() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    UdpEndpoint(const UdpEndpoint&) = delete;
    UdpEndpoint& operator=(const UdpEndpoint&) = delete;

    bool ok() const { return fd_ >= 0; }
    int port() const {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        return family_ == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                   : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    }

    bool sendTo(int port, std::string_view bytes) const {
        sockaddr_storage addr = loopback(family_, port);
        return ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&addr),
                        length()) == static_cast<ssize_t>(bytes.size());
    }

    std::optional<std::string> receive(std::chrono::milliseconds timeout) const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return std::nullopt;
        }
        std::string buffer(65536, '\0');
        ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

  private:
    void bindTo(sockaddr_storage addr) {
        fd_ = ::socket(family_, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            return;
        }
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), length()) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    static sockaddr_storage loopback(int family, int port) {
        sockaddr_storage addr{};
        if (family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            a->sin6_port = htons(static_cast<uint16_t>(port));
        } else {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            a->sin_port = htons(static_cast<uint16_t>(port));
        }
        return addr;
    }
    socklen_t length() const {
        return family_ == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    }

    int family_;
    int fd_ = -1;
};

// A UDP port that was free a moment ago on every address.
inline int freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace brenlow::testing
