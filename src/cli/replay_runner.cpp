#include "cli/replay_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/form1.h"
#include "cli/line_reader.h"
#include "outputs/event_log.h"
#include "platform/null_services.h"
#include "station/station.h"

namespace brenlow {
namespace {

// Tracing of a replay goes to the one file named on the command line, through a large buffer:
// a replay writes millions of lines, and nobody else reads the file while it runs. The buffer
// holds whole lines only, and a write that fails is cut back off, so the file always ends
// with a whole line. The file is not rotated: the user named it, and a replay ends.
class TraceFileSink final : public NullFileSystem {
  public:
    TraceFileSink() = default;
    ~TraceFileSink() override { close(); }
    TraceFileSink(const TraceFileSink&) = delete;
    TraceFileSink& operator=(const TraceFileSink&) = delete;

    bool open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        buffer_.reserve(kBufferSize);
        return fd_ >= 0;
    }

    // The errno of the first write or close that failed; 0 while all went well.
    int error() const { return error_; }

    // Writes what is buffered and closes the file; false when anything was not written.
    bool close() {
        if (fd_ >= 0) {
            flush();
            if (::close(fd_) != 0 && error_ == 0) {
                error_ = errno;
            }
            fd_ = -1;
        }
        return error_ == 0;
    }

    AppendResult appendToFile(const std::string&, std::string_view data) override {
        if (fd_ < 0 || error_ != 0) {
            return AppendResult::Failed;
        }
        buffer_.append(data);
        if (buffer_.size() >= kBufferSize) {
            flush();
        }
        return error_ == 0 ? AppendResult::Ok : AppendResult::Failed;
    }

  private:
    static constexpr std::size_t kBufferSize = 1 << 20;

    void flush() {
        if (error_ != 0 || buffer_.empty()) {
            return;
        }
        const off_t start = ::lseek(fd_, 0, SEEK_END);
        std::string_view rest = buffer_;
        while (!rest.empty()) {
            const ssize_t n = ::write(fd_, rest.data(), rest.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                error_ = n < 0 ? errno : EIO;
                if (start >= 0 && rest.size() != buffer_.size()) {
                    [[maybe_unused]] const int cut = ::ftruncate(fd_, start);
                }
                break;
            }
            rest.remove_prefix(static_cast<std::size_t>(n));
        }
        buffer_.clear();
    }

    int fd_ = -1;
    int error_ = 0;
    std::string buffer_;
};

class MessagesToStream final : public Dialogs {
  public:
    explicit MessagesToStream(std::ostream& err) : err_(err) {}
    void MsgBox(std::string_view text) override { err_ << text << '\n'; }
    bool MsgBoxYesNo(std::string_view text) override {
        MsgBox(text);
        return false;
    }

  private:
    std::ostream& err_;
};

// The window as start-up leaves it, with the options in place of the stored settings and
// monitoring asked for.
StationSettings replaySettings(const ReplayOptions& o) {
    StationSettings s;
    s.udpPort = "4158";
    s.callsign = o.callsign;
    s.locator = o.locator;
    s.qrgIndex = o.qrgIndex;
    s.minDistanceKm = o.minDistanceKm;
    s.repeaters = o.repeaters;
    s.trace = o.traceFile.has_value();
    s.monitorOnStartup = true;
    return s;
}

}  // namespace

int runReplay(const ReplayOptions& o, std::ostream& out, std::ostream& err) {
    ManualClock clock(o.start);
    TraceFileSink traceSink;
    // No network: nothing is received and spots go nowhere but to the event lines.
    NullReceiveSocket winsock1;
    NullSpotSocket winsock2;
    MessagesToStream dialogs(err);
    NullShell shell;
    Station station({clock, traceSink, winsock1, winsock2, dialogs, shell,
                     [](int, const std::function<void()>& resume) { resume(); }, std::string()});
    Form1& form = station.form();

    if (!minDistanceEntry(o.minDistanceKm)) {
        err << "brenlow-replay: --min-distance must be one of " << minDistanceChoicesText() << '\n'
            << kReplayUsage;
        return 2;
    }
    // Checks the callsign and the locator; the socket it binds is no socket at all. When
    // monitoring would not start, the message box has said why.
    form.startUp(replaySettings(o));
    if (!form.monitoring()) {
        return 2;
    }
    if (o.traceFile && !traceSink.open(*o.traceFile)) {
        err << "brenlow-replay: cannot open " << *o.traceFile << ": " << std::strerror(errno)
            << '\n';
        return 2;
    }

    // The station log hears the decisions at their simulated times, and is written in
    // transactions of many lines.
    StationLogRecorder* stationLog = nullptr;
    if (o.logFile) {
        StationLogSettings settings;
        settings.path = *o.logFile;
        settings.threaded = false;
        // A write that fails ends the replay, with its own line: only a damaged file moved
        // aside is told here.
        settings.report = [&err](const std::string& text) {
            if (text.find(" was damaged: ") != std::string::npos) {
                err << "brenlow-replay: " << text << '\n';
            }
        };
        if (!station.openLog(std::move(settings))) {
            err << "brenlow-replay: " << station.log()->failure() << '\n';
            return 2;
        }
        stationLog = station.log();
    }
    // Writing that waits for a lock or for room on the disk fails a replay, as one that
    // cannot go on at all does.
    const auto logWritten = [&] { return stationLog->on() && stationLog->failure().empty(); };
    const auto logFailed = [&] {
        out.flush();
        err << "brenlow-replay: " << stationLog->failure() << '\n';
        return 2;
    };
    // A line adds at most three rows (a DX, its spot, a name): a write's worth stays within
    // what the recorder keeps waiting.
    constexpr std::size_t kLogLinesPerWrite = 1 << 15;
    static_assert(3 * kLogLinesPerWrite < kDefaultMaxPendingRows);
    std::size_t linesSinceWrite = 0;

    EventLog events(clock, out, o.raw, o.json ? EventLog::Format::kJson : EventLog::Format::kText);
    events.messageNamesOnly = true;
    const Station::Listening listening(station, events);
    // Said once, where it happened; the events up to there stay printed.
    const auto traceFailed = [&] {
        out.flush();
        err << "brenlow-replay: cannot write " << *o.traceFile << ": "
            << std::strerror(traceSink.error()) << '\n';
        return 2;
    };
    std::string datagram;
    bool stamped = false;
    const auto handle = [&](std::string_view line) {
        const auto tab = line.find('\t');
        if (tab != std::string_view::npos) {
            if (const auto stamp = parseStamp(line.substr(0, tab))) {
                clock.set(*stamp);
                // A replay without --start counts its spots from the log's first time, as
                // a station started then would, not from a made-up date.
                if (!stamped && !o.startGiven) {
                    form.spotsSince = *stamp;
                }
                stamped = true;
                line.remove_prefix(tab + 1);
            }
        }
        datagram.assign(line);
        datagram += "\r\n";
        station.receive(datagram);
    };

    const std::vector<std::string> stdinOnly = {"-"};
    for (const std::string& file : o.files.empty() ? stdinOnly : o.files) {
        const bool isStdin = file == "-";
        const int fd = isStdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        int failure = fd < 0 ? errno : 0;
        if (fd >= 0) {
            LineReader lines(fd);
            // Whatever has been worked out goes on before the tool waits for more input.
            lines.onRead([&out] { out.flush(); });
            std::string_view line;
            std::size_t number = 0;
            for (LineReader::Result r; (r = lines.next(line)) != LineReader::Result::kEnd;) {
                ++number;
                if (r == LineReader::Result::kError) {
                    failure = lines.errorNumber();
                    break;
                }
                if (r == LineReader::Result::kTooLong) {
                    err << "brenlow-replay: " << file << ':' << number
                        << ": line too long for a datagram, skipped\n";
                    continue;
                }
                handle(line);
                if (traceSink.error() != 0) {
                    break;
                }
                if (stationLog && ++linesSinceWrite == kLogLinesPerWrite) {
                    linesSinceWrite = 0;
                    stationLog->flush();
                    if (!logWritten()) {
                        break;
                    }
                }
            }
            if (!isStdin) {
                ::close(fd);
            }
        }
        if (traceSink.error() != 0) {
            return traceFailed();
        }
        if (stationLog && !logWritten()) {
            return logFailed();
        }
        if (failure != 0) {
            out.flush();
            err << "brenlow-replay: cannot read " << file << ": " << std::strerror(failure) << '\n';
            return 2;
        }
    }
    if (!traceSink.close()) {
        return traceFailed();
    }
    if (stationLog) {
        stationLog->flush();
        if (!logWritten()) {
            return logFailed();
        }
        station.closeLog();
    }
    return 0;
}

}  // namespace brenlow
