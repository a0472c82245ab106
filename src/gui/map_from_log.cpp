/*
 * Refills a live map from the SQLite station log: first the receptions, then the hourly range
 * points. Both reads start from the same time bound, and each row goes straight into the map once
 * its stored time has been parsed. Rows whose time can't be parsed are skipped, and an exception
 * ends the load without reaching the caller.
 */
#include "gui/map_from_log.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <optional>

#include "map/map_log.h"
#include "station_log/log_time.h"
#include "station_log/sqlite_db.h"
#include "station_log/station_log.h"

namespace brenlow {
namespace {

// Needs all six numbers, otherwise gives nullopt. Only the date is checked: the clock part is
// added as durations, so 24:00:00 becomes midnight of the next day.
std::optional<LocalTime> parseLogTime(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    const std::string t(text);
    if (std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) {
        return std::nullopt;
    }
    using namespace std::chrono;
    const year_month_day day{year(y), month(static_cast<unsigned>(mo)),
                             std::chrono::day(static_cast<unsigned>(d))};
    if (!day.ok()) {
        return std::nullopt;
    }
    return LocalTime(local_days(day)) + hours(h) + minutes(mi) + seconds(s);
}

}  // namespace

std::size_t loadMapFromLog(LiveMapData& map, const std::string& path, LocalTime now) {
    std::size_t read = 0;
    try {
        const auto log = StationLog::openReadOnly(path);
        const std::string from = logTimeText(now - std::chrono::days(30));
        // The records as they stood when each was heard: the farthest so far of each kind.
        int bestConfirmed = -1, bestDirect = -1;
        // Starting at -1 lets a reception at 0 km count as a record, and the strict comparison
        // keeps ties out. Confirmed distances of 40, 25, 40 and 60 km give record, no, no, record.
        log->forEachReception(from, "", [&](const LoggedReception& r) {
            const auto time = parseLogTime(r.time);
            if (!time) {
                return;
            }
            MapDot dot = mapDotFromLog(r);
            const bool confirmedRecord = r.confirmed() && r.km > bestConfirmed;
            const bool directRecord = r.direct() && r.km > bestDirect;
            bestConfirmed = confirmedRecord ? r.km : bestConfirmed;
            bestDirect = directRecord ? r.km : bestDirect;
            map.addReception(*time, std::move(dot), confirmedRecord, directRecord);
            ++read;
        });
        SqliteStatement range(
            log->db(), "SELECT hour, sector, km, lat, lon FROM range_hourly WHERE hour >= ?1");
        range.bind(1, std::string_view(from));
        while (range.step()) {
            const auto hour = parseLogTime(range.columnText(0));
            const int64_t sector = range.columnInt(1);
            // Checked while still 64 bits wide, so the narrowing to int below can't turn a huge
            // value into a valid sector.
            if (!hour || sector < 0 || sector >= kRangeSectors) {
                continue;
            }
            map.addRangePoint(*hour, static_cast<int>(sector),
                              {static_cast<double>(range.columnInt(2)), range.columnDouble(3),
                               range.columnDouble(4)});
        }
    } catch (const std::exception&) {
        // No log yet, or one the recorder will report: the map starts empty.
    }
    // After a failure part-way, this still counts the receptions already added, which stay in the
    // map.
    return read;
}

}  // namespace brenlow
