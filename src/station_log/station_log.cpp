#include "station_log/station_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "dx/worked_squares.h"
#include "geo/locator.h"
#include "station_log/log_time.h"

namespace brenlow {
namespace {

// The tables added in version 5, the same for a new file and a migrated one.
#define BRENLOW_SCHEMA_5                                                                     \
    "CREATE TABLE history(hour INTEGER PRIMARY KEY, datagrams INTEGER NOT NULL DEFAULT 0,"   \
    " positions INTEGER NOT NULL DEFAULT 0, dx INTEGER NOT NULL DEFAULT 0,"                  \
    " spots_sent INTEGER NOT NULL DEFAULT 0, spots_failed INTEGER NOT NULL DEFAULT 0,"       \
    " farthest_km INTEGER NOT NULL DEFAULT -1, farthest_mmsi INTEGER NOT NULL DEFAULT 0,"    \
    " channel_a INTEGER NOT NULL DEFAULT 0, channel_b INTEGER NOT NULL DEFAULT 0,"           \
    " channel_other INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;"                              \
    "CREATE TABLE history_types(hour INTEGER NOT NULL, type INTEGER NOT NULL,"               \
    " count INTEGER NOT NULL, PRIMARY KEY(hour, type)) WITHOUT ROWID;"                       \
    "CREATE TABLE openings(id INTEGER PRIMARY KEY, start INTEGER NOT NULL, end INTEGER,"     \
    " sector INTEGER NOT NULL, peak_km INTEGER NOT NULL, usual_km INTEGER NOT NULL,"         \
    " ships INTEGER NOT NULL);"                                                              \
    "CREATE INDEX openings_start ON openings(start);"                                        \
    "CREATE TABLE squares(square TEXT PRIMARY KEY, first_time INTEGER NOT NULL,"             \
    " count INTEGER NOT NULL, best_km INTEGER NOT NULL, best_mmsi INTEGER NOT NULL)"         \
    " WITHOUT ROWID;"                                                                        \
    "CREATE TABLE square_days(day INTEGER NOT NULL, square TEXT NOT NULL, count INTEGER NOT" \
    " NULL, PRIMARY KEY(day, square)) WITHOUT ROWID;"
// A log from before version 5 gets its grid squares from the receptions it kept: those the
// tally counts (marks 0, 2 and 5: a spot, T<15, T>60; see verdictCountsForSquares), their
// square worked out from the position as LocatorFromLatLon does it.
#define BRENLOW_SQUARES_FROM_RECEPTIONS                                                   \
    "CREATE TEMP VIEW worked AS SELECT r.id, r.time, r.km, coalesce(s.mmsi, 0) AS mmsi,"  \
    " char(65 + CAST(x / 20 AS INTEGER) % 18, 65 + CAST(y / 10 AS INTEGER))"              \
    " || CAST((x / 20 - CAST(x / 20 AS INTEGER)) * 10 AS INTEGER)"                        \
    " || CAST((y / 10 - CAST(y / 10 AS INTEGER)) * 10 AS INTEGER) AS square FROM"         \
    " (SELECT *, lon / 10000.0 / 60.0 + 180 AS x, lat / 10000.0 / 60.0 + 90 AS y"         \
    "  FROM receptions WHERE mark IN (0, 2, 5) AND typeof(lat) = 'integer'"               \
    "  AND typeof(lon) = 'integer' AND lat >= -54000000 AND lat < 54000000"               \
    "  AND lon >= -108000000 AND lon <= 108000000) r"                                     \
    " LEFT JOIN ships s ON s.id = r.ship;"                                                \
    "INSERT INTO squares(square, first_time, count, best_km, best_mmsi)"                  \
    " SELECT square, first_time, n, coalesce(km, 0), mmsi FROM (SELECT square, km, mmsi," \
    "  min(time) OVER w AS first_time, count(*) OVER w AS n, row_number() OVER"           \
    "  (PARTITION BY square ORDER BY km DESC, id) AS rank FROM worked"                    \
    "  WINDOW w AS (PARTITION BY square)) WHERE rank = 1;"                                \
    "INSERT INTO square_days(day, square, count)"                                         \
    " SELECT time / 86400, square, count(*) FROM worked GROUP BY time / 86400, square;"   \
    "DROP VIEW worked;"

// Each step brings the schema from the version before it to its own, in one transaction.
// Steps are only ever added at the end: a file in the field may stand at any of them.
struct Migration {
    int version;
    const char* sql;
};
constexpr Migration kMigrations[] = {
    {1,
     "CREATE TABLE receptions(id INTEGER PRIMARY KEY, time TEXT NOT NULL, mmsi INTEGER NOT NULL,"
     " name TEXT NOT NULL DEFAULT '', type INTEGER, repeat INTEGER, channel TEXT, lat REAL,"
     " lon REAL, locator TEXT, km INTEGER, bearing REAL, mark TEXT, spotted INTEGER);"
     "CREATE INDEX receptions_time ON receptions(time);"
     "CREATE TABLE spots(id INTEGER PRIMARY KEY, time TEXT NOT NULL, datagram TEXT NOT NULL,"
     " sent INTEGER NOT NULL);"
     "CREATE INDEX spots_time ON spots(time);"
     "CREATE TABLE names(mmsi INTEGER PRIMARY KEY, name TEXT NOT NULL, last_heard TEXT NOT NULL);"},
    {2,
     "CREATE TABLE range_hourly(hour TEXT NOT NULL, sector INTEGER NOT NULL, km INTEGER NOT NULL,"
     " mmsi INTEGER NOT NULL, lat REAL, lon REAL, count INTEGER NOT NULL,"
     " UNIQUE(hour, sector));"
     "CREATE TABLE daily_stats(date TEXT PRIMARY KEY, datagrams INTEGER NOT NULL DEFAULT 0,"
     " positions INTEGER NOT NULL DEFAULT 0, dx INTEGER NOT NULL DEFAULT 0,"
     " spots INTEGER NOT NULL DEFAULT 0, farthest_km INTEGER NOT NULL DEFAULT -1);"
     "CREATE INDEX names_heard ON names(last_heard);"},
    // The records are read by distance at every start, however long the log.
    {3, "CREATE INDEX receptions_km ON receptions(km);"},
    // A reception in few bytes: times in seconds, positions in the message's own unit
    // (1/10000 minute), the bearing in tenths, the ship (MMSI and name) and the mark as
    // numbers; the locator is worked out from the position again. Each day's records replace
    // the distance index. Every row is kept, with its id.
    {4,
     "CREATE TABLE ships(id INTEGER PRIMARY KEY, mmsi INTEGER NOT NULL, name TEXT NOT NULL,"
     " last_day INTEGER NOT NULL, UNIQUE(mmsi, name));"
     "INSERT INTO ships(mmsi, name, last_day) SELECT mmsi, name,"
     " max(coalesce(CAST(strftime('%s', time) AS INTEGER), 0)) / 86400 FROM receptions"
     " GROUP BY mmsi, name;"
     "CREATE TABLE receptions_compact(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
     " ship INTEGER NOT NULL, type INTEGER, repeat INTEGER, channel INTEGER, lat INTEGER,"
     " lon INTEGER, km INTEGER, bearing INTEGER, mark, spotted INTEGER);"
     "INSERT INTO receptions_compact SELECT r.id,"
     " coalesce(CAST(strftime('%s', r.time) AS INTEGER), 0), coalesce(s.id, 0), r.type,"
     " r.repeat, CASE r.channel WHEN 'A' THEN 1 WHEN 'B' THEN 2 WHEN '1' THEN 3 WHEN '2' THEN 4"
     " ELSE 0 END, CAST(round(r.lat * 600000) AS INTEGER), CAST(round(r.lon * 600000) AS INTEGER),"
     " r.km, CAST(round(r.bearing * 10) AS INTEGER), CASE coalesce(r.mark, '') WHEN '' THEN 0"
     " WHEN '(*)' THEN 1 WHEN '(T<15)' THEN 2 WHEN '(D>100)' THEN 3 WHEN '(D>200)' THEN 4"
     " WHEN '(T>60)' THEN 5 ELSE r.mark END, r.spotted"
     " FROM receptions r LEFT JOIN ships s ON s.mmsi = r.mmsi AND s.name = r.name;"
     "DROP TABLE receptions;"
     "ALTER TABLE receptions_compact RENAME TO receptions;"
     "CREATE INDEX receptions_time ON receptions(time);"
     "CREATE TABLE spots_compact(id INTEGER PRIMARY KEY, time INTEGER NOT NULL,"
     " datagram TEXT NOT NULL, sent INTEGER NOT NULL);"
     "INSERT INTO spots_compact SELECT id, coalesce(CAST(strftime('%s', time) AS INTEGER), 0),"
     " datagram, sent FROM spots;"
     "DROP TABLE spots;"
     "ALTER TABLE spots_compact RENAME TO spots;"
     "CREATE INDEX spots_time ON spots(time);"
     // Kinds: 0 the farthest confirmed (the earliest of equals), 1 the same but the newest of
     // equals, 2 and 3 the same for direct ones.
     "CREATE TABLE day_records(day INTEGER NOT NULL, kind INTEGER NOT NULL, id INTEGER NOT NULL,"
     " km INTEGER, time INTEGER, PRIMARY KEY(day, kind)) WITHOUT ROWID;"
     "INSERT INTO day_records SELECT day, kind, id, km, time FROM ("
     " SELECT time / 86400 AS day, 0 AS kind, id, km, time, row_number() OVER"
     "  (PARTITION BY time / 86400 ORDER BY km DESC, time, id) AS n"
     "  FROM receptions WHERE mark IS NOT 1"
     " UNION ALL SELECT time / 86400, 1, id, km, time, row_number() OVER"
     "  (PARTITION BY time / 86400 ORDER BY km DESC, id DESC)"
     "  FROM receptions WHERE mark IS NOT 1"
     " UNION ALL SELECT time / 86400, 2, id, km, time, row_number() OVER"
     "  (PARTITION BY time / 86400 ORDER BY km DESC, time, id)"
     "  FROM receptions WHERE mark IS NOT 1 AND coalesce(repeat, 0) = 0"
     " UNION ALL SELECT time / 86400, 3, id, km, time, row_number() OVER"
     "  (PARTITION BY time / 86400 ORDER BY km DESC, id DESC)"
     "  FROM receptions WHERE mark IS NOT 1 AND coalesce(repeat, 0) = 0"
     ") WHERE n = 1;"},
    // What each hour brought (times in local seconds, an hour at its first second), the
    // openings of the band, and the grid squares with a DX: all kept as the station goes, so a
    // chart or a tally never scans the receptions.
    {5, BRENLOW_SCHEMA_5 BRENLOW_SQUARES_FROM_RECEPTIONS},
    // One table of ships and their names: the last name heard of each MMSI is its ship row's
    // `heard` (local seconds), where `names` kept it beside. The hourly range keeps its hour in
    // local seconds, as the history does. daily_stats stays: it is the one record of the days
    // whose hours retention has removed (`brenlow-log stats` reads every day kept).
    {6,
     "ALTER TABLE ships ADD COLUMN heard INTEGER;"
     "INSERT OR IGNORE INTO ships(mmsi, name, last_day) SELECT mmsi, name,"
     " coalesce(CAST(strftime('%s', last_heard) AS INTEGER), 0) / 86400 FROM names;"
     "UPDATE ships SET heard = (SELECT coalesce(CAST(strftime('%s', n.last_heard) AS INTEGER),"
     " 0) FROM names n WHERE n.mmsi = ships.mmsi AND n.name = ships.name);"
     "DROP TABLE names;"
     "CREATE INDEX ships_heard ON ships(heard);"
     "CREATE TABLE range_seconds(hour INTEGER NOT NULL, sector INTEGER NOT NULL,"
     " km INTEGER NOT NULL, mmsi INTEGER NOT NULL, lat REAL, lon REAL, count INTEGER NOT NULL,"
     " UNIQUE(hour, sector));"
     "INSERT OR IGNORE INTO range_seconds SELECT CAST(strftime('%s', hour) AS INTEGER), sector,"
     " km, mmsi, lat, lon, count FROM range_hourly WHERE strftime('%s', hour) IS NOT NULL"
     " ORDER BY rowid;"
     "DROP TABLE range_hourly;"
     "ALTER TABLE range_seconds RENAME TO range_hourly;"},
};

// A new file is given the schema of the last step at once: the same tables, columns and
// indexes as a file brought up step by step, in one transaction and a few pages.
constexpr const char* kNewSchema =
    "CREATE TABLE receptions(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, ship INTEGER NOT NULL,"
    " type INTEGER, repeat INTEGER, channel INTEGER, lat INTEGER, lon INTEGER, km INTEGER,"
    " bearing INTEGER, mark, spotted INTEGER);"
    "CREATE INDEX receptions_time ON receptions(time);"
    "CREATE TABLE spots(id INTEGER PRIMARY KEY, time INTEGER NOT NULL, datagram TEXT NOT NULL,"
    " sent INTEGER NOT NULL);"
    "CREATE INDEX spots_time ON spots(time);"
    "CREATE TABLE range_hourly(hour INTEGER NOT NULL, sector INTEGER NOT NULL,"
    " km INTEGER NOT NULL, mmsi INTEGER NOT NULL, lat REAL, lon REAL, count INTEGER NOT NULL,"
    " UNIQUE(hour, sector));"
    "CREATE TABLE daily_stats(date TEXT PRIMARY KEY, datagrams INTEGER NOT NULL DEFAULT 0,"
    " positions INTEGER NOT NULL DEFAULT 0, dx INTEGER NOT NULL DEFAULT 0,"
    " spots INTEGER NOT NULL DEFAULT 0, farthest_km INTEGER NOT NULL DEFAULT -1);"
    "CREATE TABLE ships(id INTEGER PRIMARY KEY, mmsi INTEGER NOT NULL, name TEXT NOT NULL,"
    " last_day INTEGER NOT NULL, heard INTEGER, UNIQUE(mmsi, name));"
    "CREATE TABLE day_records(day INTEGER NOT NULL, kind INTEGER NOT NULL, id INTEGER NOT NULL,"
    " km INTEGER, time INTEGER, PRIMARY KEY(day, kind)) WITHOUT ROWID;" BRENLOW_SCHEMA_5
    "CREATE INDEX ships_heard ON ships(heard);";

constexpr int64_t kDaySeconds = 86400;

// The kinds of a day's record (see the schema).
enum RecordKind : int64_t { kFirstConfirmed = 0, kLastConfirmed, kFirstDirect, kLastDirect };

// Old rows go table by table, by the time that dates them: ?1 is the cutoff in seconds, ?3 the
// same as log time text, ?2 the most rows to remove.
constexpr const char* kRetained[] = {
    "DELETE FROM receptions WHERE id IN (SELECT id FROM receptions WHERE time < ?1 LIMIT ?2)",
    "DELETE FROM spots WHERE id IN (SELECT id FROM spots WHERE time < ?1 LIMIT ?2)",
    "DELETE FROM day_records WHERE (day, kind) IN"
    " (SELECT day, kind FROM day_records WHERE day < ?1 / 86400 LIMIT ?2)",
    // A name heard last before the cutoff is forgotten first; then a ship goes once its last
    // day is at most kShipDaysBehind before its newest reception's, so none of its receptions
    // is left, and no name of it is still kept.
    "UPDATE ships SET heard = NULL WHERE id IN (SELECT id FROM ships WHERE heard < ?1 LIMIT ?2)",
    "DELETE FROM ships WHERE id IN (SELECT id FROM ships WHERE last_day < ?1 / 86400 - 32"
    " AND heard IS NULL LIMIT ?2)",
    "DELETE FROM range_hourly WHERE rowid IN"
    " (SELECT rowid FROM range_hourly WHERE hour < ?1 LIMIT ?2)",
    // The squares themselves are all time and stay.
    "DELETE FROM square_days WHERE (day, square) IN"
    " (SELECT day, square FROM square_days WHERE day < ?1 / 86400 LIMIT ?2)",
    "DELETE FROM history WHERE hour IN (SELECT hour FROM history WHERE hour < ?1 LIMIT ?2)",
    "DELETE FROM history_types WHERE (hour, type) IN"
    " (SELECT hour, type FROM history_types WHERE hour < ?1 LIMIT ?2)",
    "DELETE FROM openings WHERE id IN (SELECT id FROM openings WHERE start < ?1 LIMIT ?2)",
};
constexpr std::size_t kShipsRetained = 4;
// A ship's last day is brought up only when a reception is this many days past it: one write
// a month for a ship heard every day, instead of one a day.
constexpr int64_t kShipDaysBehind = 31;

// A period's bounds as SQL: an empty bound is open.
constexpr const char* kPeriod = "(?1 = '' OR %s >= ?1) AND (?2 = '' OR %s < ?2)";

std::string periodSql(const char* column) {
    char text[160];
    std::snprintf(text, sizeof text, kPeriod, column, column);
    return text;
}

constexpr const char* kReceptionSelect =
    "SELECT r.time, s.mmsi, s.name, r.type, r.repeat, r.channel, r.lat, r.lon, r.km, r.bearing,"
    " r.mark, r.spotted FROM receptions r LEFT JOIN ships s ON s.id = r.ship";

constexpr std::string_view kChannels[] = {"A", "B", "1", "2"};
constexpr std::string_view kMarks[] = {"", "(*)", "(T<15)", "(D>100)", "(D>200)", "(T>60)"};
constexpr int64_t kFirstHeardMark = 1;

int64_t channelCode(std::string_view channel) {
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        if (channel == kChannels[i]) {
            return static_cast<int64_t>(i) + 1;
        }
    }
    return 0;
}

// Whole seconds of local time since 1970 (the log's integer time); years 1970 to 9999 only, so
// that any stored number reads back without overflow.
constexpr int64_t kLastLogSecond = 253402300799;  // 9999-12-31 23:59:59

int64_t logSeconds(LocalTime t) {
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

std::string timeText(int64_t seconds) {
    if (seconds < 0 || seconds > kLastLogSecond) {
        return {};
    }
    return logTimeText(LocalTime(std::chrono::seconds(seconds)));
}

// A period's bound as seconds; nothing when open. Throws SqliteError on a text that is no time.
std::optional<int64_t> boundSeconds(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (const auto t = parseLogTime(text)) {
        return logSeconds(*t);
    }
    if (const auto day = parseLogDate(text)) {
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

// Positions are kept in the message's unit and read back by the decoder's own division, so a
// position from a message comes back to the bit.
constexpr double kPositionUnits = 600000.0;

double positionDegrees(int64_t units) {
    return static_cast<double>(units) / 10000.0 / 60.0;
}

void bindRounded(SqliteStatement& s, int index, double value, double scale) {
    const double scaled = std::round(value * scale);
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
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// Reads the schema, which touches the header and the first page: a file that is no database,
// or whose first pages are damaged, fails here.
void readSchema(SqliteDb& db) {
    db.queryInt("SELECT count(*) FROM sqlite_master");
    db.queryInt("PRAGMA user_version");
}

// Never the name of a file moved aside before, nor of its journal.
std::string corruptName(const std::string& path, LocalTime now) {
    const std::string t = logTimeText(now);  // YYYY-MM-DD HH:MM:SS
    const std::string first = path + ".corrupt-" + t.substr(0, 4) + t.substr(5, 2) +
                              t.substr(8, 2) + "-" + t.substr(11, 2) + t.substr(14, 2) +
                              t.substr(17, 2);
    const auto taken = [](const std::string& name) {
        std::error_code ignored;
        for (const char* suffix : {"", "-wal", "-journal"}) {
            if (std::filesystem::exists(std::filesystem::symlink_status(name + suffix, ignored))) {
                return true;
            }
        }
        return false;
    };
    std::string name = first;
    for (int n = 2; taken(name); ++n) {
        name = first + "-" + std::to_string(n);
    }
    return name;
}

// Moves the file and its journal aside; a journal left in place would be read into the new file.
void moveAside(const std::string& path, const std::string& to) {
    std::error_code ignored;
    std::filesystem::rename(path, to);
    for (const char* suffix : {"-wal", "-journal"}) {
        if (std::filesystem::exists(path + suffix, ignored)) {
            std::filesystem::rename(path + suffix, to + suffix, ignored);
        }
    }
    std::filesystem::remove(path + "-shm", ignored);
}

std::unique_ptr<SqliteDb> openWritable(const std::string& path) {
    auto db = std::make_unique<SqliteDb>(path, false, true);
    sqlite3_busy_timeout(db->handle(), 2000);
    readSchema(*db);
    return db;
}

std::unique_ptr<SqliteDb> openReadable(const std::string& path, bool immutable) {
    auto db = std::make_unique<SqliteDb>(path, true, false, immutable);
    sqlite3_busy_timeout(db->handle(), 2000);
    readSchema(*db);
    return db;
}

// A reader of a log in WAL mode needs its lock file beside it, or to make one.
bool wantsWriteAccess(const SqliteError& e) {
    return e.primaryCode() == SQLITE_READONLY || e.primaryCode() == SQLITE_CANTOPEN;
}

std::string newerProgramText(int64_t version) {
    std::string text = "written by a newer Brenlow (schema version ";
    text += std::to_string(version);
    text += "; this program knows up to ";
    text += std::to_string(stationLogSchemaVersion());
    text += "): read it with that version's brenlow-log, or install it";
    return text;
}

// A day's record as one batch found it.
struct DayRecord {
    int64_t day = 0;
    int64_t kind = 0;
    int64_t id = 0;
    int64_t km = 0;
    int64_t time = 0;

    // The earliest of equals holds the first kinds, the newest the last ones (ids grow).
    bool beatenBy(const DayRecord& other) const {
        if (other.km != km) {
            return other.km > km;
        }
        if (kind == kFirstConfirmed || kind == kFirstDirect) {
            return other.time < time || (other.time == time && other.id < id);
        }
        return other.id > id;
    }
};

void keepRecord(std::vector<DayRecord>& records, const DayRecord& candidate) {
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (it->day == candidate.day && it->kind == candidate.kind) {
            if (it->beatenBy(candidate)) {
                *it = candidate;
            }
            return;
        }
    }
    records.push_back(candidate);
}

}  // namespace

std::string_view loggedChannel(std::string_view channel) {
    const int64_t code = channelCode(channel);
    return code == 0 ? std::string_view() : kChannels[code - 1];
}

int stationLogSchemaVersion() {
    return kMigrations[std::size(kMigrations) - 1].version;
}

void migrateStationLog(SqliteDb& db, int target) {
    const auto version = db.queryInt("PRAGMA user_version");
    if (version > stationLogSchemaVersion()) {
        throw SqliteError(SQLITE_ERROR, newerProgramText(version));
    }
    if (version == 0 && target == stationLogSchemaVersion() &&
        db.queryInt("SELECT count(*) FROM sqlite_master") == 0) {
        SqliteTransaction t(db);
        db.exec(kNewSchema);
        db.exec(("PRAGMA user_version = " + std::to_string(target)).c_str());
        t.commit();
        return;
    }
    for (const Migration& step : kMigrations) {
        if (step.version <= version || step.version > target) {
            continue;
        }
        SqliteTransaction t(db);
        db.exec(step.sql);
        db.exec(("PRAGMA user_version = " + std::to_string(step.version)).c_str());
        t.commit();
    }
}

struct StationLog::Statements {
    explicit Statements(SqliteDb& db)
        : reception(db,
                    "INSERT INTO receptions(time, ship, type, repeat, channel, lat, lon, km,"
                    " bearing, mark, spotted) VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
          ship(db,
               "INSERT INTO ships(mmsi, name, last_day) VALUES(?1,?2,?3) ON CONFLICT(mmsi, name)"
               " DO UPDATE SET last_day = max(last_day, excluded.last_day) RETURNING id"),
          shipDay(db, "UPDATE ships SET last_day = ?2 WHERE id = ?1 AND last_day < ?2"),
          dayRecord(db,
                    "INSERT INTO day_records(day, kind, id, km, time) VALUES(?1,?2,?3,?4,?5)"
                    " ON CONFLICT(day, kind) DO UPDATE SET id = excluded.id, km = excluded.km,"
                    " time = excluded.time WHERE excluded.km > km OR (excluded.km = km AND"
                    " CASE WHEN kind % 2 = 0 THEN excluded.time < time OR"
                    " (excluded.time = time AND excluded.id < id) ELSE excluded.id > id END)"),
          spot(db, "INSERT INTO spots(time, datagram, sent) VALUES(?,?,?)"),
          name(db,
               "INSERT INTO ships(mmsi, name, last_day, heard) VALUES(?1,?2,?3 / 86400,?3)"
               " ON CONFLICT(mmsi, name) DO UPDATE SET heard = max(coalesce(heard, 0),"
               " excluded.heard), last_day = max(last_day, excluded.last_day)"),
          otherNames(db,
                     "UPDATE ships SET heard = NULL WHERE mmsi = ?1 AND name <> ?2"
                     " AND heard <= ?3"),
          range(db,
                "INSERT INTO range_hourly(hour, sector, km, mmsi, lat, lon, count)"
                " VALUES(?,?,?,?,?,?,?) ON CONFLICT(hour, sector) DO UPDATE SET"
                " count = count + excluded.count,"
                " mmsi = CASE WHEN excluded.km > km THEN excluded.mmsi ELSE mmsi END,"
                " lat = CASE WHEN excluded.km > km THEN excluded.lat ELSE lat END,"
                " lon = CASE WHEN excluded.km > km THEN excluded.lon ELSE lon END,"
                " km = max(km, excluded.km)"),
          day(db,
              "INSERT INTO daily_stats(date, datagrams, positions, dx, spots, farthest_km)"
              " VALUES(?,?,?,?,?,?) ON CONFLICT(date) DO UPDATE SET"
              " datagrams = datagrams + excluded.datagrams,"
              " positions = positions + excluded.positions, dx = dx + excluded.dx,"
              " spots = spots + excluded.spots,"
              " farthest_km = max(farthest_km, excluded.farthest_km)"),
          square(db,
                 "INSERT INTO squares(square, first_time, count, best_km, best_mmsi)"
                 " VALUES(?1,?2,1,?3,?4) ON CONFLICT(square) DO UPDATE SET count = count + 1,"
                 " first_time = min(first_time, excluded.first_time),"
                 " best_mmsi = CASE WHEN excluded.best_km > best_km THEN excluded.best_mmsi"
                 " ELSE best_mmsi END, best_km = max(best_km, excluded.best_km)"),
          squareDay(db,
                    "INSERT INTO square_days(day, square, count) VALUES(?1,?2,1)"
                    " ON CONFLICT(day, square) DO UPDATE SET count = count + 1"),
          hour(db,
               "INSERT INTO history(hour, datagrams, positions, dx, spots_sent, spots_failed,"
               " farthest_km, farthest_mmsi, channel_a, channel_b, channel_other)"
               " VALUES(?,?,?,?,?,?,?,?,?,?,?) ON CONFLICT(hour) DO UPDATE SET"
               " datagrams = datagrams + excluded.datagrams,"
               " positions = positions + excluded.positions, dx = dx + excluded.dx,"
               " spots_sent = spots_sent + excluded.spots_sent,"
               " spots_failed = spots_failed + excluded.spots_failed,"
               " farthest_mmsi = CASE WHEN excluded.farthest_km > farthest_km"
               " THEN excluded.farthest_mmsi ELSE farthest_mmsi END,"
               " farthest_km = max(farthest_km, excluded.farthest_km),"
               " channel_a = channel_a + excluded.channel_a,"
               " channel_b = channel_b + excluded.channel_b,"
               " channel_other = channel_other + excluded.channel_other"),
          hourType(db,
                   "INSERT INTO history_types(hour, type, count) VALUES(?,?,?)"
                   " ON CONFLICT(hour, type) DO UPDATE SET count = count + excluded.count"),
          openingStart(db,
                       "INSERT INTO openings(start, end, sector, peak_km, usual_km, ships)"
                       " SELECT ?1, ?2, ?3, ?4, ?5, ?6 WHERE NOT EXISTS"
                       " (SELECT 1 FROM openings WHERE start = ?1 AND sector = ?3)"),
          openingEnd(db,
                     "UPDATE openings SET end = ?2, peak_km = max(peak_km, ?4),"
                     " ships = max(ships, ?6) WHERE start = ?1 AND sector = ?3") {}

    SqliteStatement reception, ship, shipDay, dayRecord, spot, name, otherNames, range, day, square,
        squareDay, hour, hourType, openingStart, openingEnd;
};

// The ship ids of the MMSIs written lately, with the name and the last day each has in the
// file; bounded, as a station may hear a million ships.
struct StationLog::ShipCache {
    struct Ship {
        std::string name;
        int64_t id = 0;
        int64_t lastDay = 0;
    };
    static constexpr std::size_t kMaxShips = 1 << 16;
    std::unordered_map<int32_t, Ship> ships;
};

StationLog::StationLog(std::unique_ptr<SqliteDb> db) : owned_(std::move(db)), db_(*owned_) {}

StationLog::~StationLog() = default;

std::unique_ptr<StationLog> StationLog::openForWriting(const std::string& path, LocalTime now,
                                                       std::string* movedAside) {
    std::unique_ptr<SqliteDb> db;
    try {
        db = openWritable(path);
    } catch (const SqliteError& e) {
        if (!e.corrupt()) {
            throw;
        }
        const std::string aside = corruptName(path, now);
        moveAside(path, aside);
        if (movedAside != nullptr) {
            *movedAside = aside;
        }
        db = openWritable(path);
    }
    db->exec("PRAGMA journal_mode = WAL");
    // A killed program keeps every committed transaction; only a power cut can lose the last.
    db->exec("PRAGMA synchronous = NORMAL");
    migrateStationLog(*db, stationLogSchemaVersion());
    std::unique_ptr<StationLog> log(new StationLog(std::move(db)));
    log->statements_ = std::make_unique<Statements>(log->db_);
    log->ships_ = std::make_unique<ShipCache>();
    return log;
}

std::unique_ptr<StationLog> StationLog::openReadOnly(const std::string& path) {
    std::unique_ptr<SqliteDb> db;
    try {
        db = openReadable(path, false);
    } catch (const SqliteError& e) {
        if (!wantsWriteAccess(e)) {
            throw;
        }
        db = openReadable(path, true);
    }
    const auto version = db->queryInt("PRAGMA user_version");
    if (version > stationLogSchemaVersion()) {
        throw SqliteError(SQLITE_ERROR, newerProgramText(version));
    }
    if (version != stationLogSchemaVersion()) {
        throw SqliteError(SQLITE_ERROR, "schema version " + std::to_string(version) +
                                            " (this program reads " +
                                            std::to_string(stationLogSchemaVersion()) +
                                            "; start brenlow once to bring it up to date)");
    }
    return std::unique_ptr<StationLog>(new StationLog(std::move(db)));
}

int64_t StationLog::shipId(int32_t mmsi, const std::string& name, int64_t day) {
    auto& ships = ships_->ships;
    if (const auto it = ships.find(mmsi); it != ships.end() && it->second.name == name) {
        ShipCache::Ship& ship = it->second;
        if (ship.lastDay < day - kShipDaysBehind) {
            statements_->shipDay.bind(1, ship.id).bind(2, day).run();
            ship.lastDay = day;
        }
        return ship.id;
    }
    SqliteStatement& s = statements_->ship;
    s.bind(1, int64_t{mmsi}).bind(2, name).bind(3, day);
    const int64_t id = s.step() ? s.columnInt(0) : 0;
    s.reset();
    if (ships.size() >= ShipCache::kMaxShips) {
        ships.clear();
    }
    ships[mmsi] = {name, id, day};
    return id;
}

void StationLog::write(const LogBatch& batch) {
    if (batch.empty()) {
        return;
    }
    try {
        writeTransaction(batch);
    } catch (...) {
        // Ships first met in the rolled-back transaction have no row: a retry must add them.
        ships_->ships.clear();
        throw;
    }
}

void StationLog::writeTransaction(const LogBatch& batch) {
    Statements& s = *statements_;
    SqliteTransaction t(db_);
    std::vector<DayRecord> records;
    for (const ReceptionRow& r : batch.receptions) {
        const int64_t time = logSeconds(r.time);
        const int64_t day = time / kDaySeconds;
        const int64_t mark = markCode(r.mark);
        s.reception.bind(1, time)
            .bind(2, shipId(r.mmsi, r.name, day))
            .bind(3, int64_t{r.type})
            .bind(4, int64_t{r.repeat})
            .bind(5, channelCode(r.channel));
        bindRounded(s.reception, 6, r.lat, kPositionUnits);
        bindRounded(s.reception, 7, r.lon, kPositionUnits);
        s.reception.bind(8, int64_t{r.km});
        bindRounded(s.reception, 9, r.bearing, 10);
        if (mark >= 0) {
            s.reception.bind(10, mark);
        } else {
            s.reception.bind(10, r.mark);
        }
        s.reception.bind(11, int64_t{r.spotted ? 1 : 0}).run();
        if (const std::string_view square = gridSquare(r.locator); r.worked && !square.empty()) {
            s.square.bind(1, square)
                .bind(2, time)
                .bind(3, int64_t{r.km})
                .bind(4, int64_t{r.mmsi})
                .run();
            s.squareDay.bind(1, day).bind(2, square).run();
        }
        if (mark == kFirstHeardMark) {
            continue;
        }
        const int64_t id = sqlite3_last_insert_rowid(db_.handle());
        for (const int64_t kind : {kFirstConfirmed, kLastConfirmed, kFirstDirect, kLastDirect}) {
            if (kind < kFirstDirect || r.repeat == 0) {
                keepRecord(records, {day, kind, id, r.km, time});
            }
        }
    }
    for (const DayRecord& r : records) {
        s.dayRecord.bind(1, r.day)
            .bind(2, r.kind)
            .bind(3, r.id)
            .bind(4, r.km)
            .bind(5, r.time)
            .run();
    }
    for (const SpotRow& r : batch.spots) {
        s.spot.bind(1, logSeconds(r.time)).bind(2, r.datagram).bind(3, int64_t{r.sent}).run();
    }
    for (const NameRow& r : batch.names) {
        const int64_t heard = logSeconds(r.heard);
        s.name.bind(1, int64_t{r.mmsi}).bind(2, r.name).bind(3, heard).run();
        // The last name heard is the ship's only one with a time.
        s.otherNames.bind(1, int64_t{r.mmsi}).bind(2, r.name).bind(3, heard).run();
    }
    for (const RangeHour& h : batch.range) {
        const int64_t hour = logSeconds(h.hour);
        for (int sector = 0; sector < kRangeSectors; ++sector) {
            const RangeCell& c = h.cells[static_cast<std::size_t>(sector)];
            if (c.count == 0) {
                continue;
            }
            s.range.bind(1, hour)
                .bind(2, int64_t{sector})
                .bind(3, int64_t{c.km})
                .bind(4, int64_t{c.mmsi})
                .bind(5, c.lat)
                .bind(6, c.lon)
                .bind(7, c.count)
                .run();
        }
    }
    for (const DayCounts& d : batch.days) {
        s.day.bind(1, logDateText(d.day))
            .bind(2, d.datagrams)
            .bind(3, d.positions)
            .bind(4, d.dx)
            .bind(5, d.spots)
            .bind(6, int64_t{d.farthestKm})
            .run();
    }
    for (const HistoryHour& h : batch.hours) {
        const int64_t hour = logSeconds(h.hour);
        s.hour.bind(1, hour)
            .bind(2, h.datagrams)
            .bind(3, h.positions)
            .bind(4, h.dx)
            .bind(5, h.spotsSent)
            .bind(6, h.spotsFailed)
            .bind(7, int64_t{h.farthestKm})
            .bind(8, int64_t{h.farthestMmsi})
            .bind(9, h.channelA)
            .bind(10, h.channelB)
            .bind(11, h.channelOther)
            .run();
        for (const auto& [type, count] : h.types) {
            s.hourType.bind(1, hour).bind(2, int64_t{type}).bind(3, count).run();
        }
    }
    for (const OpeningRow& o : batch.openings) {
        // An end whose start the log never got (it was opened later) is kept whole.
        SqliteStatement& statement = o.end ? s.openingEnd : s.openingStart;
        const auto bindRow = [&](SqliteStatement& row) {
            row.bind(1, logSeconds(o.start));
            if (o.end) {
                row.bind(2, logSeconds(*o.end));
            } else {
                row.bindNull(2);
            }
            row.bind(3, int64_t{o.sector})
                .bind(4, int64_t{o.peakKm})
                .bind(5, int64_t{o.usualKm})
                .bind(6, int64_t{o.ships})
                .run();
        };
        bindRow(statement);
        if (o.end && db_.changes() == 0) {
            bindRow(s.openingStart);
        }
    }
    t.commit();
}

int64_t StationLog::removeOlderThan(std::string_view cutoff, int rows) {
    const int64_t seconds = fromSeconds(cutoff);
    for (std::size_t i = 0; i < std::size(kRetained); ++i) {
        SqliteTransaction t(db_);
        SqliteStatement s(db_, kRetained[i]);
        s.bind(1, seconds).bind(2, int64_t{rows}).bind(3, cutoff).run();
        const int64_t removed = db_.changes();
        t.commit();
        if (removed > 0) {
            if (i == kShipsRetained && ships_) {
                ships_->ships.clear();
            }
            return removed;
        }
    }
    return 0;
}

void StationLog::forEachName(std::size_t limit,
                             const std::function<void(int32_t, std::string_view)>& f) {
    // Of a ship heard by several names (a clock set back), the latest.
    SqliteStatement s(db_,
                      "SELECT mmsi, name FROM ships s WHERE heard IS NOT NULL AND NOT EXISTS"
                      " (SELECT 1 FROM ships o WHERE o.mmsi = s.mmsi AND o.heard > s.heard)"
                      " ORDER BY heard DESC LIMIT ?");
    s.bind(1, static_cast<int64_t>(limit));
    while (s.step()) {
        f(static_cast<int32_t>(s.columnInt(0)), s.columnText(1));
    }
}

void StationLog::forEachReception(std::string_view from, std::string_view until,
                                  const std::function<void(const LoggedReception&)>& f) {
    std::string sql = kReceptionSelect;
    int64_t firstId = std::numeric_limits<int64_t>::min();
    int64_t lastId = std::numeric_limits<int64_t>::max();
    if (!from.empty() || !until.empty()) {
        // The time index names the ids the period spans; the rows then come in id order
        // without a sort, however long the period.
        SqliteStatement span(
            db_, "SELECT min(id), max(id) FROM receptions WHERE time >= ?1 AND time < ?2");
        span.bind(1, fromSeconds(from)).bind(2, untilSeconds(until));
        if (!span.step() || span.columnIsNull(0)) {
            return;
        }
        firstId = span.columnInt(0);
        lastId = span.columnInt(1);
    }
    sql += " WHERE r.id BETWEEN ?3 AND ?4 AND +r.time >= ?1 AND +r.time < ?2 ORDER BY r.id";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, fromSeconds(from)).bind(2, untilSeconds(until)).bind(3, firstId).bind(4, lastId);
    while (s.step()) {
        f(readReception(s));
    }
}

std::vector<LoggedReception> StationLog::receptions(std::string_view from, std::string_view until) {
    std::vector<LoggedReception> all;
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
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<LoggedReception> StationLog::farthest(std::string_view from, bool directOnly) {
    // Confirmed only; of equals the newest, as the window's records take them.
    const int64_t start = fromSeconds(from);
    const bool wholeDays = from.empty() || (start % kDaySeconds == 0 && start >= 0);
    std::string sql;
    if (wholeDays) {
        sql =
            "SELECT r.time, s.mmsi, s.name, r.type, r.repeat, r.channel, r.lat, r.lon, r.km,"
            " r.bearing, r.mark, r.spotted FROM day_records d JOIN receptions r ON r.id = d.id"
            " LEFT JOIN ships s ON s.id = r.ship WHERE d.day >= ?1 AND d.kind = ?2"
            " ORDER BY r.km DESC, r.id DESC LIMIT 1";
    } else {
        sql = std::string(kReceptionSelect) +
              " WHERE r.time >= ?1 AND r.mark IS NOT 1 AND (?2 = 1 OR r.repeat = 0)"
              " ORDER BY r.km DESC, r.id DESC LIMIT 1";
    }
    SqliteStatement s(db_, sql.c_str());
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
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<LoggedRangeCell> StationLog::rangeHours(std::string_view fromHour, std::size_t limit) {
    SqliteStatement s(db_,
                      "SELECT hour, sector, km, mmsi, lat, lon, count FROM range_hourly WHERE "
                      "hour >= ?1 ORDER BY hour LIMIT ?2");
    s.bind(1, fromSeconds(fromHour)).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedRangeCell> rows;
    while (s.step()) {
        const int64_t sector = s.columnInt(1);
        if (sector < 0 || sector >= kRangeSectors) {
            continue;
        }
        const int64_t hour = s.columnInt(0);
        if (hour < 0 || hour > kLastLogSecond) {
            continue;
        }
        LoggedRangeCell& row = rows.emplace_back();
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
    s.bind(1, fromSeconds(from))
        .bind(2, untilSeconds(until))
        .bind(3, static_cast<int64_t>(
                     std::min<std::size_t>(limit, std::numeric_limits<int64_t>::max())));
    const auto time = [](int64_t seconds) {
        return LocalTime(std::chrono::seconds(std::clamp<int64_t>(seconds, 0, kLastLogSecond)));
    };
    std::vector<OpeningRow> rows;
    while (s.step()) {
        OpeningRow& o = rows.emplace_back();
        o.start = time(s.columnInt(0));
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
    if (fromHour > 0) {
        fromHour -= fromHour % 3600;
    }
    // SQLite takes the other columns from the row that holds the maximum.
    SqliteStatement s(db_,
                      "SELECT sector, max(km), lat, lon, mmsi, sum(count) FROM range_hourly"
                      " WHERE hour >= ?1 AND hour < ?2 GROUP BY sector");
    s.bind(1, fromHour).bind(2, untilSeconds(until));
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
    s.bind(1, fromDay ? *fromDay / kDaySeconds : std::numeric_limits<int64_t>::min())
        .bind(2, untilDay ? (*untilDay + kDaySeconds - 1) / kDaySeconds
                          : std::numeric_limits<int64_t>::max());
    std::vector<DayBest> days;
    int64_t lastDay = 0;
    while (s.step()) {
        const int64_t day = s.columnInt(12);
        if (days.empty() || day != lastDay) {
            lastDay = day;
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
    SqliteStatement s(db_,
                      "SELECT count(DISTINCT substr(square, 1, 2)), count(*), sum(count)"
                      " FROM squares");
    SquareTally t;
    if (s.step()) {
        t.fields = s.columnInt(0);
        t.squares = s.columnInt(1);
        t.newSquares = t.squares;
        t.receptions = s.columnInt(2);
    }
    return t;
}

std::vector<SquareTally> StationLog::squareDays(std::string_view fromDate,
                                                std::string_view untilDate) {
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
