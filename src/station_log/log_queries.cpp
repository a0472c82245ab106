/*
 * Answers the reading side of the station log: the methods prepare SQLite statements, bind the
 * period and the limit, and turn the rows into plain structs or hand them to a callback one at a
 * time. Periods go in as seconds, day numbers or date texts, as the table at hand keeps them;
 * seconds count local time, so a day number is the seconds divided by a day's length. Columns are
 * read by position, so a select list and the code that reads it must change together.
 * FirstOfSquares builds on squares() to pick out the reception that first worked a square.
 */
#include "station_log/station_log.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/locator.h"
#include "station_log/log_rows.h"
#include "station_log/log_time.h"

namespace brenlow {

using namespace log_rows;

void StationLog::forEachName(std::size_t limit,
                             const std::function<void(int32_t, std::string_view)>& f) {
    // Of a ship heard by several names (a clock set back), the latest.
    SqliteStatement s(db_,
                      "SELECT mmsi, name FROM ships s WHERE heard IS NOT NULL AND NOT EXISTS"
                      " (SELECT 1 FROM ships o WHERE o.mmsi = s.mmsi AND o.heard > s.heard)"
                      " ORDER BY heard DESC LIMIT ?");
    // A limit of the largest size_t becomes -1 here, which SQLite takes as no limit.
    s.bind(1, static_cast<int64_t>(limit));
    while (s.step()) {
        // The name is good only during the call; a callback that wants to keep it must copy it.
        f(static_cast<int32_t>(s.columnInt(0)), s.columnText(1));
    }
}

void StationLog::forEachReception(std::string_view from, std::string_view until,
                                  const std::function<void(const LoggedReception&)>& f) {
    std::string sql = kReceptionSelect;
    // With neither bound given the ids stay unbounded and the lookup of the span is skipped.
    int64_t firstId = std::numeric_limits<int64_t>::min();
    int64_t lastId = std::numeric_limits<int64_t>::max();
    if (!from.empty() || !until.empty()) {
        // The time index names the ids the period spans; the rows then come in id order
        // without a sort, however long the period.
        SqliteStatement span(
            db_, "SELECT min(id), max(id) FROM receptions WHERE time >= ?1 AND time < ?2");
        span.bind(1, fromSeconds(from)).bind(2, untilSeconds(until));
        // min() over no rows still yields one row, holding null, so an empty period shows up here
        // as a null and not as a missing row.
        if (!span.step() || span.columnIsNull(0)) {
            return;
        }
        firstId = span.columnInt(0);
        lastId = span.columnInt(1);
    }
    // The ids only narrow the read; the time test still decides. After a clock was set back, ids 5
    // and 9 may lie in the period while 7 does not, and BETWEEN alone would let 7 through. The
    // plus signs keep SQLite off the time index, which would call for a sort by id.
    sql += " WHERE r.id BETWEEN ?3 AND ?4 AND +r.time >= ?1 AND +r.time < ?2 ORDER BY r.id";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, fromSeconds(from)).bind(2, untilSeconds(until)).bind(3, firstId).bind(4, lastId);
    while (s.step()) {
        f(readReception(s));
    }
}

std::vector<LoggedReception> StationLog::receptions(std::string_view from, std::string_view until) {
    std::vector<LoggedReception> all;
    // Holds the whole period in memory; for a long one forEachReception() gives the same rows one
    // by one.
    forEachReception(from, until, [&all](const LoggedReception& r) { all.push_back(r); });
    return all;
}

std::vector<LoggedReception> StationLog::newestReceptions(std::string_view from,
                                                          std::size_t limit) {
    // Newest first by the row id, so the read stops after `limit` rows; "+time" keeps SQLite
    // from reading the whole period by the time index and sorting it.
    const std::string sql =
        std::string(kReceptionSelect) + " WHERE +r.time >= ?1 ORDER BY r.id DESC LIMIT ?2";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, fromSeconds(from)).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedReception> rows;
    while (s.step()) {
        rows.push_back(readReception(s));
    }
    // The query has to run newest first for the limit to keep the newest rows; the caller gets
    // them oldest first.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<LoggedReception> StationLog::farthest(std::string_view from, bool directOnly) {
    // Confirmed only; of equals the newest, as the window's records take them.
    const int64_t start = fromSeconds(from);
    // day_records knows only whole days, so it can answer when the period starts at midnight or
    // has no start. From noon on, the day's record might be a morning reception, so the receptions
    // themselves must be searched.
    const bool wholeDays = from.empty() || (start % kDaySeconds == 0 && start >= 0);
    std::string sql;
    if (wholeDays) {
        // readReception() reads the result of either query, so these twelve columns must stand in
        // the order it expects from kReceptionSelect.
        sql =
            "SELECT r.time, s.mmsi, s.name, r.type, r.repeat, r.channel, r.lat, r.lon, r.km,"
            " r.bearing, r.mark, r.spotted FROM day_records d JOIN receptions r ON r.id = d.id"
            " LEFT JOIN ships s ON s.id = r.ship WHERE d.day >= ?1 AND d.kind = ?2"
            " ORDER BY r.km DESC, r.id DESC LIMIT 1";
    } else {
        // IS NOT also lets a null mark through, where <> would drop the row.
        sql = std::string(kReceptionSelect) +
              " WHERE r.time >= ?1 AND r.mark IS NOT 1 AND (?2 = 1 OR r.repeat = 0)"
              " ORDER BY r.km DESC, r.id DESC LIMIT 1";
    }
    SqliteStatement s(db_, sql.c_str());
    // The first value is a day number for day_records and seconds for receptions; without a start
    // the open bound goes in undivided. The second does two jobs: it is the kind looked up in
    // day_records, while in the other query 1 admits repeated messages and another value keeps
    // only repeat 0. The constants and the SQL therefore have to agree.
    s.bind(1, wholeDays ? (from.empty() ? start : start / kDaySeconds) : start)
        .bind(2, directOnly ? int64_t{kLastDirect} : int64_t{kLastConfirmed});
    if (!s.step()) {
        return std::nullopt;
    }
    return readReception(s);
}

std::vector<LoggedSpot> StationLog::newestSpots(std::string_view from, std::size_t limit) {
    SqliteStatement s(db_,
                      "SELECT time, datagram, sent FROM spots WHERE +time >= ?1 ORDER BY id DESC "
                      "LIMIT ?2");
    s.bind(1, fromSeconds(from)).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedSpot> rows;
    while (s.step()) {
        rows.push_back(
            {timeText(s.columnInt(0)), std::string(s.columnText(1)), s.columnInt(2) != 0});
    }
    // As with the receptions, read newest first for the limit and returned oldest first.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<LoggedRangeCell> StationLog::rangeHours(std::string_view fromHour, std::size_t limit) {
    SqliteStatement s(db_,
                      "SELECT hour, sector, km, mmsi, lat, lon, count FROM range_hourly WHERE "
                      "hour >= ?1 ORDER BY hour LIMIT ?2");
    // The limit counts sector rows, not hours, so it can cut an hour in the middle. The rows come
    // oldest first, so what a small limit leaves out is the newest. Rows skipped below have used
    // up their share of it too.
    s.bind(1, fromSeconds(fromHour)).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedRangeCell> rows;
    while (s.step()) {
        const int64_t sector = s.columnInt(1);
        // Sectors serve as indexes into arrays of kRangeSectors entries, so a row outside them
        // must not get through.
        if (sector < 0 || sector >= kRangeSectors) {
            continue;
        }
        const int64_t hour = s.columnInt(0);
        if (hour < 0 || hour > kLastLogSecond) {
            continue;
        }
        LoggedRangeCell& row = rows.emplace_back();
        // A row not exactly on the hour is put to the hour it falls in: 7265 seconds becomes hour
        // 2.
        row.hour = std::chrono::floor<std::chrono::hours>(LocalTime(std::chrono::seconds(hour)));
        row.sector = static_cast<int>(sector);
        row.cell.km = static_cast<int32_t>(s.columnInt(2));
        row.cell.mmsi = static_cast<int32_t>(s.columnInt(3));
        row.cell.lat = s.columnDouble(4);
        row.cell.lon = s.columnDouble(5);
        row.cell.count = s.columnInt(6);
    }
    return rows;
}

void StationLog::forEachSpot(std::string_view from, std::string_view until,
                             const std::function<void(const LoggedSpot&)>& f) {
    SqliteStatement s(db_,
                      "SELECT time, datagram, sent FROM spots WHERE time >= ?1 AND time < ?2"
                      " ORDER BY id");
    s.bind(1, fromSeconds(from)).bind(2, untilSeconds(until));
    while (s.step()) {
        f({timeText(s.columnInt(0)), std::string(s.columnText(1)), s.columnInt(2) != 0});
    }
}

std::vector<HistoryHour> StationLog::history(LocalTime from, LocalTime until) {
    using Hour = std::chrono::local_time<std::chrono::hours>;
    // The start is taken down to its hour and the end is left as it is, so 10:40 to 12:15 gives
    // the rows of hours 10, 11 and 12, each whole.
    const int64_t first = logSeconds(std::chrono::floor<std::chrono::hours>(from));
    const int64_t last = logSeconds(until);
    std::vector<HistoryHour> rows;
    SqliteStatement s(db_,
                      "SELECT hour, datagrams, positions, dx, spots_sent, spots_failed,"
                      " farthest_km, farthest_mmsi, channel_a, channel_b, channel_other"
                      " FROM history WHERE hour >= ?1 AND hour < ?2 ORDER BY hour");
    s.bind(1, first).bind(2, last);
    while (s.step()) {
        HistoryHour h;
        h.hour = Hour(
            std::chrono::duration_cast<std::chrono::hours>(std::chrono::seconds(s.columnInt(0))));
        h.datagrams = s.columnInt(1);
        h.positions = s.columnInt(2);
        h.dx = s.columnInt(3);
        h.spotsSent = s.columnInt(4);
        h.spotsFailed = s.columnInt(5);
        h.farthestKm = static_cast<int32_t>(s.columnInt(6));
        h.farthestMmsi = static_cast<int32_t>(s.columnInt(7));
        h.channelA = s.columnInt(8);
        h.channelB = s.columnInt(9);
        h.channelOther = s.columnInt(10);
        rows.push_back(std::move(h));
    }
    SqliteStatement types(db_,
                          "SELECT hour, type, count FROM history_types WHERE hour >= ?1 AND"
                          " hour < ?2 ORDER BY hour");
    types.bind(1, first).bind(2, last);
    // Merges the types into the rows in one pass: both queries are ordered by hour, so `row` only
    // moves forward. A type whose hour has no history row is dropped. Without the ORDER BY in
    // either query, types would be lost without notice.
    auto row = rows.begin();
    while (types.step()) {
        const Hour hour(std::chrono::duration_cast<std::chrono::hours>(
            std::chrono::seconds(types.columnInt(0))));
        while (row != rows.end() && row->hour < hour) {
            ++row;
        }
        if (row != rows.end() && row->hour == hour) {
            row->types[static_cast<int>(types.columnInt(1))] = types.columnInt(2);
        }
    }
    return rows;
}

std::vector<OpeningRow> StationLog::openings(std::string_view from, std::string_view until,
                                             std::size_t limit) {
    SqliteStatement s(db_,
                      "SELECT start, end, sector, peak_km, usual_km, ships FROM openings"
                      " WHERE start >= ?1 AND start < ?2 ORDER BY start DESC, id DESC LIMIT ?3");
    // The limit is capped before the cast, as a larger size_t would turn negative and lift the
    // limit.
    s.bind(1, fromSeconds(from))
        .bind(2, untilSeconds(until))
        .bind(3, static_cast<int64_t>(
                     std::min<std::size_t>(limit, std::numeric_limits<int64_t>::max())));
    // A time outside the log's range is moved to the nearest end of it, so the opening is still
    // listed; rangeHours() skips such rows instead.
    const auto time = [](int64_t seconds) {
        return LocalTime(std::chrono::seconds(std::clamp<int64_t>(seconds, 0, kLastLogSecond)));
    };
    std::vector<OpeningRow> rows;
    while (s.step()) {
        OpeningRow& o = rows.emplace_back();
        o.start = time(s.columnInt(0));
        // A null end means the opening has not been ended in the log, and `end` stays empty.
        if (!s.columnIsNull(1)) {
            o.end = time(s.columnInt(1));
        }
        o.sector = static_cast<int>(s.columnInt(2));
        o.peakKm = static_cast<int32_t>(s.columnInt(3));
        o.usualKm = static_cast<int32_t>(s.columnInt(4));
        o.ships = static_cast<int>(s.columnInt(5));
    }
    return rows;
}

std::array<RangeSector, kRangeSectors> StationLog::range(std::string_view from,
                                                         std::string_view until) {
    // An hour's row covers the whole hour: the one `from` falls in counts.
    int64_t fromHour = fromSeconds(from);
    // 10:40 is 38400 seconds and goes down to 36000, the row of hour 10. A bound of zero or less
    // is left as it is.
    if (fromHour > 0) {
        fromHour -= fromHour % 3600;
    }
    // SQLite takes the other columns from the row that holds the maximum.
    SqliteStatement s(db_,
                      "SELECT sector, max(km), lat, lon, mmsi, sum(count) FROM range_hourly"
                      " WHERE hour >= ?1 AND hour < ?2 GROUP BY sector");
    s.bind(1, fromHour).bind(2, untilSeconds(until));
    // The query gives no row for a sector that heard nothing; such a sector keeps the default
    // RangeSector.
    std::array<RangeSector, kRangeSectors> sectors{};
    while (s.step()) {
        const auto sector = s.columnInt(0);
        if (sector < 0 || sector >= kRangeSectors) {
            continue;
        }
        sectors[static_cast<std::size_t>(sector)] = {static_cast<int>(s.columnInt(1)),
                                                     s.columnDouble(2), s.columnDouble(3),
                                                     s.columnInt(4), s.columnInt(5)};
    }
    return sectors;
}

std::vector<DayBest> StationLog::bestPerDay(std::string_view from, std::string_view until) {
    // The days the period touches: `until` is excluded, so its day counts only past midnight.
    const auto fromDay = boundSeconds(from);
    const auto untilDay = boundSeconds(until);
    SqliteStatement s(db_,
                      "SELECT r.time, s.mmsi, s.name, r.type, r.repeat, r.channel, r.lat, r.lon,"
                      " r.km, r.bearing, r.mark, r.spotted, d.day, d.kind FROM day_records d"
                      " JOIN receptions r ON r.id = d.id LEFT JOIN ships s ON s.id = r.ship"
                      " WHERE d.day >= ?1 AND d.day < ?2 AND d.kind IN (0, 2)"
                      " ORDER BY d.day DESC, d.kind");
    // The start rounds down to its day and the end rounds up: an end at exactly two days gives 2
    // and leaves day 2 out, while one second more gives 3 and takes it in. A bound that is not
    // given leaves its side open.
    s.bind(1, fromDay ? *fromDay / kDaySeconds : std::numeric_limits<int64_t>::min())
        .bind(2, untilDay ? (*untilDay + kDaySeconds - 1) / kDaySeconds
                          : std::numeric_limits<int64_t>::max());
    std::vector<DayBest> days;
    int64_t lastDay = 0;
    while (s.step()) {
        const int64_t day = s.columnInt(12);
        // A day's records come one after the other, so they fill one entry together. The test for
        // empty is needed because lastDay starts at 0, which is itself a valid day number.
        if (days.empty() || day != lastDay) {
            lastDay = day;
            // A day the log's time range cannot hold keeps its records but gets an empty date.
            const bool known = day >= 0 && day <= kLastLogSecond / kDaySeconds;
            days.push_back({known ? timeText(day * kDaySeconds).substr(0, 10) : std::string(),
                            std::nullopt, std::nullopt});
        }
        (s.columnInt(13) == kFirstConfirmed ? days.back().confirmed : days.back().direct) =
            readReception(s);
    }
    return days;
}

std::vector<DayCounts> StationLog::dailyStats(std::string_view fromDate,
                                              std::string_view untilDate) {
    const std::string sql =
        "SELECT date, datagrams, positions, dx, spots, farthest_km FROM daily_stats WHERE " +
        periodSql("date") + " ORDER BY date DESC";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, fromDate).bind(2, untilDate);
    std::vector<DayCounts> days;
    while (s.step()) {
        // A row whose date cannot be parsed is left out. The values after it fill DayCounts by
        // position, so the select list follows the order of its members.
        if (const auto day = parseLogDate(s.columnText(0))) {
            days.push_back({*day, s.columnInt(1), s.columnInt(2), s.columnInt(3), s.columnInt(4),
                            static_cast<int32_t>(s.columnInt(5))});
        }
    }
    return days;
}

std::vector<LoggedSquare> StationLog::squares() {
    SqliteStatement s(db_,
                      "SELECT square, first_time, count, best_km, best_mmsi FROM squares"
                      " ORDER BY square");
    std::vector<LoggedSquare> rows;
    while (s.step()) {
        rows.push_back({std::string(s.columnText(0)), timeText(s.columnInt(1)), s.columnInt(2),
                        s.columnInt(3), s.columnInt(4)});
    }
    return rows;
}

SquareTally StationLog::squareTally() {
    // The first two characters of a square are its field, so JO22 and JO31 count as two squares in
    // one field.
    SqliteStatement s(db_,
                      "SELECT count(DISTINCT substr(square, 1, 2)), count(*), sum(count)"
                      " FROM squares");
    SquareTally t;
    if (s.step()) {
        t.fields = s.columnInt(0);
        t.squares = s.columnInt(1);
        // Over all time each square was new once, so the two counts are equal; squareDays() tells
        // them apart day by day.
        t.newSquares = t.squares;
        t.receptions = s.columnInt(2);
    }
    return t;
}

std::vector<SquareTally> StationLog::squareDays(std::string_view fromDate,
                                                std::string_view untilDate) {
    // Turns a date into its day number and an empty one into the open bound. A date that does not
    // parse throws, since treating it as open would quietly widen the period.
    const auto day = [](std::string_view date, int64_t open) {
        if (date.empty()) {
            return open;
        }
        const auto d = parseLogDate(date);
        if (!d) {
            throw SqliteError(SQLITE_MISUSE, "not a log date: " + std::string(date));
        }
        return int64_t{d->time_since_epoch().count()};
    };
    // The inner select finds the squares first worked on that day, and the sum counts the matches:
    // a first_time of 172900 divided by 86400 is 2, so the square is new on day 2 and merely
    // worked on later days.
    SqliteStatement s(db_,
                      "SELECT d.day, count(DISTINCT substr(d.square, 1, 2)), count(*),"
                      " sum(d.square IN (SELECT square FROM squares WHERE first_time / 86400 ="
                      " d.day)), sum(d.count) FROM square_days d WHERE d.day >= ?1 AND"
                      " d.day < ?2 GROUP BY d.day ORDER BY d.day DESC");
    s.bind(1, day(fromDate, std::numeric_limits<int64_t>::min()))
        .bind(2, day(untilDate, std::numeric_limits<int64_t>::max()));
    std::vector<SquareTally> days;
    while (s.step()) {
        SquareTally& t = days.emplace_back();
        t.day = std::chrono::local_days(std::chrono::days(s.columnInt(0)));
        t.fields = s.columnInt(1);
        t.squares = s.columnInt(2);
        t.newSquares = s.columnInt(3);
        t.receptions = s.columnInt(4);
    }
    return days;
}

FirstOfSquares::FirstOfSquares(StationLog& log) {
    for (LoggedSquare& s : log.squares()) {
        firstTime_.emplace(std::move(s.square), std::move(s.firstTime));
    }
}

// Says whether this reception is the one that first worked its square, by comparing its time text
// with the square's first time. Each square is given out once: of two receptions of JO22 in that
// same second, the first passed in gets true and the second false. The answers therefore depend on
// the order of the calls, and another pass over the log needs a new object.
bool FirstOfSquares::take(const LoggedReception& r) {
    if (!r.worked()) {
        return false;
    }
    const auto it = firstTime_.find(std::string(gridSquare(r.locator)));
    if (it == firstTime_.end() || it->second != r.time) {
        return false;
    }
    firstTime_.erase(it);
    return true;
}

int64_t StationLog::receptionCount() {
    return db_.queryInt("SELECT count(*) FROM receptions");
}

// Takes the latest of three maxima. An hour counts as its first second, so a reception at 14:20
// beats the row of hour 14:00, while a later hour without a reception still moves the result on.
// Empty when no table gives a time.
std::optional<LocalTime> StationLog::newestTime() {
    std::optional<LocalTime> newest;
    // Receptions, the history and the hourly range keep whole seconds of local time.
    SqliteStatement r(db_, "SELECT max(time) FROM receptions");
    if (r.step() && !r.columnIsNull(0)) {
        newest = LocalTime(std::chrono::seconds(r.columnInt(0)));
    }
    SqliteStatement history(db_, "SELECT max(hour) FROM history");
    if (history.step() && !history.columnIsNull(0)) {
        const LocalTime hour(std::chrono::seconds(history.columnInt(0)));
        newest = newest ? std::max(*newest, hour) : hour;
    }
    SqliteStatement h(db_, "SELECT max(hour) FROM range_hourly");
    if (h.step() && !h.columnIsNull(0) && h.columnInt(0) >= 0 && h.columnInt(0) <= kLastLogSecond) {
        const LocalTime hour(std::chrono::seconds(h.columnInt(0)));
        newest = newest ? std::max(*newest, hour) : hour;
    }
    return newest;
}

}  // namespace brenlow
