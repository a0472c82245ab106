#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dx/worked_squares.h"
#include "platform/clock.h"
#include "station_log/log_batch.h"
#include "station_log/log_history.h"
#include "station_log/sqlite_db.h"

namespace brenlow {

// The file name of the station log in the data folder.
inline constexpr std::string_view kStationLogFileName = "brenlow.sqlite";

// The schema version this program writes; older files are migrated forward on opening.
int stationLogSchemaVersion();
// Brings the file's schema from its version up to `target` (at most the current one), one
// step per transaction. Throws SqliteError; a file from a newer program throws too.
void migrateStationLog(SqliteDb& db, int target);

// The channel as the log keeps and shows it: A, B, 1 or 2, anything else empty.
std::string_view loggedChannel(std::string_view channel);

// A reception as the log holds it.
struct LoggedReception {
    std::string time;
    int64_t mmsi = 0;
    std::string name;
    int type = 0;
    int repeat = 0;
    std::string channel;
    double lat = 0;
    double lon = 0;
    std::string locator;
    int64_t km = 0;
    double bearing = 0;
    std::string mark;
    bool spotted = false;

    // The ship was heard before this reception (the window's records count only these).
    bool confirmed() const { return mark != "(*)"; }
    // Confirmed and straight from the ship, not relayed.
    bool direct() const { return confirmed() && repeat == 0; }
    // It counts in its grid square's tally.
    bool worked() const { return markCountsForSquares(mark); }
};

// A grid square with a DX, all time.
struct LoggedSquare {
    std::string square;     // "JO22"
    std::string firstTime;  // its first reception that counts
    int64_t count = 0;      // receptions that count
    int64_t bestKm = 0;
    int64_t bestMmsi = 0;  // of the farthest, the first heard of equals
};

// The distinct fields ("JO") and squares ("JO22") with a DX, of a day or of all time.
struct SquareTally {
    std::chrono::local_days day{};  // the epoch for all time
    int64_t fields = 0;
    int64_t squares = 0;
    int64_t newSquares = 0;  // worked for the first time that day
    int64_t receptions = 0;
};

struct LoggedSpot {
    std::string time;
    std::string datagram;
    bool sent = false;
};

// The farthest position of one 10-degree sector over a period; km -1 when none.
struct RangeSector {
    int km = -1;
    double lat = 0;
    double lon = 0;
    int64_t mmsi = 0;
    int64_t count = 0;
};

// The range of one sector in one hour as the log keeps it.
struct LoggedRangeCell {
    std::chrono::local_time<std::chrono::hours> hour{};
    int sector = 0;
    RangeCell cell;
};

struct DayBest {
    std::string date;
    std::optional<LoggedReception> confirmed;
    std::optional<LoggedReception> direct;
};

// The station log: one SQLite file in WAL mode. Not thread-safe: one user at a time.
// Periods are log time texts (or dates, for their first second), `from` included and `until`
// excluded; an empty one is open. Times are kept as whole seconds of local time.
class StationLog {
  public:
    // Opens for writing, creating the file when missing and migrating its schema. A file that
    // is no database or is damaged is renamed "<path>.corrupt-YYYYMMDD-HHMMSS" (`now`), with
    // "-2", "-3"... when that name is taken, and a new one begun; the new name is then in
    // `movedAside`. Throws SqliteError.
    static std::unique_ptr<StationLog> openForWriting(const std::string& path, LocalTime now,
                                                      std::string* movedAside = nullptr);
    // Opens an existing file for reading only; never creates or changes it. A file beside which
    // nothing may be written (no reader's lock file) is read as it stands, which is sound only
    // while no program writes it.
    static std::unique_ptr<StationLog> openReadOnly(const std::string& path);

    ~StationLog();
    StationLog(const StationLog&) = delete;
    StationLog& operator=(const StationLog&) = delete;

    SqliteDb& db() { return db_; }

    // Writes the batch in one transaction; throws SqliteError (nothing of it is then kept).
    void write(const LogBatch& batch);
    // Removes up to `rows` rows older than `cutoff` (a log time) from one table, in one
    // transaction. Returns how many went; 0 when nothing is left to remove.
    int64_t removeOlderThan(std::string_view cutoff, int rows);
    // The names most recently heard, newest first, at most `limit`.
    void forEachName(std::size_t limit, const std::function<void(int32_t, std::string_view)>& f);

    // Receptions and spots come in the order they were written, which is the order they were
    // heard even where a clock was set back.
    void forEachReception(std::string_view from, std::string_view until,
                          const std::function<void(const LoggedReception&)>& f);
    std::vector<LoggedReception> receptions(std::string_view from, std::string_view until);
    // The newest `limit` receptions (or spots) from `from` on, oldest first: a start-up reads
    // what it shows, never the whole period, however full the log.
    std::vector<LoggedReception> newestReceptions(std::string_view from, std::size_t limit);
    std::vector<LoggedSpot> newestSpots(std::string_view from, std::size_t limit);
    // The farthest confirmed reception (straight from the ship with `directOnly`) from `from`
    // on, the newest of equals; from the days' records when `from` is open or a day's start, so
    // it costs the same in any log.
    std::optional<LoggedReception> farthest(std::string_view from, bool directOnly);
    // Every hour's range from the hour `fromHour` on, at most `limit` cells, oldest first.
    std::vector<LoggedRangeCell> rangeHours(std::string_view fromHour, std::size_t limit);
    void forEachSpot(std::string_view from, std::string_view until,
                     const std::function<void(const LoggedSpot&)>& f);
    // Sector 0 holds bearings from 0 up to 10 degrees, and so on.
    std::array<RangeSector, kRangeSectors> range(std::string_view from, std::string_view until);
    // The best confirmed and best direct DX of each day with any, newest first, from the days'
    // records: the period is taken as the days `from` and `until` fall in (`until`'s day out).
    std::vector<DayBest> bestPerDay(std::string_view from, std::string_view until);
    // The counts of each day, newest first; dates "YYYY-MM-DD".
    std::vector<DayCounts> dailyStats(std::string_view fromDate, std::string_view untilDate);
    // The hours kept from `from`'s hour up to `until` (excluded), oldest first; hours with
    // nothing heard have no row.
    std::vector<HistoryHour> history(LocalTime from, LocalTime until);
    // The grid squares worked, by square.
    std::vector<LoggedSquare> squares();
    SquareTally squareTally();
    // The tally of each day with any from `fromDate` on, up to `untilDate` (excluded), newest
    // first; dates "YYYY-MM-DD", either may be open (""). Throws SqliteError on a text that
    // is no date.
    std::vector<SquareTally> squareDays(std::string_view fromDate, std::string_view untilDate);
    // The openings that started within the period, newest first, at most `limit`; `end` is
    // empty while one is open.
    std::vector<OpeningRow> openings(std::string_view from, std::string_view until,
                                     std::size_t limit);
    int64_t receptionCount();
    // The newest time of a reception or an hour kept; nothing in an empty log.
    std::optional<LocalTime> newestTime();

  private:
    explicit StationLog(std::unique_ptr<SqliteDb> db);
    // The id of the ship (MMSI and name) in the file, added or brought up to `day`.
    int64_t shipId(int32_t mmsi, const std::string& name, int64_t day);
    void writeTransaction(const LogBatch& batch);
    struct Statements;

    std::unique_ptr<SqliteDb> owned_;
    SqliteDb& db_;
    std::unique_ptr<Statements> statements_;
    struct ShipCache;
    std::unique_ptr<ShipCache> ships_;
};

// Tells which receptions read from the log were the first of their grid square: each
// square's first time is read once, then the receptions are asked in the order heard.
class FirstOfSquares {
  public:
    explicit FirstOfSquares(StationLog& log);
    bool take(const LoggedReception& r);

  private:
    std::unordered_map<std::string, std::string> firstTime_;  // a square goes once taken
};

}  // namespace brenlow
