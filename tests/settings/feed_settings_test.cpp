/*
 * Runs the feed parsers over accepted and refused texts, from a single HOST:PORT or serial device
 * up to a whole set of feeds. The single parsers return an optional and put the reason for a
 * refusal in a string passed by reference. parseFeedSettings combines them, collecting one message
 * per bad setting in a list while the good settings stay in force.
 */
#include "settings/feed_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenlow {
namespace {

// An empty expected value means the text must be refused.
template <class T>
struct ParseCase {
    const char* text;
    std::optional<T> expected;
};

// Each text parses to the expected value, or fails with a reason.
template <class T, class Parse>
void expectParsed(const std::vector<ParseCase<T>>& cases, Parse parse) {
    for (const auto& c : cases) {
        // A fresh string for each case, so that a reason left by an earlier refusal cannot count
        // for this one. Value and reason exclude each other: exactly one of them is present.
        std::string error;
        const auto got = parse(c.text, error);
        EXPECT_EQ(got, c.expected) << c.text;
        EXPECT_EQ(error.empty(), c.expected.has_value()) << c.text << ": " << error;
    }
}

// A host that contains colons needs brackets, otherwise the port could not be told apart: ::1:4158
// is refused, [::1]:10110 gives host ::1. The brackets are not part of the stored host.
TEST(FeedSettingsTest, HostPort) {
    const std::vector<ParseCase<HostPort>> cases = {
        {"localhost:10110", HostPort{"localhost", 10110}},
        {"192.168.1.20:5631", HostPort{"192.168.1.20", 5631}},
        {"  decoder.local:4158 ", HostPort{"decoder.local", 4158}},
        {"[::1]:10110", HostPort{"::1", 10110}},
        {"[fe80::1%eth0]:1", HostPort{"fe80::1%eth0", 1}},
        // ports: lowest-, lowest, highest, highest+
        {"host:0", std::nullopt},
        {"host:1", HostPort{"host", 1}},
        {"host:65535", HostPort{"host", 65535}},
        {"host:65536", std::nullopt},
        // not HOST:PORT
        {"host", std::nullopt},
        {":4158", std::nullopt},
        {"host:", std::nullopt},
        {"host:41x", std::nullopt},
        {"host:-1", std::nullopt},
        {"::1:4158", std::nullopt},
        {"[::1]4158", std::nullopt},
        {"[::1]", std::nullopt},
        {"two words:4158", std::nullopt},
        {"host:99999999999999999999", std::nullopt},
    };
    expectParsed(cases, parseHostPort);
    // Writing puts the brackets back for a host with colons, so the text can be parsed again.
    EXPECT_EQ(hostPortText({"::1", 10110}), "[::1]:10110");
    EXPECT_EQ(hostPortText({"127.0.0.1", 10110}), "127.0.0.1:10110");
}

// Device paths may hold colons themselves. The by-path name ends in :1.0-port0, which is not a
// number, so the whole text is the path and the rate falls back to 38400.
TEST(FeedSettingsTest, SerialSetting) {
    const std::vector<ParseCase<SerialSetting>> cases = {
        {"/dev/ttyUSB0", SerialSetting{"/dev/ttyUSB0", 38400}},
        {"/dev/ttyUSB0:4800", SerialSetting{"/dev/ttyUSB0", 4800}},
        {"/dev/ttyACM0:115200", SerialSetting{"/dev/ttyACM0", 115200}},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
         SerialSetting{"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0", 38400}},
        // baud rates: lowest-, lowest, highest, highest+
        {"/dev/ttyS0:49", std::nullopt},
        {"/dev/ttyS0:50", SerialSetting{"/dev/ttyS0", 50}},
        {"/dev/ttyS0:4000000", SerialSetting{"/dev/ttyS0", 4000000}},
        {"/dev/ttyS0:4000001", std::nullopt},
        {":38400", std::nullopt},
        {"/dev/tty S0", std::nullopt},
    };
    expectParsed(cases, parseSerialSetting);
}

TEST(FeedSettingsTest, ForwardList) {
    std::string error;
    EXPECT_EQ(parseForwardList("a:1,[::1]:2, b:3", error),
              (std::vector<HostPort>{{"a", 1}, {"::1", 2}, {"b", 3}}));
    // Builds h:1 to h:8, the longest list accepted; a ninth entry makes the whole list fail.
    std::string eight = "h:1";
    for (int i = 2; i <= 8; ++i) {
        eight += ",h:" + std::to_string(i);
    }
    EXPECT_EQ(parseForwardList(eight, error)->size(), 8u);
    EXPECT_FALSE(parseForwardList(eight + ",h:9", error));
    EXPECT_NE(error.find("at most 8"), std::string::npos) << error;
    EXPECT_FALSE(parseForwardList("a:1,,b:2", error));
    EXPECT_FALSE(parseForwardList("a:1,b", error));
}

TEST(FeedSettingsTest, EachBadSettingIsNamedAndLeftOff) {
    std::vector<std::string> errors;
    // The serial text passes as a path because x after its last colon is no number. In the forward
    // list b:0 is bad, which drops the good a:1 too.
    const FeedSettings s =
        parseFeedSettings({"decoder:10110", "/dev/ttyUSB0:fast:x", "a:1,b:0"}, kFeedKeys, errors);
    EXPECT_EQ(s.tcpSource, (HostPort{"decoder", 10110}));
    EXPECT_EQ(s.serialSource, (SerialSetting{"/dev/ttyUSB0:fast:x", 38400}));
    EXPECT_TRUE(s.forward.empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("Forward: ", 0), 0u) << errors[0];

    errors.clear();
    // Absent, blank and empty all mean that the feed is off, without a message.
    const FeedSettings off = parseFeedSettings({std::nullopt, " ", ""}, kFeedOptions, errors);
    EXPECT_FALSE(off.tcpSource);
    EXPECT_FALSE(off.serialSource);
    EXPECT_TRUE(errors.empty());

    // The second argument chooses how messages name a setting: kFeedOptions gives --tcp, where
    // kFeedKeys gives names as in config.ini.
    parseFeedSettings({"nohost", "", ""}, kFeedOptions, errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].rfind("--tcp: ", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace brenlow
