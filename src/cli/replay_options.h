#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace brenlow {

// What brenlow-replay was asked to do.
struct ReplayOptions {
    std::string callsign;
    std::string locator;
    int minDistanceKm = 300;
    int qrgIndex = 1;
    bool repeaters = false;
    std::optional<std::string> traceFile;
    std::optional<std::string> logFile;  // the station log to write, with the simulated times
    LocalTime start = makeLocalTime(2000, 1, 1);
    // Without --start, the spots are counted from the log's first time instead.
    bool startGiven = false;
    bool raw = false;
    bool json = false;  // the events as JSON objects instead of tagged lines
    bool version = false;
    std::vector<std::string> files;  // none: standard input; "-" also stands for it
};

// Parses the command line (without the program name). On a usage error returns nothing and
// sets `error` to a one-line reason.
std::optional<ReplayOptions> parseReplayOptions(const std::vector<std::string_view>& args,
                                                std::string& error);

inline constexpr std::string_view kReplayUsage =
    "usage: brenlow-replay --callsign TEXT --locator TEXT [--min-distance KM] [--qrg 0|1|2]\n"
    "                      [--repeaters] [--trace FILE] [--log FILE]\n"
    "                      [--start YYYY-MM-DDTHH:MM:SS] [--raw] [--json] [FILE...]\n";

// A local date-time "YYYY-MM-DDTHH:MM:SS" with an optional fraction of one to three digits;
// nothing when the text is not exactly that or names no real date and time.
std::optional<LocalTime> parseStamp(std::string_view text);

}  // namespace brenlow
