/*
 * Checks how brenlow-replay's arguments become a ReplayOptions, and how time stamps are read.
 * parseReplayOptions gives either the filled options or an empty optional with an error text, and
 * the parse() helper lets a test ignore that text. The accepted command lines are compared field
 * by field, the refused ones by their exact message. parseStamp is tested apart, with one table
 * for good and bad texts.
 */
#include "cli/replay_options.h"

#include <gtest/gtest.h>

namespace brenlow {
namespace {

// The error text is handed out when the caller passes a place for it; otherwise an empty result
// alone tells of the failure.
std::optional<ReplayOptions> parse(std::vector<std::string_view> args,
                                   std::string* error = nullptr) {
    std::string e;
    auto o = parseReplayOptions(args, e);
    if (error != nullptr) {
        *error = e;
    }
    return o;
}

TEST(ReplayOptions, Defaults) {
    const auto o = parse({"--callsign", "STN01", "--locator", "JM19HN"});
    // ASSERT, not EXPECT: the lines below dereference the optional, which must not be empty.
    ASSERT_TRUE(o);
    EXPECT_EQ(o->callsign, "STN01");
    EXPECT_EQ(o->locator, "JM19HN");
    EXPECT_EQ(o->minDistanceKm, 300);
    EXPECT_EQ(o->qrgIndex, 1);
    EXPECT_FALSE(o->repeaters);
    EXPECT_FALSE(o->traceFile);
    // Without --start the clock begins at midnight on 1 January 2000.
    EXPECT_EQ(o->start, makeLocalTime(2000, 1, 1));
    EXPECT_FALSE(o->raw);
    EXPECT_FALSE(o->json);
    EXPECT_TRUE(o->files.empty());
}

TEST(ReplayOptions, EveryOption) {
    // Mixes both ways to give a value, "--callsign=stn" and "--locator jm19", and puts a file
    // before the options. A lone "-" counts as a file, and after "--" even "--odd-name" does.
    const auto o = parse({"a.log", "--callsign=stn", "--locator", "jm19", "--min-distance", "1500",
                          "--qrg", "2", "--repeaters", "--trace", "t.txt", "--start",
                          "2024-12-14T09:15:03", "--raw", "--json", "-", "--", "--odd-name"});
    ASSERT_TRUE(o);
    // The texts are taken as given; the start-of-monitoring checks come later.
    EXPECT_EQ(o->callsign, "stn");
    EXPECT_EQ(o->locator, "jm19");
    EXPECT_EQ(o->minDistanceKm, 1500);
    EXPECT_EQ(o->qrgIndex, 2);
    EXPECT_TRUE(o->repeaters);
    EXPECT_EQ(o->traceFile, "t.txt");
    EXPECT_EQ(o->start, makeLocalTime(2024, 12, 14, 9, 15, 3));
    EXPECT_TRUE(o->raw);
    EXPECT_TRUE(o->json);
    // Files keep the order of the command line, wherever they stood among the options.
    EXPECT_EQ(o->files, (std::vector<std::string>{"a.log", "-", "--odd-name"}));
}

// The callsign and locator, otherwise required, may be missing here; an empty command line is
// refused below.
TEST(ReplayOptions, VersionNeedsNothingElse) {
    const auto o = parse({"--version"});
    ASSERT_TRUE(o);
    EXPECT_TRUE(o->version);
}

// With both required options missing, the callsign is the one reported. Values are checked
// strictly: "01" is refused for --qrg although it equals 1, "3OO" has letters O for zeros, and a
// flag such as --raw refuses even "=1".
TEST(ReplayOptions, UsageErrors) {
    struct Case {
        std::vector<std::string_view> args;
        const char* error;
    } cases[] = {
        {{}, "--callsign is required"},
        {{"--locator", "JM19HN"}, "--callsign is required"},
        {{"--callsign", "STN01"}, "--locator is required"},
        {{"--callsign", "STN01", "--locator"}, "--locator needs a value"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--qrg", "3"}, "--qrg must be 0, 1 or 2"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--qrg", "01"}, "--qrg must be 0, 1 or 2"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--min-distance", "3OO"},
         "--min-distance must be a number of km"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--start", "2024-12-14 09:15:03"},
         "--start must be a date-time YYYY-MM-DDTHH:MM:SS"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--raw=1"}, "--raw takes no value"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--json=yes"}, "--json takes no value"},
        {{"--callsign", "STN01", "--locator", "JM19HN", "--fast"}, "unknown option --fast"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.args, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
}

// A stamp is a date, a "T" and a time to the second, with one to three optional fraction digits.
// These are a decimal fraction, not a count of milliseconds: ".5" is 500 ms, ".25" is 250 and
// ".007" is 7. The date must exist, so 29 February passes in 2024 and fails in 2023. "+024" has
// the right length but a sign where a digit belongs.
TEST(ReplayStamp, Forms) {
    struct Case {
        const char* text;
        std::optional<LocalTime> time;
    } cases[] = {
        {"2024-12-14T09:15:03", makeLocalTime(2024, 12, 14, 9, 15, 3)},
        {"2024-12-14T09:15:03.5", makeLocalTime(2024, 12, 14, 9, 15, 3, 500)},
        {"2024-12-14T09:15:03.25", makeLocalTime(2024, 12, 14, 9, 15, 3, 250)},
        {"2024-12-14T09:15:03.007", makeLocalTime(2024, 12, 14, 9, 15, 3, 7)},
        {"2024-02-29T23:59:59", makeLocalTime(2024, 2, 29, 23, 59, 59)},
        // not stamps
        {"2024-12-14T09:15:03.", std::nullopt},
        {"2024-12-14T09:15:03.1234", std::nullopt},
        {"2024-12-14T09:15:03Z", std::nullopt},
        {"2024-12-14T09:15", std::nullopt},
        {"2024-12-14 09:15:03", std::nullopt},
        {"2023-02-29T09:15:03", std::nullopt},
        {"2024-13-01T09:15:03", std::nullopt},
        {"2024-12-14T24:00:00", std::nullopt},
        {"2024-12-14T09:60:00", std::nullopt},
        {"2024-12-14T09:15:60", std::nullopt},
        {"+024-12-14T09:15:03", std::nullopt},
        {"!AIVDM,1,1,,A,15M,0*00", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        // Two empty optionals compare equal and an empty one never equals a time, so this one
        // check serves both halves of the table.
        EXPECT_EQ(parseStamp(c.text), c.time) << c.text;
    }
}

}  // namespace
}  // namespace brenlow
