#pragma once

#include <QProcess>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace brenlow {

// Runs the station's alert command with the alert's facts as its arguments: started directly,
// never through a shell, so nothing in a ship's name is ever read as a command. Runs beside
// the event loop, each in a process group of its own; one that outlives the time limit is
// killed with everything it started. A failure (cannot start, exit
// status not 0, killed, too many still running) is reported once, and again only after a run
// succeeded.
class AlertCommand {
  public:
    static constexpr int kTimeLimitMs = 10000;
    static constexpr int kMaxRunning = 3;

    using Reporter = std::function<void(const std::string&)>;
    AlertCommand(std::string program, Reporter report, int timeLimitMs = kTimeLimitMs)
        : program_(std::move(program)), report_(std::move(report)), timeLimitMs_(timeLimitMs) {}
    ~AlertCommand();
    AlertCommand(const AlertCommand&) = delete;
    AlertCommand& operator=(const AlertCommand&) = delete;

    void run(const std::vector<std::string>& arguments);
    int running() const { return static_cast<int>(processes_.size()); }
    // Alerts not run because kMaxRunning were still running.
    uint64_t dropped() const { return dropped_; }

  private:
    std::string program_;
    Reporter report_;
    int timeLimitMs_;
    bool failureReported_ = false;
    uint64_t dropped_ = 0;
    std::list<std::unique_ptr<QProcess>> processes_;

    void failed(const std::string& why);
    void finished(QProcess* process, const std::string& failure);
};

}  // namespace brenlow
