#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/settings_table.h"

namespace brenlow {

// The settings of the feeds around the UDP port: where else sentences come from (a decoder's
// TCP server, a serial receiver) and where every datagram is sent on. Each is a config.ini
// key in OPTIONS (absent or empty: off) and an option of `brenlow --headless`.

struct HostPort {
    std::string host;  // a name, an IPv4 address or an IPv6 address (without brackets)
    uint16_t port = 0;
    bool operator==(const HostPort&) const = default;
};

// "host:port" for messages and the status; an IPv6 address is bracketed.
std::string hostPortText(const HostPort& hp);

struct SerialSetting {
    std::string device;
    int32_t baud = 38400;
    bool operator==(const SerialSetting&) const = default;
};

inline constexpr std::size_t kMaxForwardDestinations = 8;

// "HOST:PORT", with an IPv6 address as "[ADDRESS]:PORT". Nothing, and `error` says why, when
// the text is not one.
std::optional<HostPort> parseHostPort(std::string_view text, std::string& error);
// "DEVICE[:BAUD]".
std::optional<SerialSetting> parseSerialSetting(std::string_view text, std::string& error);
// "HOST:PORT[,HOST:PORT...]", at most kMaxForwardDestinations.
std::optional<std::vector<HostPort>> parseForwardList(std::string_view text, std::string& error);

// The three settings as texts, from config.ini or the command line; nothing means not set.
struct FeedTexts {
    std::optional<std::string> tcpSource, serialSource, forward;
};

// The settings that were valid; each one that was not is left off, with a message naming its
// key (or option) in `errors` ("NAME: why").
struct FeedSettings {
    std::optional<HostPort> tcpSource;
    std::optional<SerialSetting> serialSource;
    std::vector<HostPort> forward;
};
struct FeedNames {
    const char* tcpSource;
    const char* serialSource;
    const char* forward;
};
// Names from the settings table, whose names end as C texts do.
inline constexpr FeedNames kFeedKeys{kTcpSourceKey.name.data(), kSerialSourceKey.name.data(),
                                     kForwardKey.name.data()};
inline constexpr FeedNames kFeedOptions{"--tcp", "--serial", "--forward"};
FeedSettings parseFeedSettings(const FeedTexts& texts, const FeedNames& names,
                               std::vector<std::string>& errors);

}  // namespace brenlow
