#include "station_log/station_log.h"

#include "station_log/log_rows.h"
#include "station_log/sqlite_db.h"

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

}  // namespace

using log_rows::newerProgramText;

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

}  // namespace brenlow
