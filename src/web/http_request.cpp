/*
 * Checks a client's request bytes line by line as they come in and gives the parts of a head that
 * passes. screenRequest cuts the bytes at LF, hands the first line to screenRequestLine and the
 * following ones to screenHeaderLine, and stops at the first status that is not 0. What the two
 * accept is copied into a RequestHead, whose lookups then answer questions about its headers. No
 * state is kept between calls: a longer buffer is scanned again from its first byte.
 */
#include "web/http_request.h"

#include <algorithm>

namespace brenlow {
namespace {

bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// all_of is true on an empty range, so an empty name needs its own test.
bool isToken(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), isTokenChar);
}

// The sizes are compared first because std::equal reads as much of `b` as `a` holds. Bit 0x20 sets
// the two cases of an ASCII letter apart: 'H' is 0x48, 'h' is 0x68.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x | 0x20) == (y | 0x20);
           });
}

// 0, or the status a bad request line gets.
int screenRequestLine(std::string_view line, RequestHead* head) {
    const auto first = line.find(' ');
    // With no first space, npos + 1 would wrap to 0 and search the line again, so npos is passed
    // on instead.
    const auto second = first == std::string_view::npos ? first : line.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return 400;
    }
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    // A third space ends up in the version, which then fails the comparison below.
    const std::string_view version = line.substr(second + 1);
    const bool targetOk = !target.empty() && target[0] == '/' &&
                          std::all_of(target.begin(), target.end(), [](char c) {
                              return static_cast<unsigned char>(c) > 0x20 && c != 0x7F;
                          });
    // Shape comes before method: a malformed line gets 400, a well-formed one with another method
    // ("get" included) gets 405.
    if (!isToken(method) || !targetOk || (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        return 400;
    }
    if (method != "GET") {
        return 405;
    }
    if (head != nullptr) {
        head->method = method;
        head->target = target;
        head->version = version;
    }
    return 0;
}

// 0, or the status a bad header line gets.
int screenHeaderLine(std::string_view line, RequestHead* head) {
    const auto colon = line.find(':');
    // A blank before the colon fails here too, as it is no token character: "Host : a" gives 400.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
        return 400;  // folded lines (a blank first) included
    }
    const std::string_view name = line.substr(0, colon);
    std::string_view value = line.substr(colon + 1);
    // The cast lets bytes from 0x80 up pass; where char is signed they would be negative and count
    // as below 0x20.
    if (std::any_of(value.begin(), value.end(), [](char c) {
            return (static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F;
        })) {
        return 400;
    }
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
        value.remove_prefix(1);
    }
    // A GET carries no body: one announced is refused rather than read.
    if (equalsIgnoringCase(name, "transfer-encoding") ||
        (equalsIgnoringCase(name, "content-length") &&
         value.find_first_not_of("0 \t") != std::string_view::npos)) {
        // "Content-Length: 0" gets past this test, "5" does not. Trailing blanks are still on the
        // value here, so the searched set holds them as well.
        return 400;
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
    }
    // Two Hosts could each be taken for the one that was checked.
    if (head != nullptr) {
        // Looked up before the append, so the first Host does not meet itself.
        if (equalsIgnoringCase(name, "host") && head->header("host")) {
            return 400;
        }
        head->headers.emplace_back(name, value);
    }
    return 0;
}

}  // namespace

// Header lines are appended to `head`, so it must come in empty on each call: a Host left from a
// partial scan would make the next scan answer 400. Until `length` is above 0, `head` may be half
// filled.
HeadScreening screenRequest(std::string_view bytes, RequestHead* head) {
    // Blank lines before a request are allowed and skipped.
    std::size_t start = 0;
    while (bytes.substr(start, 1) == "\n" || bytes.substr(start, 2) == "\r\n") {
        start += bytes[start] == '\n' ? 1 : 2;
    }
    const std::size_t headStart = start;
    bool firstLine = true;
    for (;;) {
        // A bare LF ends a line too, so no line hides behind one.
        const auto end = bytes.find('\n', start);
        // An unfinished line counts with the bytes it has so far, so an oversized head is refused
        // without waiting for its LF.
        const std::size_t used =
            (end == std::string_view::npos ? bytes.size() : end + 1) - headStart;
        std::size_t lineEnd = end == std::string_view::npos ? bytes.size() : end;
        if (end != std::string_view::npos && lineEnd > start && bytes[lineEnd - 1] == '\r') {
            --lineEnd;
        }
        const std::string_view line = bytes.substr(start, lineEnd - start);
        // Tested before the head's size, so an endless first line gets 414 and not 431.
        if (firstLine && line.size() > kMaxRequestLine) {
            return {414, 0};
        }
        if (used > kMaxRequestHead) {
            return {431, 0};
        }
        if (end == std::string_view::npos) {
            return {0, 0};
        }
        if (firstLine) {
            if (const int status = screenRequestLine(line, head)) {
                return {status, 0};
            }
            firstLine = false;
        } else if (line.empty()) {
            return {0, end + 1};  // the end of the head
        } else if (const int status = screenHeaderLine(line, head)) {
            return {status, 0};
        }
        start = end + 1;
    }
}

// A 0 here covers both a complete head and one still on its way.
int screenRequestHead(std::string_view bytes) {
    return screenRequest(bytes).status;
}

// The view points into `headers` and holds as long as that entry is neither changed nor moved.
std::optional<std::string_view> RequestHead::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

// "keep-alive, Upgrade" is cut at the comma and trimmed to "keep-alive" and "Upgrade". A missing
// header reads as an empty list and gives false.
bool RequestHead::hasToken(std::string_view name, std::string_view token) const {
    std::string_view rest = header(name).value_or("");
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) {
            item.remove_prefix(1);
        }
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) {
            item.remove_suffix(1);
        }
        if (equalsIgnoringCase(item, token)) {
            return true;
        }
    }
    return false;
}

// "close" is looked for first, so it wins over both the version and a keep-alive beside it.
bool RequestHead::keepsOpen() const {
    if (hasToken("connection", "close")) {
        return false;
    }
    return version == "HTTP/1.1" || hasToken("connection", "keep-alive");
}

// "Example.org.:8080" gives "example.org" and "[::1]:80" gives "::1".
std::optional<std::string> hostName(std::string_view host) {
    std::string_view name = host;
    std::string_view port;
    if (!name.empty() && name.front() == '[') {
        const auto close = name.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        // The port is taken before `name` is cut down, since `close` counts in the uncut text.
        port = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!port.empty() && port.front() != ':') {
            return std::nullopt;
        }
    } else if (const auto colon = name.find(':'); colon != std::string_view::npos) {
        port = name.substr(colon);
        name = name.substr(0, colon);
    }
    // `port` still starts with its colon here; a colon with no digits after it is accepted.
    if (!port.empty()) {
        port.remove_prefix(1);
        if (port.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    if (name.empty() ||
        std::any_of(name.begin(), name.end(), [](char c) { return !isTokenChar(c) && c != ':'; })) {
        return std::nullopt;
    }
    std::string out(name);
    // Only A to Z are changed: setting 0x20 on '_' (0x5F), which a name may hold, would give 0x7F.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return out;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 101:
            return "Switching Protocols";
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 421:
            return "Misdirected Request";
        case 405:
            return "Method Not Allowed";
        case 414:
            return "URI Too Long";
        case 426:
            return "Upgrade Required";
        case 431:
            return "Request Header Fields Too Large";
        case 503:
            return "Service Unavailable";
        default:
            return "Error";
    }
}

}  // namespace brenlow
