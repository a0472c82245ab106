#pragma once

// A plain-socket HTTP and WebSocket client on loopback for the tests of the web page: it sends
// exactly the bytes a test gives, malformed ones too, and reads what comes back.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brenlow::testing {

class TcpClient {
  public:
    // Connected to 127.0.0.1:`port`; ok() false when it could not connect. A receive buffer
    // of `receiveBuffer` bytes, when given, makes a client that takes little at a time.
    explicit TcpClient(int port, int receiveBuffer = 0) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~TcpClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool ok() const { return fd_ >= 0; }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // What arrives within `timeout`, up to the peer's close (closed() then says so).
    std::string receiveFor(std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        std::string out;
        while (!closed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(out, left)) {
                break;
            }
        }
        return out;
    }

    // Reads until `done` says the bytes so far are enough, the peer closes, or time runs out.
    template <class Done>
    std::string receiveUntil(Done done, std::chrono::milliseconds timeout) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done(buffer_) && !closed_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !readSome(buffer_, left)) {
                break;
            }
        }
        return buffer_;
    }
    std::string& buffer() { return buffer_; }
    bool closed() const { return closed_; }

  private:
    bool readSome(std::string& out, std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        char chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        out.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    int fd_ = -1;
    bool closed_ = false;
    std::string buffer_;
};

struct HttpResponse {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
    bool complete = false;

    // A header's value (name compared without case), or nothing.
    std::optional<std::string> header(std::string_view name) const {
        std::size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const std::size_t end = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, end - at - 2);
            const std::size_t colon = line.find(':');
            if (colon == name.size() &&
                std::equal(name.begin(), name.end(), line.begin(),
                           [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
                return line.substr(line.find_first_not_of(' ', colon + 1));
            }
            at = end;
        }
        return std::nullopt;
    }
};

// One response from the start of `bytes`: complete once its Content-Length of body is there.
inline HttpResponse parseResponse(const std::string& bytes) {
    HttpResponse r;
    const std::size_t end = bytes.find("\r\n\r\n");
    if (bytes.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) {
        return r;
    }
    r.head = bytes.substr(0, end);
    r.status = std::atoi(bytes.c_str() + 9);
    const auto length = r.header("Content-Length");
    const std::size_t size = length ? std::stoul(*length) : 0;
    r.body = bytes.substr(end + 4, size);
    r.complete = length && bytes.size() >= end + 4 + size;
    return r;
}

// GET `target` on a fresh connection.
inline HttpResponse httpGet(int port, const std::string& target,
                            std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    TcpClient client(port);
    client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                "\r\nConnection: close\r\n\r\n");
    return parseResponse(client.receiveUntil(
        [](const std::string& b) { return parseResponse(b).complete; }, timeout));
}

// A WebSocket client of /api/live: the server's text frames, one message each.
class LiveClient {
  public:
    explicit LiveClient(int port, int receiveBuffer = 0) : tcp_(port, receiveBuffer) {
        tcp_.send("GET /api/live HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                  "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                  "Origin: http://127.0.0.1:" +
                  std::to_string(port) + "\r\n\r\n");
        const std::string& b = tcp_.receiveUntil(
            [](const std::string& s) { return s.find("\r\n\r\n") != std::string::npos; },
            std::chrono::seconds(5));
        upgraded_ = b.rfind("HTTP/1.1 101", 0) == 0;
        if (upgraded_) {
            tcp_.buffer().erase(0, b.find("\r\n\r\n") + 4);
        }
    }
    bool upgraded() const { return upgraded_; }
    bool closed() const { return tcp_.closed(); }
    // Raw bytes to the server, frames or not; false once it no longer takes them.
    bool send(std::string_view bytes) { return tcp_.send(bytes); }

    // The next text message, or nothing within `timeout`.
    std::optional<std::string> next(std::chrono::milliseconds timeout) {
        std::optional<std::string> message;
        tcp_.receiveUntil([&](std::string& b) { return (message = takeFrame(b)).has_value(); },
                          timeout);
        return message;
    }

    // The next frame of any kind: its opcode and payload.
    std::optional<std::pair<int, std::string>> nextFrame(std::chrono::milliseconds timeout) {
        std::optional<std::pair<int, std::string>> frame;
        tcp_.receiveUntil(
            [&](std::string& b) {
                int opcode = 0;
                std::optional<std::string> payload = takeFrame(b, &opcode);
                if (payload) {
                    frame.emplace(opcode, std::move(*payload));
                }
                return frame.has_value();
            },
            timeout);
        return frame;
    }

    // A frame as a client sends it: masked, `final` or not.
    static std::string clientFrame(int opcode, std::string_view payload, bool final = true) {
        std::string out(1, static_cast<char>((final ? 0x80 : 0) | opcode));
        if (payload.size() < 126) {
            out += static_cast<char>(0x80 | payload.size());
        } else if (payload.size() <= 0xFFFF) {
            out += static_cast<char>(0x80 | 126);
            out += static_cast<char>(payload.size() >> 8);
            out += static_cast<char>(payload.size() & 0xFF);
        } else {
            out += static_cast<char>(0x80 | 127);
            for (int shift = 56; shift >= 0; shift -= 8) {
                out += static_cast<char>((uint64_t{payload.size()} >> shift) & 0xFF);
            }
        }
        const char mask[4] = {0x12, 0x34, 0x56, 0x78};
        out.append(mask, 4);
        for (std::size_t i = 0; i < payload.size(); ++i) {
            out += static_cast<char>(payload[i] ^ mask[i % 4]);
        }
        return out;
    }

  private:
    // A whole frame from the front of `b`, taken out; unless `opcodeOut` asks for every frame,
    // only text frames, the others skipped.
    static std::optional<std::string> takeFrame(std::string& b, int* opcodeOut = nullptr) {
        for (;;) {
            if (b.size() < 2) {
                return std::nullopt;
            }
            const auto at = [&](std::size_t i) { return static_cast<unsigned char>(b[i]); };
            uint64_t length = at(1) & 0x7F;
            std::size_t header = 2;
            if (length == 126) {
                if (b.size() < 4) {
                    return std::nullopt;
                }
                length = (uint64_t{at(2)} << 8) | at(3);
                header = 4;
            } else if (length == 127) {
                if (b.size() < 10) {
                    return std::nullopt;
                }
                length = 0;
                for (std::size_t i = 2; i < 10; ++i) {
                    length = (length << 8) | at(i);
                }
                header = 10;
            }
            if (b.size() < header + length) {
                return std::nullopt;
            }
            const int opcode = at(0) & 0x0F;
            std::string payload = b.substr(header, length);
            b.erase(0, header + length);
            if (opcodeOut != nullptr) {
                *opcodeOut = opcode;
                return payload;
            }
            if (opcode == 1) {
                return payload;
            }
        }
    }

    TcpClient tcp_;
    bool upgraded_ = false;
};

inline int freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

}  // namespace brenlow::testing
