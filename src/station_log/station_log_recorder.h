#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/station_events.h"
#include "platform/clock.h"
#include "settings/settings_table.h"
#include "station_log/log_batch.h"
#include "station_log/name_cache.h"
#include "station_log/station_log.h"

namespace brenlow {

// Rows (receptions, spots, names) kept in memory while they wait to be written: a few seconds
// of the busiest traffic, or minutes of a busy station's DX while the file is locked or the
// disk full. Some 200 bytes each, so 20 MB at most.
inline constexpr std::size_t kDefaultMaxPendingRows = 100000;

struct StationLogSettings {
    std::string path;
    // Receptions, spots, hourly range and names older than this go; 0 keeps everything.
    int retentionDays = kDefaultLogRetentionDays;
    // Written by a thread of its own, a transaction a second at most; false: only by flush()
    // (a replay, whose times are simulated).
    bool threaded = true;
    // Told once, in a whole sentence, when the log goes off or was begun anew. May be called
    // from the writer thread.
    std::function<void(const std::string&)> report;
    // Beyond it, rows are dropped and counted.
    std::size_t maxPendingRows = kDefaultMaxPendingRows;
    // Names a damaged file moved aside; the system's clock when null (a simulated clock
    // would give every damaged file the same name).
    const Clock* wallClock = nullptr;
    // The clock of the writer's pauses and rounds; the system's steady clock when null (a
    // test moves its own to see the pauses).
    std::function<std::chrono::steady_clock::time_point()> steadyClock = nullptr;
};

// The pause before the next try of a write that failed: a second after the first failure,
// then twice the pause before, up to 32 seconds.
std::chrono::steady_clock::duration nextRetryPause(
    std::optional<std::chrono::steady_clock::duration> previous);

// Whether retention may count back from the newest time heard: not when it lies more than a
// day beyond the newest time the log held, plus the time the program has run since then (a
// clock set years ahead would otherwise empty the log).
bool retentionClockPlausible(LocalTime newestHeard, std::optional<LocalTime> newestLogged,
                             std::chrono::steady_clock::duration runSinceLogged);

// Listens to the decisions and keeps them in the station log: receptions that reach the DX
// pane, spots, the range of every accepted position per hour and 10-degree sector, the
// ships' names, the day's and the hour's counts, the openings and the grid squares worked. On
// the road it only adds to memory, up to a bound. A write that fails (a lock, a full disk) keeps
// the rows and is retried, with growing pauses, until it succeeds; a file that cannot be opened
// or is damaged turns the recorder off. Each is said once, and the road goes on. The
// StationEvents calls come from one thread; flush(), close() and stateText() may come from
// another.
class StationLogRecorder final : public StationEvents {
  public:
    StationLogRecorder(const Clock& clock, StationLogSettings settings);
    ~StationLogRecorder() override;
    StationLogRecorder(const StationLogRecorder&) = delete;
    StationLogRecorder& operator=(const StationLogRecorder&) = delete;

    // Opens (or creates) the file, loads the names it knows into `names` (when given) and
    // starts writing. False when the log is off; the reason has been reported.
    bool open(NameCache* names = nullptr);
    // Writes everything gathered so far, the range included, before returning.
    void flush();
    // Flushes, stops the writer and closes the file. Events after it are ignored.
    void close();

    // The hourly range the log keeps from `from` on (nothing when it is off).
    std::vector<LoggedRangeCell> recentRange(LocalTime from);
    // The grid squares the log has worked (nothing when it is off).
    std::vector<std::string> workedSquares();

    bool on() const { return on_.load(std::memory_order_relaxed); }
    // For a status bar: "log: brenlow.sqlite, 1234 DX" or "log off: <reason>".
    std::string stateText() const;
    const std::string& path() const { return settings_.path; }
    // Why the log went off or why writing waits, with the file's whole path ("cannot write
    // /x/brenlow.sqlite: database or disk is full"); empty while writing goes well.
    std::string failure() const;
    // Rows dropped since the log was opened because too many waited to be written.
    uint64_t droppedRows() const;
    // When a write that failed is tried next, on the steady clock; nothing while writing goes
    // well.
    std::optional<std::chrono::steady_clock::time_point> nextWriteTry();

    void datagram(const DatagramHeard& heard) override;
    void reception(const ReceptionEvent& event) override;
    void spot(const SpotOutcome& spot) override;
    void opening(const OpeningEvent& event) override;
    // A ship's name to keep (or keep again): the name cache says when.
    void keepName(int32_t mmsi, std::string_view name, LocalTime heard);

  private:
    using Hour = std::chrono::local_time<std::chrono::hours>;

    // The day's and the hour's counts of a moment, which always grow together, so that a
    // day's hours add up to the day; with mutex_ held.
    struct Counts {
        DayCounts& day;
        HistoryHour& hour;
    };
    Counts countsOf(LocalTime t);
    RangeCell& cellOf(LocalTime t, int sector);
    // With mutex_ held: whether another row may wait; counts the one that may not.
    bool roomForRow();

    // Writes a batch that failed before, then what is pending (the range too when
    // `withRange`); with dbMutex_ held. False when nothing more can be written now.
    bool writePending(bool withRange);
    // Writes writing_; with dbMutex_ held. A failure keeps it for the next try.
    bool writeHeld();
    void writeFailed(const std::exception& e);
    void writeSucceeded();
    // Says once that rows are being dropped, and how many once writing has caught up.
    void tellDrops();
    void removeOldRows();
    void writerLoop();
    void stopWriter();
    void goOff(const std::string& reason, const std::string& detail);
    std::chrono::steady_clock::time_point steadyNow() const;
    std::string fileName() const;

    const Clock& clock_;
    StationLogSettings settings_;

    std::atomic<bool> on_{false};
    std::atomic<int64_t> loggedDx_{0};

    mutable std::mutex mutex_;  // what the road adds
    LogBatch pending_;
    std::vector<RangeHour> range_;
    LocalTime latest_{};
    std::string offReason_;
    std::string failure_;
    bool reported_ = false;
    std::size_t heldRows_ = 0;  // in writing_ after a failed write
    std::string delayReason_;   // why writing waits, short and with the whole path
    std::string delayDetail_;
    uint64_t droppedNow_ = 0;   // since the last time they were told
    uint64_t droppedSeen_ = 0;  // at the writer's last round
    bool dropSaid_ = false;
    std::atomic<uint64_t> droppedTotal_{0};

    std::mutex dbMutex_;  // the file and the batches on their way to it
    std::unique_ptr<StationLog> log_;
    LogBatch writing_;
    bool held_ = false;  // writing_ holds a batch that failed
    bool failing_ = false;
    std::chrono::steady_clock::duration retryPause_{};
    std::chrono::steady_clock::time_point nextTry_{};
    bool retentionDue_ = false;
    std::chrono::steady_clock::time_point nextRetention_{};
    // The newest time the log is known to hold at a moment of the run, for retention's check.
    std::optional<LocalTime> trustedTime_;
    bool newestKnown_ = false;
    std::chrono::steady_clock::time_point trustedAt_{};
    bool retentionSkipSaid_ = false;

    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
    std::thread writer_;
};

}  // namespace brenlow
