#pragma once

#include <QByteArray>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brenlow {

// What the web server takes from a client before any route sees it: a request head screened
// line by line, the Host it names, the status texts it answers with.

// The longest request line and request head (request line and header lines) a client may send.
inline constexpr std::size_t kMaxRequestLine = 4096;
inline constexpr std::size_t kMaxRequestHead = 16384;

// A request head as screened: its request line's parts and its header lines in order (values
// without their surrounding blanks).
struct RequestHead {
    std::string method, target, version;
    std::vector<std::pair<std::string, std::string>> headers;

    // The first value of header `name` (compared without case), or nothing.
    std::optional<std::string_view> header(std::string_view name) const;
    // Whether header `name`'s comma-separated list holds `token` (compared without case).
    bool hasToken(std::string_view name, std::string_view token) const;
    // Whether the connection stays open after the answer: HTTP/1.1 unless it asks to close,
    // HTTP/1.0 only when it asks for keep-alive.
    bool keepsOpen() const;
};

// A look at the bytes a client has sent for its next request, the head as far as it has come:
// status 0 while nothing is wrong, else the 4xx status to answer with; once the whole head is
// there (status 0), `length` is its size, blank lines before it included, and `head` (when
// given) holds it. A line ends at LF, with or without CR before it. Only GET without a body is
// served, so anything else is refused here.
struct HeadScreening {
    int status = 0;
    std::size_t length = 0;
};
HeadScreening screenRequest(std::string_view bytes, RequestHead* head = nullptr);
int screenRequestHead(std::string_view bytes);

// The host of a Host header (or of an Origin's authority) without its port or IPv6 brackets,
// lower-case and without a final dot; nothing when it is not a host.
std::optional<std::string> hostName(std::string_view host);

// The reason phrase of the statuses the server answers with.
QByteArray reasonPhrase(int status);

}  // namespace brenlow
