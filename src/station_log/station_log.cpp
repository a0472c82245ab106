/*
 * Opens the station log for writing or reading, adds batches of receptions and counts to it and
 * prunes old rows. A log opened for writing goes through a schema read, WAL mode and migration
 * before its statements are prepared; one opened for reading has neither statements nor ship
 * cache, so write must not be called on it. A batch goes in as one transaction, in which shipId
 * turns MMSI and name into a row id through the cache. That cache must agree with the file, so it
 * is emptied after a failed write and after ships are pruned.
 */
#include "station_log/station_log.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <unordered_map>

#include "dx/worked_squares.h"
#include "geo/locator.h"
#include "station_log/log_rows.h"
#include "station_log/log_time.h"

namespace brenlow {

using namespace log_rows;

namespace {

// Old rows go table by table, by the time that dates them: ?1 is the cutoff in seconds, ?2 the
// most rows to remove.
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
// Index of the DELETE FROM ships statement in kRetained, counted from 0; removeOlderThan empties
// the ship cache after it, so this must follow when the list is changed.
constexpr std::size_t kShipsRetained = 4;
// A ship's last day is brought up only when a reception is this many days past it: one write
// a month for a ship heard every day, instead of one a day.
constexpr int64_t kShipDaysBehind = 31;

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
    // Looks at the name itself and not at what a link points to, so a dangling link counts as
    // taken too; the journal names are tried as moveAside will use them.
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
    // The -shm file is just an index into the WAL that SQLite builds anew, so it is deleted
    // instead of kept.
    std::filesystem::remove(path + "-shm", ignored);
}

std::unique_ptr<SqliteDb> openWritable(const std::string& path) {
    auto db = std::make_unique<SqliteDb>(path, false, true);
    // Waits up to 2000 ms for another connection's lock instead of failing at once; set before
    // readSchema, the first call that may meet such a lock.
    sqlite3_busy_timeout(db->handle(), 2000);
    readSchema(*db);
    return db;
}

std::unique_ptr<SqliteDb> openReadable(const std::string& path, bool immutable) {
    auto db = std::make_unique<SqliteDb>(path, true, false, immutable);
    sqlite3_busy_timeout(db->handle(), 2000);
    // SQLite opens lazily, so trouble with the lock file shows up at this first read, still inside
    // the try of openReadOnly, which can then fall back.
    readSchema(*db);
    return db;
}

// A reader of a log in WAL mode needs its lock file beside it, or to make one.
bool wantsWriteAccess(const SqliteError& e) {
    // The primary codes are compared, so extended variants match as well. A missing file also
    // gives SQLITE_CANTOPEN; openReadOnly then tries once more, and the second error is the one
    // thrown.
    return e.primaryCode() == SQLITE_READONLY || e.primaryCode() == SQLITE_CANTOPEN;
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
        // The ON CONFLICT clause of dayRecord repeats this rule in SQL, with kind % 2 = 0 for the
        // first kinds; change both together. Take 120 km at time 500 as id 7, then 120 km at time
        // 400 as id 8 after a clock was set back: the second takes the first kinds by its time and
        // the last kinds by its id.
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
    // channelCode counts from 1 and gives 0 for a channel the log does not keep. writeTransaction
    // stores the same code, so renumbering would change what rows already written mean.
    const int64_t code = channelCode(channel);
    return code == 0 ? std::string_view() : kChannels[code - 1];
}

// Statements prepared once and reused for each batch, so the tables must already have their
// current shape. The upserts of hours and squares add to the counts of an existing row and keep
// the larger distance along with its ship; at equal distance the ship already stored stays. In a
// DO UPDATE the right-hand sides read the row as it was, so km may be raised in the same SET that
// compares against it.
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
        // May be behind the file's last_day, since the upsert keeps the later of the two days
        // while the cache takes the day just given; shipDay's own condition stops such an entry
        // from moving the file's day back.
        int64_t lastDay = 0;
    };
    static constexpr std::size_t kMaxShips = 1 << 16;
    std::unordered_map<int32_t, Ship> ships;
};

// db_ refers to what owned_ holds, so owned_ must stay declared before it; the statements are
// declared later still and thus finalized before the connection closes.
StationLog::StationLog(std::unique_ptr<SqliteDb> db) : owned_(std::move(db)), db_(*owned_) {}

StationLog::~StationLog() = default;

std::unique_ptr<StationLog> StationLog::openForWriting(const std::string& path, LocalTime now,
                                                       std::string* movedAside) {
    std::unique_ptr<SqliteDb> db;
    try {
        db = openWritable(path);
    } catch (const SqliteError& e) {
        // Only a damaged file or one that is no database is moved aside; a locked one may hold a
        // good log, so its error goes to the caller.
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
    // WAL cannot be switched on inside a transaction, so this comes before the migration.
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

// Takes the row id from the cache when the name matches the one cached for the MMSI, else from an
// upsert that returns the id whether the row was added or found. An MMSI has one cache entry, so a
// ship alternating between two names goes to the file at each change.
int64_t StationLog::shipId(int32_t mmsi, const std::string& name, int64_t day) {
    auto& ships = ships_->ships;
    if (const auto it = ships.find(mmsi); it != ships.end() && it->second.name == name) {
        ShipCache::Ship& ship = it->second;
        // With lastDay 100, a reception on day 131 writes nothing (100 < 100 fails) and one on day
        // 132 does (100 < 101). The pruning of ships relies on this gap: its SQL allows 32 days,
        // so raise that figure along with kShipDaysBehind.
        if (ship.lastDay < day - kShipDaysBehind) {
            statements_->shipDay.bind(1, ship.id).bind(2, day).run();
            ship.lastDay = day;
        }
        return ship.id;
    }
    SqliteStatement& s = statements_->ship;
    s.bind(1, int64_t{mmsi}).bind(2, name).bind(3, day);
    // RETURNING gives its row after the change is made, so one step is enough; the reset ends the
    // statement, which would otherwise still be running at the commit.
    const int64_t id = s.step() ? s.columnInt(0) : 0;
    s.reset();
    if (ships.size() >= ShipCache::kMaxShips) {
        ships.clear();
    }
    ships[mmsi] = {name, id, day};
    return id;
}

void StationLog::write(const LogBatch& batch) {
    // Even without rows a transaction would take the write lock through BEGIN IMMEDIATE.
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
    // The best of each day and kind in this batch, gathered first so that day_records gets at most
    // one write for each instead of one per reception.
    std::vector<DayRecord> records;
    for (const ReceptionRow& r : batch.receptions) {
        const int64_t time = logSeconds(r.time);
        // Whole days since the epoch in local time, as day_records, square_days and last_day hold
        // them: second 172805 falls on day 2.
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
        // A mark with a code is stored as an integer, others as their text, so a reader of the
        // column has to handle both.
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
        // A reception with this mark is not confirmed and sets no day record; its row and square
        // tally are already written by now.
        if (mark == kFirstHeardMark) {
            continue;
        }
        const int64_t id = sqlite3_last_insert_rowid(db_.handle());
        for (const int64_t kind : {kFirstConfirmed, kLastConfirmed, kFirstDirect, kLastDirect}) {
            // A relayed reception (repeat above 0) competes for the two confirmed kinds, a direct
            // one for all four; the test needs both confirmed kinds numbered below kFirstDirect.
            if (kind < kFirstDirect || r.repeat == 0) {
                keepRecord(records, {day, kind, id, r.km, time});
            }
        }
    }
    // The upsert compares again with the row in the file, so a better record from an earlier batch
    // stays.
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
    // The counts are added to the row of that date, so a batch must carry what is new since the
    // last one and not totals: 40 datagrams in the file and 5 here make 45. The hours below work
    // the same way.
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
        // Fills and runs either statement, since both number their parameters alike. openingEnd
        // has no ?5, but its highest is ?6, so SQLite accepts the fifth value and ignores it.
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
        // changes() tells of the latest statement, so it must be asked right after the update; 0
        // means no row had this start and sector.
        if (o.end && db_.changes() == 0) {
            bindRow(s.openingStart);
        }
    }
    t.commit();
}

int64_t StationLog::removeOlderThan(std::string_view cutoff, int rows) {
    const int64_t seconds = fromSeconds(cutoff);
    // Returns after the first statement that changes rows, so the caller repeats until 0. With
    // 2500 old receptions and rows at 1000, three calls return 1000, 1000 and 500, and the fourth
    // moves on to spots. The order matters: old receptions are gone before the ships they refer to
    // are looked at.
    for (std::size_t i = 0; i < std::size(kRetained); ++i) {
        SqliteTransaction t(db_);
        SqliteStatement s(db_, kRetained[i]);
        s.bind(1, seconds).bind(2, int64_t{rows}).run();
        // Cleared names count too, as the fourth statement is an UPDATE.
        const int64_t removed = db_.changes();
        t.commit();
        if (removed > 0) {
            // A cached id of a deleted ship would give new receptions a ship that has no row; with
            // the cache empty, shipId adds the ship again.
            if (i == kShipsRetained && ships_) {
                ships_->ships.clear();
            }
            return removed;
        }
    }
    return 0;
}

}  // namespace brenlow
