#include "station_log/station_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "station_log/log_time.h"

namespace brenlow {
namespace {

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
};

// Old rows go table by table, by the time that dates them.
struct RetainedTable {
    const char* sql;
};
constexpr RetainedTable kRetained[] = {
    {"DELETE FROM receptions WHERE id IN (SELECT id FROM receptions WHERE time < ?1 LIMIT ?2)"},
    {"DELETE FROM spots WHERE id IN (SELECT id FROM spots WHERE time < ?1 LIMIT ?2)"},
    {"DELETE FROM range_hourly WHERE rowid IN"
     " (SELECT rowid FROM range_hourly WHERE hour < ?1 LIMIT ?2)"},
    {"DELETE FROM names WHERE mmsi IN (SELECT mmsi FROM names WHERE last_heard < ?1 LIMIT ?2)"},
};

// A period's bounds as SQL: an empty bound is open.
constexpr const char* kPeriod = "(?1 = '' OR %s >= ?1) AND (?2 = '' OR %s < ?2)";

std::string periodSql(const char* column) {
    char text[160];
    std::snprintf(text, sizeof text, kPeriod, column, column);
    return text;
}

constexpr const char* kReceptionColumns =
    "time, mmsi, name, type, repeat, channel, lat, lon, locator, km, bearing, mark, spotted";

LoggedReception readReception(const SqliteStatement& s) {
    LoggedReception r;
    r.time = s.columnText(0);
    r.mmsi = s.columnInt(1);
    r.name = s.columnText(2);
    r.type = static_cast<int>(s.columnInt(3));
    r.repeat = static_cast<int>(s.columnInt(4));
    r.channel = s.columnText(5);
    r.lat = s.columnDouble(6);
    r.lon = s.columnDouble(7);
    r.locator = s.columnText(8);
    r.km = static_cast<int>(s.columnInt(9));
    r.bearing = s.columnDouble(10);
    r.mark = s.columnText(11);
    r.spotted = s.columnInt(12) != 0;
    return r;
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

}  // namespace

int stationLogSchemaVersion() {
    return kMigrations[std::size(kMigrations) - 1].version;
}

void migrateStationLog(SqliteDb& db, int target) {
    const auto version = db.queryInt("PRAGMA user_version");
    if (version > stationLogSchemaVersion()) {
        throw SqliteError(SQLITE_ERROR, "written by a newer Brenlow (schema version " +
                                            std::to_string(version) + ")");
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
                    "INSERT INTO receptions(time, mmsi, name, type, repeat, channel, lat, lon,"
                    " locator, km, bearing, mark, spotted) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
          spot(db, "INSERT INTO spots(time, datagram, sent) VALUES(?,?,?)"),
          name(db,
               "INSERT INTO names(mmsi, name, last_heard) VALUES(?1,?2,?3) ON CONFLICT(mmsi) DO"
               " UPDATE SET name = excluded.name, last_heard = excluded.last_heard"
               " WHERE excluded.last_heard >= names.last_heard"),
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
              " farthest_km = max(farthest_km, excluded.farthest_km)") {}

    SqliteStatement reception, spot, name, range, day;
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
    return log;
}

std::unique_ptr<StationLog> StationLog::openReadOnly(const std::string& path) {
    auto db = std::make_unique<SqliteDb>(path, true, false);
    sqlite3_busy_timeout(db->handle(), 2000);
    readSchema(*db);
    const auto version = db->queryInt("PRAGMA user_version");
    if (version != stationLogSchemaVersion()) {
        throw SqliteError(SQLITE_ERROR, "schema version " + std::to_string(version) +
                                            " (this program reads " +
                                            std::to_string(stationLogSchemaVersion()) +
                                            "; start brenlow once to bring it up to date)");
    }
    return std::unique_ptr<StationLog>(new StationLog(std::move(db)));
}

void StationLog::write(const LogBatch& batch) {
    if (batch.empty()) {
        return;
    }
    Statements& s = *statements_;
    SqliteTransaction t(db_);
    for (const ReceptionRow& r : batch.receptions) {
        s.reception.bind(1, logTimeText(r.time))
            .bind(2, int64_t{r.mmsi})
            .bind(3, r.name)
            .bind(4, int64_t{r.type})
            .bind(5, int64_t{r.repeat})
            .bind(6, r.channel)
            .bind(7, r.lat)
            .bind(8, r.lon)
            .bind(9, r.locator)
            .bind(10, int64_t{r.km})
            .bind(11, r.bearing)
            .bind(12, r.mark)
            .bind(13, int64_t{r.spotted ? 1 : 0})
            .run();
    }
    for (const SpotRow& r : batch.spots) {
        s.spot.bind(1, logTimeText(r.time)).bind(2, r.datagram).bind(3, int64_t{r.sent}).run();
    }
    for (const NameRow& r : batch.names) {
        s.name.bind(1, int64_t{r.mmsi}).bind(2, r.name).bind(3, logTimeText(r.heard)).run();
    }
    for (const RangeHour& h : batch.range) {
        const std::string hour = logHourText(h.hour);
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
    t.commit();
}

int64_t StationLog::removeOlderThan(std::string_view cutoff, int rows) {
    for (const RetainedTable& table : kRetained) {
        SqliteTransaction t(db_);
        SqliteStatement s(db_, table.sql);
        s.bind(1, cutoff).bind(2, int64_t{rows}).run();
        const int64_t removed = db_.changes();
        t.commit();
        if (removed > 0) {
            return removed;
        }
    }
    return 0;
}

void StationLog::forEachName(std::size_t limit,
                             const std::function<void(int32_t, std::string_view)>& f) {
    SqliteStatement s(db_, "SELECT mmsi, name FROM names ORDER BY last_heard DESC LIMIT ?");
    s.bind(1, static_cast<int64_t>(limit));
    while (s.step()) {
        f(static_cast<int32_t>(s.columnInt(0)), s.columnText(1));
    }
}

void StationLog::forEachReception(std::string_view from, std::string_view until,
                                  const std::function<void(const LoggedReception&)>& f) {
    const std::string sql = std::string("SELECT ") + kReceptionColumns + " FROM receptions WHERE " +
                            periodSql("time") + " ORDER BY id";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, from).bind(2, until);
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
    const std::string sql = std::string("SELECT ") + kReceptionColumns +
                            " FROM receptions WHERE +time >= ?1 ORDER BY id DESC LIMIT ?2";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, from).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedReception> rows;
    while (s.step()) {
        rows.push_back(readReception(s));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::optional<LoggedReception> StationLog::farthest(std::string_view from, bool directOnly) {
    // Confirmed only; of equals the newest, as the window's records take them.
    // Without a start the time index must not be used: the distance index answers at once.
    const std::string sql = std::string("SELECT ") + kReceptionColumns +
                            " FROM receptions WHERE mark <> '(*)' AND " +
                            (from.empty() ? "?1 = ''" : "time >= ?1") +
                            " AND (?2 = 0 OR repeat = 0) ORDER BY km DESC, id DESC LIMIT 1";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, from).bind(2, int64_t{directOnly});
    if (!s.step()) {
        return std::nullopt;
    }
    return readReception(s);
}

std::vector<LoggedSpot> StationLog::newestSpots(std::string_view from, std::size_t limit) {
    SqliteStatement s(db_,
                      "SELECT time, datagram, sent FROM spots WHERE +time >= ?1 ORDER BY id DESC "
                      "LIMIT ?2");
    s.bind(1, from).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedSpot> rows;
    while (s.step()) {
        rows.push_back(
            {std::string(s.columnText(0)), std::string(s.columnText(1)), s.columnInt(2) != 0});
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
}

std::vector<LoggedRangeCell> StationLog::rangeHours(std::string_view fromHour, std::size_t limit) {
    SqliteStatement s(db_,
                      "SELECT hour, sector, km, mmsi, lat, lon, count FROM range_hourly WHERE "
                      "hour >= ?1 ORDER BY hour LIMIT ?2");
    s.bind(1, fromHour).bind(2, static_cast<int64_t>(limit));
    std::vector<LoggedRangeCell> rows;
    while (s.step()) {
        const int64_t sector = s.columnInt(1);
        if (sector < 0 || sector >= kRangeSectors) {
            continue;
        }
        LoggedRangeCell& row = rows.emplace_back();
        row.hour = s.columnText(0);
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
    const std::string sql =
        "SELECT time, datagram, sent FROM spots WHERE " + periodSql("time") + " ORDER BY id";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, from).bind(2, until);
    while (s.step()) {
        f({std::string(s.columnText(0)), std::string(s.columnText(1)), s.columnInt(2) != 0});
    }
}

std::array<RangeSector, kRangeSectors> StationLog::range(std::string_view from,
                                                         std::string_view until) {
    // An hour's row covers the whole hour: the one `from` falls in counts.
    const std::string fromHour =
        from.size() >= 13 ? std::string(from.substr(0, 13)) + ":00:00" : std::string(from);
    // SQLite takes the other columns from the row that holds the maximum.
    const std::string sql =
        "SELECT sector, max(km), lat, lon, mmsi, sum(count) FROM range_hourly WHERE " +
        periodSql("hour") + " GROUP BY sector";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, std::string_view(fromHour)).bind(2, until);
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
    std::vector<DayBest> days;
    // Newest day first; within a day the farthest first, the earlier of equals first.
    const std::string sql = std::string("SELECT ") + kReceptionColumns +
                            " FROM receptions WHERE mark <> '(*)' AND " + periodSql("time") +
                            " ORDER BY substr(time, 1, 10) DESC, km DESC, time, id";
    SqliteStatement s(db_, sql.c_str());
    s.bind(1, from).bind(2, until);
    while (s.step()) {
        LoggedReception r = readReception(s);
        const std::string date = r.time.substr(0, 10);
        if (days.empty() || days.back().date != date) {
            days.push_back({date, std::nullopt, std::nullopt});
        }
        DayBest& day = days.back();
        if (!day.confirmed) {
            day.confirmed = r;
        }
        if (!day.direct && r.direct()) {
            day.direct = std::move(r);
        }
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

int64_t StationLog::receptionCount() {
    return db_.queryInt("SELECT count(*) FROM receptions");
}

std::optional<LocalTime> StationLog::newestTime() {
    SqliteStatement s(db_,
                      "SELECT max(t) FROM (SELECT max(time) AS t FROM receptions"
                      " UNION ALL SELECT max(hour) FROM range_hourly)");
    if (!s.step() || s.columnIsNull(0)) {
        return std::nullopt;
    }
    return parseLogTime(s.columnText(0));
}

}  // namespace brenlow
