#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/settings_table.h"
#include "app/station_events.h"
#include "platform/clock.h"
#include "station_log/log_batch.h"
#include "station_log/name_cache.h"
#include "station_log/station_log.h"

namespace brenlow {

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
};

// Listens to the decisions and keeps them in the station log: receptions that reach the DX
// pane, spots, the range of every accepted position per hour and 10-degree sector, the
// ships' names and the day's counts. On the road it only adds to memory; a log that cannot
// be written is reported once and the recorder goes quiet, and the road goes on.
// The StationEvents calls come from one thread; flush(), close() and stateText() may come
// from another.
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

    bool on() const { return on_.load(std::memory_order_relaxed); }
    // For a status bar: "log: brenlow.sqlite, 1234 DX" or "log off: <reason>".
    std::string stateText() const;
    const std::string& path() const { return settings_.path; }
    // Why the log went off, with the file's whole path ("cannot write /x/brenlow.sqlite:
    // database or disk is full"); empty while it is on or was closed.
    std::string failure() const;

    void rawLine(std::string_view line) override;
    void reception(const ReceptionEvent& event) override;
    void spot(const SpotOutcome& spot) override;
    // A ship's name to keep (or keep again): the name cache says when.
    void keepName(int32_t mmsi, std::string_view name, LocalTime heard);

  private:
    using Hour = std::chrono::local_time<std::chrono::hours>;

    // With mutex_ held.
    DayCounts& dayOf(LocalTime t);
    DayCounts& dayEntry(std::chrono::local_days day);
    RangeCell& cellOf(LocalTime t, int sector);
    void foldDatagrams();

    // Takes what is pending (the range too when `withRange`) and writes it; with dbMutex_
    // held. False when the log went off.
    bool writePending(bool withRange);
    void removeOldRows();
    void writerLoop();
    void stopWriter();
    void goOff(const std::string& reason, const std::string& detail);
    std::string fileName() const;

    const Clock& clock_;
    StationLogSettings settings_;

    std::atomic<bool> on_{false};
    std::atomic<uint64_t> datagrams_{0};
    std::atomic<int64_t> loggedDx_{0};

    mutable std::mutex mutex_;  // what the road adds
    LogBatch pending_;
    std::vector<RangeHour> range_;
    std::chrono::local_days currentDay_{};
    bool haveDay_ = false;
    LocalTime latest_{};
    std::string offReason_;
    std::string failure_;
    bool reported_ = false;

    std::mutex dbMutex_;  // the file and the batches on their way to it
    std::unique_ptr<StationLog> log_;
    LogBatch writing_;
    std::vector<RangeHour> spareRange_;
    bool retentionDue_ = false;
    std::chrono::steady_clock::time_point nextRetention_{};

    std::condition_variable wake_;
    bool stop_ = false;  // under mutex_
    std::thread writer_;
};

}  // namespace brenlow
