/*
 * Gathers what a receiving station hears into counts, range cells and rows in memory and moves
 * them in batches to a log file, retrying writes that fail. Event calls fill pending_ and range_
 * under mutex_; the writer thread, or flush(), swaps them into writing_ and writes that under
 * dbMutex_, so an event need not wait for the disk. Where both mutexes are needed, dbMutex_ is
 * taken first. An error that may pass keeps the batch for another try, while a lasting one ends in
 * goOff(), after which events are ignored. open() comes before all else, and close() joins the
 * writer before its last flush.
 */
#include "station_log/station_log_recorder.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "geo/bearing_cache.h"
#include "station_log/log_time.h"

namespace brenlow {
namespace {

constexpr auto kWriteEvery = std::chrono::seconds(1);
constexpr auto kRangeEvery = std::chrono::minutes(1);
constexpr auto kRetentionEvery = std::chrono::hours(1);
constexpr int kRetentionBatchRows = 1000;
// A failed write is tried again after a second, then after pauses that double up to this.
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLongestRetry = std::chrono::seconds(32);
// Storage a burst left behind in the batches beyond this many rows is given back.
constexpr std::size_t kKeptCapacityRows = 1 << 16;

// Counts the row kinds that are bounded by maxPendingRows. Days, hours, openings and range cells
// are left out, as they may wait without counting.
std::size_t rowsOf(const LogBatch& b) {
    return b.receptions.size() + b.spots.size() + b.names.size();
}

template <typename Rows>
void clearAndTrim(Rows& rows) {
    if (rows.capacity() > kKeptCapacityRows) {
        // clear() would keep the capacity; swapping with an empty temporary frees the storage when
        // that temporary dies.
        Rows().swap(rows);
    } else {
        rows.clear();
    }
}

std::string_view withoutLeadingBlank(std::string_view mark) {
    return !mark.empty() && mark.front() == ' ' ? mark.substr(1) : mark;
}

// The entry of `key` among rows that nearly always come in time order: the last one, one
// further back (a clock set back), or a new one.
template <class Rows, class Key, class KeyOf>
auto& entryOf(Rows& rows, Key key, KeyOf keyOf) {
    // The usual case costs one comparison; only a key that differs from the last entry's leads to
    // the linear search.
    if (!rows.empty() && keyOf(rows.back()) == key) {
        return rows.back();
    }
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](auto& row) { return keyOf(row) == key; });
    if (it != rows.end()) {
        return *it;
    }
    // Growing the vector may move its entries, so a reference from an earlier call on the same
    // rows must not be used after this one.
    auto& fresh = rows.emplace_back();
    // keyOf returns a reference into the row, which lets the same function read a key and set it
    // here.
    keyOf(fresh) = key;
    return fresh;
}

}  // namespace

std::chrono::steady_clock::duration nextRetryPause(
    std::optional<std::chrono::steady_clock::duration> previous) {
    if (!previous) {
        return kFirstRetry;
    }
    // Successive failures give pauses of 1, 2, 4, 8, 16, 32 and again 32 seconds.
    return std::min<std::chrono::steady_clock::duration>(*previous * 2, kLongestRetry);
}

bool retentionClockPlausible(LocalTime newestHeard, std::optional<LocalTime> newestLogged,
                             std::chrono::steady_clock::duration runSinceLogged) {
    if (!newestLogged) {
        return true;  // an empty log has nothing to lose
    }
    // With a newest logged time of Monday 12:00 and three hours run since, times up to Tuesday
    // 15:00 are accepted. The run time comes from the steady clock, so setting the wall clock does
    // not stretch the allowance.
    const auto allowed = std::chrono::duration_cast<std::chrono::milliseconds>(
        runSinceLogged + std::chrono::days(1));
    return newestHeard <= *newestLogged + allowed;
}

StationLogRecorder::StationLogRecorder(const Clock& clock, StationLogSettings settings)
    : clock_(clock), settings_(std::move(settings)) {}

StationLogRecorder::~StationLogRecorder() {
    // The writer thread uses the members, and destroying a std::thread that is still joinable ends
    // the program, so it is joined here. After an explicit close() this second call finds nothing
    // left to do.
    close();
}

std::string StationLogRecorder::fileName() const {
    const auto slash = settings_.path.rfind('/');
    // "/x/brenlow.sqlite" gives "brenlow.sqlite"; a path without a slash is returned whole.
    return slash == std::string::npos ? settings_.path : settings_.path.substr(slash + 1);
}

bool StationLogRecorder::open(NameCache* names) {
    std::string movedAside;
    try {
        std::lock_guard db(dbMutex_);
        static const SystemClock systemClock;
        const Clock& wallClock =
            settings_.wallClock != nullptr ? *settings_.wallClock : systemClock;
        log_ = StationLog::openForWriting(settings_.path, wallClock.now(), &movedAside);
        if (names != nullptr) {
            // The names heard last come in last, so they stay longest.
            std::vector<std::pair<int32_t, std::string>> known;
            log_->forEachName(
                NameCache::kDefaultCapacity,
                [&known](int32_t mmsi, std::string_view n) { known.emplace_back(mmsi, n); });
            const LocalTime now = clock_.now();
            // forEachName hands over the names heard last first, hence the walk from the back. All
            // of them enter the cache with the same time, so only this order tells them apart.
            for (auto it = known.rbegin(); it != known.rend(); ++it) {
                names->heard(it->first, it->second, now);
            }
        }
        // Counting a long log takes a while: the writer does it, off the road's thread.
        if (!settings_.threaded) {
            loggedDx_ = log_->receptionCount();
        }
        // Set from the start, so that the writer's first successful round already begins removing
        // old rows. Without a thread nothing is ever removed, since only writerLoop() calls
        // removeOldRows().
        retentionDue_ = settings_.threaded && settings_.retentionDays > 0;
    } catch (const std::exception& e) {
        log_.reset();
        goOff("cannot open " + fileName() + ": " + e.what(),
              "cannot open " + settings_.path + ": " + e.what());
        return false;
    }
    // Must be set before the writer starts: its loop ends after a round that finds the recorder
    // off.
    on_ = true;
    if (!movedAside.empty() && settings_.report) {
        settings_.report("station log " + settings_.path + " was damaged: moved aside as " +
                         movedAside + ", a new log begun");
    }
    if (settings_.threaded) {
        writer_ = std::thread([this] { writerLoop(); });
    }
    return true;
}

std::vector<LoggedRangeCell> StationLogRecorder::recentRange(LocalTime from) {
    std::lock_guard db(dbMutex_);
    if (!log_) {
        return {};
    }
    try {
        // The range is kept by whole hours, so a start of 14:37 asks from 14:00 and includes that
        // hour in full.
        const auto hour = std::chrono::floor<std::chrono::hours>(from);
        // Sized for 31 days of 24 hours, which is 744 cells for each sector.
        return log_->rangeHours(logHourText(hour), std::size_t{kRangeSectors} * 24 * 31);
    } catch (const std::exception&) {
        // The usual range then builds up from what is heard.
        return {};
    }
}

std::vector<std::string> StationLogRecorder::workedSquares() {
    std::lock_guard db(dbMutex_);
    if (!log_) {
        return {};
    }
    try {
        std::vector<std::string> squares;
        for (LoggedSquare& s : log_->squares()) {
            squares.push_back(std::move(s.square));
        }
        return squares;
    } catch (const std::exception&) {
        // Squares then count as new once more, as in a new log.
        return {};
    }
}

void StationLogRecorder::goOff(const std::string& reason, const std::string& detail) {
    // Cleared first, so that later events return before they take the mutex.
    on_ = false;
    bool tell = false;
    {
        std::lock_guard lock(mutex_);
        // The first reason stays; a later call cannot replace it.
        if (offReason_.empty()) {
            offReason_ = reason;
            failure_ = detail;
        }
        tell = !reported_;
        reported_ = true;
        pending_.clear();
        range_.clear();
        heldRows_ = 0;
    }
    // Called after mutex_ is released, so report may ask for stateText() or failure(). When a
    // write failed, dbMutex_ is still held by this thread, so report must not call flush(),
    // close() or nextWriteTry().
    if (tell && settings_.report) {
        settings_.report("station log off: " + detail + "; monitoring goes on without it");
    }
}

std::string StationLogRecorder::failure() const {
    std::lock_guard lock(mutex_);
    // A lasting failure goes before a delay; with neither, the result is empty.
    return failure_.empty() ? delayDetail_ : failure_;
}

uint64_t StationLogRecorder::droppedRows() const {
    return droppedTotal_.load(std::memory_order_relaxed);
}

std::string StationLogRecorder::stateText() const {
    std::lock_guard lock(mutex_);
    if (on()) {
        std::string text = "log: " + fileName() + ", " + std::to_string(loggedDx_.load()) + " DX";
        if (!delayReason_.empty()) {
            text += ", writing delayed: ";
            text += delayReason_;
        }
        return text;
    }
    // No reason is stored by close(), so a recorder that was closed normally, or not opened yet,
    // reads "log off: closed".
    return "log off: " + (offReason_.empty() ? std::string("closed") : offReason_);
}

// ---- The road: memory only -------------------------------------------------------------

void StationLogRecorder::datagram(const DatagramHeard& heard) {
    if (!on()) {
        return;
    }
    // Worked out before the lock, to hold mutex_ only for the counting.
    const DatagramKind kind = heard.kind();
    std::lock_guard lock(mutex_);
    const Counts counts = countsOf(heard.time);
    ++counts.day.datagrams;
    HistoryHour& hour = counts.hour;
    ++hour.datagrams;
    ++(kind.channel == 'A'   ? hour.channelA
       : kind.channel == 'B' ? hour.channelB
                             : hour.channelOther);
    // A negative type has no place in the per-type counts, but the datagram still counts in the
    // day, the hour and its channel.
    if (kind.type >= 0) {
        ++hour.types[kind.type];
    }
}

StationLogRecorder::Counts StationLogRecorder::countsOf(LocalTime t) {
    // A time of 14:37 finds the entry of its day and that of the hour 14:00, making either if
    // absent. The two references point into different vectors, so adding an hour cannot invalidate
    // the day. They hold only until the next call or the release of mutex_.
    return {entryOf(
                pending_.days, std::chrono::floor<std::chrono::days>(t),
                [](DayCounts & d) -> auto& { return d.day; }),
            entryOf(
                pending_.hours, std::chrono::floor<std::chrono::hours>(t),
                [](HistoryHour & h) -> auto& { return h.hour; })};
}

RangeCell& StationLogRecorder::cellOf(LocalTime t, int sector) {
    // range_ lies apart from pending_ because it is written once a minute, not every round. The
    // sector is used as an index unchecked, so the caller must pass a valid one.
    RangeHour& hour = entryOf(
        range_, std::chrono::floor<std::chrono::hours>(t),
        [](RangeHour & h) -> auto& { return h.hour; });
    return hour.cells[static_cast<std::size_t>(sector)];
}

bool StationLogRecorder::roomForRow() {
    // With a bound of 100000, 60000 rows held from a failed write leave room for 40000 new ones. A
    // batch on its first try is not counted until it fails.
    if (rowsOf(pending_) + heldRows_ < settings_.maxPendingRows) {
        return true;
    }
    ++droppedNow_;
    droppedTotal_.fetch_add(1, std::memory_order_relaxed);
    return false;
}

void StationLogRecorder::reception(const ReceptionEvent& e) {
    // Events without a position or a measured distance leave no trace here, not even in the
    // counts.
    if (!on() || !e.position() || !e.measured) {
        return;
    }
    const Reception& r = e.reception();
    const LocalTime now = e.time;
    const bool dx = e.dx() && !e.dxLine.empty();
    std::lock_guard lock(mutex_);
    const Counts counts = countsOf(now);
    // Only moves forward, so a clock set back does not lower the time that retention counts back
    // from.
    if (now > latest_) {
        latest_ = now;
    }
    ++counts.day.positions;
    ++counts.hour.positions;
    counts.day.farthestKm = std::max<int32_t>(counts.day.farthestKm, r.distanceKm);
    // Distance and ship are replaced together, so the hour's farthest distance stays with the ship
    // that reached it.
    if (RangeCell::widens(r.distanceKm, counts.hour.farthestKm)) {
        counts.hour.farthestKm = r.distanceKm;
        counts.hour.farthestMmsi = r.mmsi;
    }
    // Done before the DX check below, so that receptions that get no row of their own still widen
    // the range.
    cellOf(now, e.sector).add(r.distanceKm, r.mmsi, r.latitude, r.longitude);
    if (!dx) {
        return;
    }
    // Counted before asking for room: when rows are dropped, the day's and hour's DX counts still
    // include them.
    ++counts.day.dx;
    ++counts.hour.dx;
    if (!roomForRow()) {
        return;
    }
    ReceptionRow& row = pending_.receptions.emplace_back();
    row.time = now;
    row.mmsi = r.mmsi;
    row.name = e.name;
    row.type = r.messageCode;
    row.repeat = r.repeatIndicator;
    row.channel = r.channel;
    row.lat = r.latitude;
    row.lon = r.longitude;
    row.locator = r.shipLocator;
    row.km = r.distanceKm;
    row.bearing = bearingTenths(e.bearing);
    row.mark = withoutLeadingBlank(e.decision.mark());
    row.spotted = e.spot != nullptr;
    row.worked = !e.square().empty();
    // Counts rows accepted into memory, so the number in stateText() can run ahead of what the
    // file holds.
    loggedDx_.fetch_add(1, std::memory_order_relaxed);
}

void StationLogRecorder::spot(const SpotOutcome& spot) {
    if (!on()) {
        return;
    }
    const LocalTime now = clock_.now();
    std::lock_guard lock(mutex_);
    const Counts counts = countsOf(now);
    ++counts.day.spots;
    // Day and hour count the spot even if its row finds no room below.
    ++(spot.sent ? counts.hour.spotsSent : counts.hour.spotsFailed);
    if (roomForRow()) {
        pending_.spots.push_back({now, spot.datagram, spot.sent});
    }
}

void StationLogRecorder::opening(const OpeningEvent& e) {
    if (!on()) {
        return;
    }
    OpeningRow row;
    row.start = e.since;
    // Only an event that does not start an opening carries an end; for a starting one, end stays
    // as the row's default.
    if (!e.started) {
        row.end = e.time;
    }
    row.sector = e.sector;
    row.peakKm = e.km;
    row.usualKm = e.usualKm;
    row.ships = e.ships;
    // Rare enough never to count against the rows that may wait.
    std::lock_guard lock(mutex_);
    pending_.openings.push_back(row);
}

void StationLogRecorder::keepName(int32_t mmsi, std::string_view name, LocalTime heard) {
    if (!on() || name.empty()) {
        return;
    }
    std::lock_guard lock(mutex_);
    if (roomForRow()) {
        pending_.names.push_back({mmsi, std::string(name), heard});
    }
}

// ---- Writing ---------------------------------------------------------------------------

bool StationLogRecorder::writePending(bool withRange) {
    // A held batch must go out first, since writing_ has to be empty for the swap below. If it
    // fails again, pending_ stays where it is and keeps collecting.
    if (!log_ || (held_ && !writeHeld())) {
        return false;
    }
    {
        std::lock_guard lock(mutex_);
        // Swapping takes the same short time for any number of rows, so the event thread is hardly
        // held up. It also hands the emptied storage back to pending_ for reuse.
        std::swap(writing_, pending_);
        pending_.clear();
        // The range's storage goes back for the next minute.
        if (withRange) {
            std::swap(writing_.range, range_);
        }
    }
    // Set before the try, so that a failure finds the batch already marked as held; writeHeld()
    // clears it on success.
    held_ = true;
    return writeHeld();
}

bool StationLogRecorder::writeHeld() {
    try {
        log_->write(writing_);
    } catch (const std::exception& e) {
        writeFailed(e);
        return false;
    }
    held_ = false;
    clearAndTrim(writing_.receptions);
    clearAndTrim(writing_.spots);
    clearAndTrim(writing_.names);
    writing_.range.clear();
    writing_.days.clear();
    writing_.hours.clear();
    writing_.openings.clear();
    writeSucceeded();
    return true;
}

void StationLogRecorder::writeFailed(const std::exception& e) {
    const std::string reason = "cannot write " + fileName() + ": " + e.what();
    const std::string detail = "cannot write " + settings_.path + ": " + e.what();
    // A lock or a full disk passes; a damaged file or a program out of memory does not.
    const auto* sqlite = dynamic_cast<const SqliteError*>(&e);
    // Here the batch is given up and the file closed; goOff() then clears what is pending, and the
    // writer leaves its loop.
    if (sqlite == nullptr || sqlite->corrupt()) {
        held_ = false;
        writing_.clear();
        log_.reset();
        goOff(reason, detail);
        return;
    }
    // failing_ still tells of the state before this error: false starts again at one second, true
    // doubles the pause. It may be set only after this line and the next use, or the first failure
    // would be neither timed nor told as such.
    retryPause_ = nextRetryPause(failing_ ? std::optional(retryPause_) : std::nullopt);
    nextTry_ = steadyNow() + retryPause_;
    const bool tell = !failing_;
    failing_ = true;
    {
        std::lock_guard lock(mutex_);
        // Rows held for the next try count against the bound of what may wait.
        heldRows_ = held_ ? rowsOf(writing_) : 0;
        delayReason_ = e.what();
        delayDetail_ = detail;
    }
    if (tell && settings_.report) {
        settings_.report("station log writing delayed: " + detail + "; up to " +
                         std::to_string(settings_.maxPendingRows) +
                         " rows are kept and writing is tried again until it succeeds");
    }
}

void StationLogRecorder::writeSucceeded() {
    // The common case has nothing to tell. Drops made without a failure are left to tellDrops().
    if (!failing_) {
        std::lock_guard lock(mutex_);
        heldRows_ = 0;
        return;
    }
    failing_ = false;
    uint64_t dropped = 0;
    {
        std::lock_guard lock(mutex_);
        heldRows_ = 0;
        delayReason_.clear();
        delayDetail_.clear();
        // Taking the count and resetting it here keeps tellDrops() from telling the same rows a
        // second time.
        dropped = std::exchange(droppedNow_, 0);
        droppedSeen_ = 0;
        dropSaid_ = false;
    }
    if (settings_.report) {
        settings_.report(dropped == 0
                             ? std::string("station log writing resumed; no row was lost")
                             : "station log writing resumed; " + std::to_string(dropped) +
                                   " rows were dropped while it waited (at most " +
                                   std::to_string(settings_.maxPendingRows) + " are kept)");
    }
}

void StationLogRecorder::tellDrops() {
    std::string text;
    {
        std::lock_guard lock(mutex_);
        if (droppedNow_ == 0) {
            return;
        }
        // Example: 5 rows dropped by the first round give the first message; 9 by the second give
        // none; still 9 at the third gives the closing message with 9 and starts over. While
        // writes fail the closing message waits, as writeSucceeded() gives the number then.
        if (!dropSaid_) {
            dropSaid_ = true;
            text = "station log: " + std::to_string(settings_.maxPendingRows) +
                   " rows wait to be written, the most it keeps; further rows are dropped and "
                   "counted";
        } else if (!failing_ && droppedNow_ == droppedSeen_) {
            // A whole round without a drop: writing has caught up.
            text = "station log: " + std::to_string(droppedNow_) +
                   " rows were dropped while writing caught up (at most " +
                   std::to_string(settings_.maxPendingRows) + " are kept)";
            droppedNow_ = 0;
            dropSaid_ = false;
        }
        droppedSeen_ = droppedNow_;
    }
    if (!text.empty() && settings_.report) {
        settings_.report(text);
    }
}

void StationLogRecorder::removeOldRows() {
    if (!retentionDue_ || !log_) {
        return;
    }
    LocalTime latest;
    {
        std::lock_guard lock(mutex_);
        latest = latest_;
    }
    // newestKnown_ stays false if the writer could not read the log's newest time, and then no row
    // is removed in this run.
    if (latest == LocalTime{} || !newestKnown_) {
        return;  // no time heard yet to count back from, or none to check it against
    }
    const auto now = steadyNow();
    if (!retentionClockPlausible(latest, trustedTime_, now - trustedAt_)) {
        // The check is made again in an hour. trustedTime_ and trustedAt_ stay as they are, so a
        // doubtful time never becomes the measure for later ones.
        retentionDue_ = false;
        nextRetention_ = now + kRetentionEvery;
        if (!retentionSkipSaid_ && settings_.report) {
            settings_.report(
                "station log retention skipped: the newest time heard, " + logTimeText(latest) +
                ", lies more than a day beyond the newest the log held, " +
                logTimeText(*trustedTime_) +
                "; nothing is removed while the clock may be wrong (if it is right, retention "
                "runs at the next start)");
        }
        retentionSkipSaid_ = true;
        return;
    }
    // The accepted time becomes the new base and the run time counts from now, which lets the
    // check follow a program that runs for months.
    trustedTime_ = trustedTime_ ? std::max(*trustedTime_, latest) : latest;
    trustedAt_ = now;
    // Counted from the newest time heard, not from the system's clock: 30 June with 30 days kept
    // gives 31 May.
    const std::string cutoff = logTimeText(latest - std::chrono::days(settings_.retentionDays));
    try {
        // Until a call removes nothing, retentionDue_ stays set and the next round takes another
        // batch. This keeps each hold on dbMutex_ short, even with much to remove.
        if (log_->removeOlderThan(cutoff, kRetentionBatchRows) == 0) {
            retentionDue_ = false;
            nextRetention_ = now + kRetentionEvery;
        }
    } catch (const std::exception& e) {
        // Shares the retry pauses of failed writes, so writing waits too, until a later write
        // succeeds.
        writeFailed(e);
    }
}

void StationLogRecorder::writerLoop() {
    auto nextRange = steadyNow() + kRangeEvery;
    try {
        std::lock_guard db(dbMutex_);
        // Added rather than stored, because receptions may already have been counted since open().
        loggedDx_.fetch_add(log_->receptionCount(), std::memory_order_relaxed);
        trustedTime_ = log_->newestTime();
        trustedAt_ = steadyNow();
        newestKnown_ = true;
    } catch (const std::exception&) {
        // The first write will say what is wrong with the file.
    }
    std::unique_lock lock(mutex_);
    while (!stop_) {
        // Sleeps a second with mutex_ released, but wakes at once when stop_ is set. Leaving
        // without a write is fine, as close() flushes afterwards.
        wake_.wait_for(lock, kWriteEvery, [this] { return stop_; });
        if (stop_) {
            break;
        }
        // Must be released before dbMutex_ is taken: flush() locks them the other way round, and
        // the two threads could block each other. writePending() also locks mutex_ itself.
        lock.unlock();
        {
            std::lock_guard db(dbMutex_);
            if (!failing_ || steadyNow() >= nextTry_) {
                const bool withRange = steadyNow() >= nextRange;
                if (withRange) {
                    // Moved on even if the write then fails. The range is not lost by that: it
                    // waits in range_ or in the held batch.
                    nextRange = steadyNow() + kRangeEvery;
                }
                if (writePending(withRange)) {
                    if (!retentionDue_ && settings_.retentionDays > 0 &&
                        steadyNow() >= nextRetention_) {
                        retentionDue_ = true;
                    }
                    removeOldRows();
                }
            }
            // Runs during a retry pause too, so that the first drops are told while the file is
            // still locked.
            tellDrops();
        }
        lock.lock();
        if (!on()) {
            break;
        }
    }
}

std::chrono::steady_clock::time_point StationLogRecorder::steadyNow() const {
    return settings_.steadyClock ? settings_.steadyClock() : std::chrono::steady_clock::now();
}

std::optional<std::chrono::steady_clock::time_point> StationLogRecorder::nextWriteTry() {
    // May wait for a write in progress, since dbMutex_ is held throughout it.
    std::lock_guard db(dbMutex_);
    return failing_ ? std::optional(nextTry_) : std::nullopt;
}

void StationLogRecorder::flush() {
    std::lock_guard db(dbMutex_);
    if (on()) {
        // Does not wait for nextTry_: a held batch is tried at once, even in the middle of a
        // pause.
        writePending(true);
        tellDrops();
    }
}

void StationLogRecorder::stopWriter() {
    {
        std::lock_guard lock(mutex_);
        // Set under mutex_ so that the writer cannot check it, miss the change and then sleep
        // through the notification.
        stop_ = true;
    }
    wake_.notify_all();
    if (writer_.joinable()) {
        // The writer may need both mutexes to finish its round, so the caller must hold neither,
        // and must not be the writer thread itself.
        writer_.join();
    }
}

void StationLogRecorder::close() {
    stopWriter();
    // Comes after the join, so it also catches what arrived after the writer's last round. It does
    // nothing if the log has already gone off.
    flush();
    std::size_t lost = 0;
    std::string why;
    {
        std::lock_guard db(dbMutex_);
        // Still set only if the last try met an error that might have passed; there is no further
        // try.
        if (held_) {
            lost = rowsOf(writing_);
            why = failure();
        }
        held_ = false;
        writing_.clear();
        log_.reset();
        on_ = false;
    }
    if (lost > 0 && settings_.report) {
        settings_.report("station log: " + std::to_string(lost) +
                         " rows could not be written before closing: " + why);
    }
}

}  // namespace brenlow
