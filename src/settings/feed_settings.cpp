/*
 * Checks the texts of the TCP, serial and forwarding settings and turns them into typed values.
 * parseFeedSettings() passes each text to its own parser; a parser returns a value, or nothing
 * with the reason in `error`, and the reason is collected under the setting's name. The forward
 * list is built on parseHostPort(), so its items follow the same rules as the TCP source. One
 * wrong setting does not keep the others from being used.
 */
#include "settings/feed_settings.h"

#include <algorithm>
#include <charconv>

namespace brenlow {
namespace {

// Both limits are themselves allowed.
constexpr int32_t kLowestBaud = 50;
constexpr int32_t kHighestBaud = 4000000;

// Empty text is no number, and signs and blanks are refused as well.
bool allDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<long> number(std::string_view s) {
    long value = 0;
    // Nine digits fit a long even where it has 32 bits, so the from_chars below cannot overflow
    // and its result needs no check. Leading zeros count towards the nine.
    if (!allDigits(s) || s.size() > 9) {
        return std::nullopt;
    }
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

bool hasBlankOrControl(std::string_view s) {
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and count
    // as control characters, which would refuse names with UTF-8 letters.
    return std::any_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; });
}

// The result is a view into the same text and lives no longer than it does.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// The text between double quotes, built by appending: GCC 12 at -O3 gives a false -Wrestrict
// for a literal put before a temporary string.
std::string quoted(std::string_view text) {
    std::string q;
    q.reserve(text.size() + 2);
    q += '"';
    q.append(text);
    q += '"';
    return q;
}

}  // namespace

std::string hostPortText(const HostPort& hp) {
    // The host is kept without brackets, so a colon in it marks an IPv6 address. "::1" with port
    // 4001 becomes "[::1]:4001", which parseHostPort() reads back to the same pair.
    const bool v6 = hp.host.find(':') != std::string::npos;
    return (v6 ? "[" + hp.host + "]" : hp.host) + ":" + std::to_string(hp.port);
}

std::optional<HostPort> parseHostPort(std::string_view text, std::string& error) {
    text = trimmed(text);
    std::string_view host;
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        // In "[::1]:4001" the bracket closes at index 4, so the host is the 3 characters from
        // index 1 and the port starts at index 6. A bracket with no colon right after it, as in
        // "[::1]", is refused.
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
            error = quoted(text) + " is not HOST:PORT ([ADDRESS]:PORT for IPv6)";
            return std::nullopt;
        }
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // More than one colon without brackets is refused, because in "::1:4001" the port cannot
        // be told from the address.
        if (colon == std::string_view::npos || text.find(':') != colon) {
            error = quoted(text) + " is not HOST:PORT ([ADDRESS]:PORT for IPv6)";
            return std::nullopt;
        }
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    // Blanks around the whole text are gone by now, so this catches one inside, as in "host
    // :4001".
    if (host.empty() || hasBlankOrControl(host)) {
        error = quoted(text) + " has no valid host";
        return std::nullopt;
    }
    const auto p = number(port);
    if (!p || *p < 1 || *p > 65535) {
        error = quoted(text) + ": the port must be a number from 1 to 65535";
        return std::nullopt;
    }
    return HostPort{std::string(host), static_cast<uint16_t>(*p)};
}

std::optional<SerialSetting> parseSerialSetting(std::string_view text, std::string& error) {
    text = trimmed(text);
    SerialSetting setting;
    std::string_view device = text;
    const std::size_t colon = text.rfind(':');
    // Paths under /dev/serial/by-path hold colons of their own; only digits make a baud rate.
    if (colon != std::string_view::npos && allDigits(text.substr(colon + 1))) {
        device = text.substr(0, colon);
        const auto baud = number(text.substr(colon + 1));
        if (!baud || *baud < kLowestBaud || *baud > kHighestBaud) {
            error = quoted(text) + ": the baud rate after \":\" must be a number from " +
                    std::to_string(kLowestBaud) + " to " + std::to_string(kHighestBaud);
            return std::nullopt;
        }
        setting.baud = static_cast<int32_t>(*baud);
    }
    if (device.empty() || hasBlankOrControl(device)) {
        error = quoted(text) + " has no valid device (DEVICE[:BAUD])";
        return std::nullopt;
    }
    setting.device = std::string(device);
    return setting;
}

std::optional<std::vector<HostPort>> parseForwardList(std::string_view text, std::string& error) {
    std::vector<HostPort> list;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        // Without a further comma the length is larger than what is left, and substr() cuts it at
        // the end of the text.
        const std::string_view item = text.substr(start, comma - start);
        auto hp = parseHostPort(item, error);
        // The first bad item ends the whole list, and its error is the one passed on. An empty
        // item is bad too, so a trailing comma is refused.
        if (!hp) {
            return std::nullopt;
        }
        list.push_back(std::move(*hp));
        if (comma == std::string_view::npos) {
            break;
        }
        start = comma + 1;
    }
    // Counted after parsing, so a bad item is reported before an excess. Duplicates are kept and
    // count.
    if (list.size() > kMaxForwardDestinations) {
        error = std::to_string(list.size()) + " destinations given; at most " +
                std::to_string(kMaxForwardDestinations) + " are allowed";
        return std::nullopt;
    }
    return list;
}

FeedSettings parseFeedSettings(const FeedTexts& texts, const FeedNames& names,
                               std::vector<std::string>& errors) {
    FeedSettings settings;
    // A setting that is missing or empty is off; one that is wrong is off too, and said so.
    const auto take = [&errors](const std::optional<std::string>& text, const char* name,
                                auto parse, auto& into) {
        if (!text || trimmed(*text).empty()) {
            return;
        }
        std::string error;
        if (auto value = parse(*text, error)) {
            into = std::move(*value);
        } else {
            errors.push_back(std::string(name) + ": " + error);
        }
    };
    take(texts.tcpSource, names.tcpSource, parseHostPort, settings.tcpSource);
    take(texts.serialSource, names.serialSource, parseSerialSetting, settings.serialSource);
    take(texts.forward, names.forward, parseForwardList, settings.forward);
    return settings;
}

}  // namespace brenlow
