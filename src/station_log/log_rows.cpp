/*
 * Translates between log values and the compact integers the tables hold. Text bounds pass through
 * the log_time parsers into whole local seconds, while readReception goes the other way and undoes
 * the coding column by column. Both directions share kChannels and kMarks, so an entry's place in
 * those arrays is a stored value and must not move.
 */
#include "station_log/log_rows.h"

#include <cmath>
#include <cstdio>

#include "geo/locator.h"
#include "station_log/log_time.h"

namespace brenlow::log_rows {

std::string periodSql(const char* column) {
    char text[160];
    // The column name becomes part of the SQL twice, while ?1 and ?2 stay as parameters to bind.
    std::snprintf(text, sizeof text, kPeriod, column, column);
    return text;
}

int64_t channelCode(std::string_view channel) {
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        if (channel == kChannels[i]) {
            // Codes start at 1, so "B" gives 2 and 0 is left for a channel outside the table.
            return static_cast<int64_t>(i) + 1;
        }
    }
    return 0;
}

int64_t logSeconds(LocalTime t) {
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

std::string timeText(int64_t seconds) {
    // Beyond this range the year would no longer fit the four digits of the log's text.
    if (seconds < 0 || seconds > kLastLogSecond) {
        return {};
    }
    return logTimeText(LocalTime(std::chrono::seconds(seconds)));
}

std::optional<int64_t> boundSeconds(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (const auto t = parseLogTime(text)) {
        return logSeconds(*t);
    }
    if (const auto day = parseLogDate(text)) {
        // A bare date stands for its midnight: "1970-01-02" gives 86400.
        return logSeconds(LocalTime(*day));
    }
    throw SqliteError(SQLITE_MISUSE, "not a log time: " + std::string(text));
}

int64_t fromSeconds(std::string_view from) {
    return boundSeconds(from).value_or(std::numeric_limits<int64_t>::min());
}

int64_t untilSeconds(std::string_view until) {
    return boundSeconds(until).value_or(std::numeric_limits<int64_t>::max());
}

double positionDegrees(int64_t units) {
    // Dividing in two steps matters, since one division by 600000 can differ in the last bit;
    // 32700000 gives 3270, then 54.5.
    return static_cast<double>(units) / 10000.0 / 60.0;
}

void bindRounded(SqliteStatement& s, int index, double value, double scale) {
    const double scaled = std::round(value * scale);
    // Casting NaN or a value too large for int64_t is undefined, so those become NULL; below 9e15
    // a double still holds every whole number exactly.
    if (std::isfinite(scaled) && std::abs(scaled) < 9e15) {
        s.bind(index, static_cast<int64_t>(scaled));
    } else {
        s.bindNull(index);
    }
}

LoggedReception readReception(const SqliteStatement& s) {
    LoggedReception r;
    r.time = timeText(s.columnInt(0));
    r.mmsi = s.columnInt(1);
    r.name = s.columnText(2);
    r.type = static_cast<int>(s.columnInt(3));
    r.repeat = static_cast<int>(s.columnInt(4));
    // The type is tested before the number is read, because a channel may be stored as text or as
    // a code.
    if (s.columnType(5) == SQLITE_TEXT) {
        r.channel = loggedChannel(s.columnText(5));
    } else if (const int64_t code = s.columnInt(5); code >= 1 && code <= 4) {
        r.channel = kChannels[code - 1];
    }
    r.lat = positionDegrees(s.columnInt(6));
    r.lon = positionDegrees(s.columnInt(7));
    if (std::abs(r.lat) <= 90 && std::abs(r.lon) <= 180) {
        r.locator = LocatorFromLatLon(r.lat, r.lon);
    }
    r.km = s.columnInt(8);
    r.bearing = static_cast<double>(s.columnInt(9)) / 10.0;
    if (s.columnType(10) == SQLITE_TEXT) {
        r.mark = s.columnText(10);
    } else if (const int64_t code = s.columnInt(10);
               code >= 0 && code < static_cast<int64_t>(std::size(kMarks))) {
        r.mark = kMarks[code];
    }
    r.spotted = s.columnInt(11) != 0;
    return r;
}

int64_t markCode(std::string_view mark) {
    for (std::size_t i = 0; i < std::size(kMarks); ++i) {
        if (mark == kMarks[i]) {
            // Unlike channel codes these start at 0, which is the empty mark, so "not found" has
            // to be -1.
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

std::string newerProgramText(int64_t version) {
    std::string text = "written by a newer Brenlow (schema version ";
    text += std::to_string(version);
    text += "; this program knows up to ";
    text += std::to_string(stationLogSchemaVersion());
    text += "): read it with that version's brenlow-log, or install it";
    return text;
}

}  // namespace brenlow::log_rows
