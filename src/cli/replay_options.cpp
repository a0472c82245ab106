/*
 * Turns command-line words into ReplayOptions, and date-time text into a LocalTime.
 * parseReplayOptions() walks the words once, storing each value as it goes, and stops at the first
 * mistake with a reason in `error`. Whether the required options were given is checked only after
 * the walk, so their order is free. Number and date fields both rest on digitsAt(), which accepts
 * plain digits only, without signs or blanks.
 */
#include "cli/replay_options.h"

#include <chrono>

namespace brenlow {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads exactly `width` digits at `pos`.
std::optional<int> digitsAt(std::string_view s, std::size_t pos, std::size_t width) {
    if (pos + width > s.size()) {
        return std::nullopt;
    }
    int v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (!isDigit(s[i])) {
            return std::nullopt;
        }
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

std::optional<int> wholeNumber(std::string_view s) {
    // Nine digits give at most 999999999, which fits a 32-bit int, so the sum in digitsAt() cannot
    // overflow.
    if (s.empty() || s.size() > 9) {
        return std::nullopt;
    }
    return digitsAt(s, 0, s.size());
}

}  // namespace

// The size is tested first in the condition below, so the separator positions exist before they
// are read. Each field has a fixed width: "2024-1-05T00:00:00" fails because its separators are
// not where they are expected.
std::optional<LocalTime> parseStamp(std::string_view s) {
    // YYYY-MM-DDTHH:MM:SS
    if (s.size() < 19 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' ||
        s[16] != ':') {
        return std::nullopt;
    }
    const auto year = digitsAt(s, 0, 4), month = digitsAt(s, 5, 2), day = digitsAt(s, 8, 2),
               hour = digitsAt(s, 11, 2), minute = digitsAt(s, 14, 2), second = digitsAt(s, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return std::nullopt;
    }
    int millisecond = 0;
    if (s.size() > 19) {
        // Position 19 holds the point, so the digits start at 20: "2024-01-05T10:20:30.25" has 22
        // characters and thus 2 digits. A point with nothing after it is refused.
        const std::size_t digits = s.size() - 20;
        if (s[19] != '.' || digits < 1 || digits > 3) {
            return std::nullopt;
        }
        const auto fraction = digitsAt(s, 20, digits);
        if (!fraction) {
            return std::nullopt;
        }
        // Scales the fraction to milliseconds by its number of digits: ".5" becomes 5 * 100 = 500,
        // ".05" becomes 5 * 10 = 50 and ".005" stays 5.
        millisecond = *fraction * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
    }
    const std::chrono::year_month_day date{std::chrono::year{*year},
                                           std::chrono::month{static_cast<unsigned>(*month)},
                                           std::chrono::day{static_cast<unsigned>(*day)}};
    // ok() knows the month lengths and leap years, so 2023-02-29 is refused while 2024-02-29
    // passes. A leap second, written as 60, is refused too.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    return makeLocalTime(*year, *month, *day, *hour, *minute, *second, millisecond);
}

std::optional<ReplayOptions> parseReplayOptions(const std::vector<std::string_view>& args,
                                                std::string& error) {
    ReplayOptions o;
    bool haveCallsign = false;
    bool haveLocator = false;
    bool onlyFiles = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // A lone "-" is a file name, and so is a word with a single dash such as "-x". After "--"
        // even words that look like options are files.
        if (onlyFiles || arg == "-" || !arg.starts_with("--")) {
            o.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        // "--name=value" and "--name value" alike.
        std::optional<std::string_view> inlineValue;
        // Only the first "=" splits, so "--log=a=b" gives the value "a=b".
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        // The switches are handled before any value is looked for, so the word after one is never
        // taken as its value.
        if (arg == "--version" || arg == "--repeaters" || arg == "--raw" || arg == "--json") {
            if (inlineValue) {
                error = std::string(arg) + " takes no value";
                return std::nullopt;
            }
            (arg == "--version" ? o.version
             : arg == "--raw"   ? o.raw
             : arg == "--json"  ? o.json
                                : o.repeaters) = true;
            continue;
        }
        if (arg != "--callsign" && arg != "--locator" && arg != "--min-distance" &&
            arg != "--qrg" && arg != "--trace" && arg != "--log" && arg != "--start") {
            error = "unknown option " + std::string(arg);
            return std::nullopt;
        }
        // "--locator=" has an inline value, though an empty one, and passes this test; only a
        // missing value stops here.
        if (!inlineValue && i + 1 >= args.size()) {
            error = std::string(arg) + " needs a value";
            return std::nullopt;
        }
        // `++i` runs only when there is no inline value; it steps over the word used, so the loop
        // does not read it again as an option or a file. That word is taken even when it starts
        // with "--".
        const std::string_view* v = inlineValue ? &*inlineValue : &args[++i];
        if (arg == "--callsign") {
            o.callsign = *v;
            haveCallsign = true;
        } else if (arg == "--locator") {
            o.locator = *v;
            haveLocator = true;
        } else if (arg == "--min-distance") {
            // Whether it is one of the list's entries is for the window's list to say.
            const auto km = wholeNumber(*v);
            if (!km) {
                error = "--min-distance must be a number of km";
                return std::nullopt;
            }
            o.minDistanceKm = *km;
        } else if (arg == "--qrg") {
            if (*v != "0" && *v != "1" && *v != "2") {
                error = "--qrg must be 0, 1 or 2";
                return std::nullopt;
            }
            o.qrgIndex = (*v)[0] - '0';
        } else if (arg == "--trace") {
            o.traceFile = std::string(*v);
        } else if (arg == "--log") {
            o.logFile = std::string(*v);
        } else if (arg == "--start") {
            const auto t = parseStamp(*v);
            if (!t) {
                error = "--start must be a date-time YYYY-MM-DDTHH:MM:SS";
                return std::nullopt;
            }
            o.start = *t;
            o.startGiven = true;
        }
    }
    // Asking for the version lifts the need for a callsign and a locator, but a mistake anywhere
    // among the words has already been reported by now.
    if (o.version) {
        return o;
    }
    if (!haveCallsign || !haveLocator) {
        error = !haveCallsign ? "--callsign is required" : "--locator is required";
        return std::nullopt;
    }
    return o;
}

}  // namespace brenlow
