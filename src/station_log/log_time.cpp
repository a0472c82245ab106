/*
 * Writes local times as fixed-width text and reads that text back, with no time zone involved. The
 * writers share one formatter and differ in how they round and how much of the text they keep. The
 * parsers accept one exact shape each, and parseLogTime leaves the first ten characters to
 * parseLogDate.
 */
#include "station_log/log_time.h"

#include <cstdio>

namespace brenlow {
namespace {

std::string format(std::chrono::local_seconds t, int length) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the time of day from being negative before 1970.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    // The full text is 19 characters; a length of 10 keeps just the date.
    return std::string(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string logTimeText(LocalTime t) {
    return format(std::chrono::floor<std::chrono::seconds>(t), 19);
}

std::string logHourText(std::chrono::local_time<std::chrono::hours> hour) {
    return format(hour, 19);
}

std::string logDateText(std::chrono::local_days day) {
    return format(day, 10);
}

std::optional<std::chrono::local_days> parseLogDate(std::string_view s) {
    using namespace std::chrono;
    // The length is tested first, so every index below stays inside the view.
    if (s.size() != 10 || s[4] != '-' || s[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    const std::size_t starts[3] = {0, 5, 8};
    const std::size_t widths[3] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t k = starts[i]; k < starts[i] + widths[i]; ++k) {
            if (s[k] < '0' || s[k] > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (s[k] - '0');
        }
    }
    const year_month_day date{year{parts[0]}, month{static_cast<unsigned>(parts[1])},
                              day{static_cast<unsigned>(parts[2])}};
    // Digits alone don't make a date: this refuses month 13 or 2023-02-29.
    if (!date.ok()) {
        return std::nullopt;
    }
    return local_days{date};
}

std::optional<LocalTime> parseLogTime(std::string_view s) {
    // A day is set only for a text of 19 characters, which makes the later indexes valid.
    const auto day = s.size() == 19 && s[10] == ' ' ? parseLogDate(s.substr(0, 10)) : std::nullopt;
    if (!day || s[13] != ':' || s[16] != ':') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        // The fields start at 11, 14 and 17, so minutes are read from 14 and 15.
        for (std::size_t k = 11 + (i * 3); k < 13 + (i * 3); ++k) {
            if (s[k] < '0' || s[k] > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (s[k] - '0');
        }
    }
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return LocalTime{*day + std::chrono::hours(parts[0]) + std::chrono::minutes(parts[1]) +
                     std::chrono::seconds(parts[2])};
}

}  // namespace brenlow
