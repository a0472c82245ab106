#include "runtime/headless.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stderr_dialogs.h"
#include "runtime/bounded_output.h"
#include "runtime/form_runtime.h"
#include "settings/feed_settings.h"
#include "settings/settings_checks.h"

namespace brenlow {
namespace {

// A pipe or terminal reopened through /proc gets an open file description of its own, so
// making it non-blocking leaves standard error and the shell's terminal as they were. A socket
// (the journal's) cannot be reopened: it is written with non-blocking sends instead.
int privateDescription(int fd) {
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0 || S_ISREG(status.st_mode)) {
        return fd;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    return own >= 0 ? own : fd;
}

// The event lines' way to standard output: written without blocking whenever the reader can
// take more, so a reader that stops reading never holds up datagrams, spots or signals.
class EventOutput {
  public:
    // `fd` -1 stands for a standard output that was closed.
    explicit EventOutput(int fd)
        : fd_(privateDescription(fd)),
          buffer_([this](std::string_view bytes) -> long {
              const ssize_t n =
                  socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                          : ::write(fd_, bytes.data(), bytes.size());
              return n >= 0 ? static_cast<long>(n) : -errno;
          }),
          stream_(&buffer_) {
        struct stat status {};
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0) {
            socket_ = S_ISSOCK(status.st_mode);
            // A regular file never waits for a reader (and ignores the flag).
            flags_ = ::fcntl(fd_, F_GETFL);
            if (!S_ISREG(status.st_mode) && !socket_ && flags_ >= 0 && (flags_ & O_NONBLOCK) == 0) {
                nonBlockingSet_ = ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK) == 0;
            }
            notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
            notifier_->setEnabled(false);
            QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { writeOut(); });
        }
        buffer_.onPending = [this] {
            if (notifier_) {
                notifier_->setEnabled(true);
            } else {
                writeOut();
            }
        };
    }
    ~EventOutput() {
        if (fd_ != STDOUT_FILENO && fd_ >= 0) {
            ::close(fd_);
        } else if (nonBlockingSet_) {
            // The descriptor is shared with the shell or whoever started the program.
            ::fcntl(fd_, F_SETFL, flags_);
        }
    }
    EventOutput(const EventOutput&) = delete;
    EventOutput& operator=(const EventOutput&) = delete;

    std::ostream& stream() { return stream_; }
    void setDroppedLine(std::function<std::string(uint64_t)> line) {
        buffer_.droppedLine = std::move(line);
    }

    // At the end: what the reader takes within `limit`.
    void finish(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (writeOut() == BoundedOutput::State::kWaiting) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                break;
            }
            pollfd writable{fd_, POLLOUT, 0};
            ::poll(&writable, 1, static_cast<int>(left.count()));
        }
    }

  private:
    BoundedOutput::State writeOut() {
        const auto state = buffer_.writeOut();
        if (notifier_) {
            notifier_->setEnabled(state == BoundedOutput::State::kWaiting);
        }
        if (state == BoundedOutput::State::kFailed && !failureReported_) {
            failureReported_ = true;
            std::fprintf(stderr,
                         "brenlow: cannot write standard output (%s); events are no longer "
                         "printed, monitoring goes on\n",
                         std::strerror(buffer_.errorNumber()));
        }
        return state;
    }

    int fd_;
    bool socket_ = false;
    int flags_ = -1;
    bool nonBlockingSet_ = false;
    bool failureReported_ = false;
    BoundedOutput buffer_;
    std::ostream stream_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

// A descriptor the program was started without is taken by /dev/null, so that no socket or
// file opened later lands on it. True when `fd` was closed.
bool reserveIfClosed(int fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) {
        return false;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
        ::dup2(null, fd);
        ::close(null);
    }
    return true;
}

// How long the end of the program waits for a slow reader to take the last lines.
constexpr std::chrono::milliseconds kFinalWriteLimit{500};

// The settings of the command line, entered as the window's user would: monitoring locks
// the boxes and lists, so it is stopped first and started again by the caller.
void enterSettings(FormRuntime& runtime, const CommandLine& line) {
    if (line.settings.empty()) {
        return;
    }
    if (runtime.monitoring()) {
        runtime.clickStart();
    }
    // config.ini is replaced through a new file beside it, so the folder is what must be
    // writable. A folder that could not be made, start-up has reported already.
    const Form1& form = runtime.form();
    struct stat folder {};
    if (::stat(form.dataFolder.c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) &&
        ::access(form.dataFolder.c_str(), W_OK) != 0) {
        std::fprintf(stderr,
                     "brenlow: cannot save the settings in %s (%s); they hold for this run "
                     "only\n",
                     form.iniPath.c_str(), std::strerror(errno));
    }
    for (const auto& [option, value] : line.settings) {
        guarded([&, option = option] { option->enter(runtime.form(), value); });
    }
}

// A folder as a shell reads it back: quoted when it holds anything but the plainest bytes.
std::string shellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of(
                                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789/._-+,:@%=") == std::string::npos;
    if (plain) {
        return text;
    }
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// Without a window to type into, the station is told how to give what was missing.
void printSettingsHint(const Form1& form, const CommandLine& line) {
    const StationSettings settings = form.settings();
    if (callsignRefusal(settings.callsign).empty() && locatorRefusal(settings.locator).empty()) {
        return;
    }
    const std::string folder =
        line.dataFolder.empty() ? "" : " --config-dir " + shellWord(line.dataFolder);
    // Started from a source tree by scripts/run, which names itself: that is what works there.
    const char* run = std::getenv("BRENLOW_RUN_COMMAND");
    const std::string command = run != nullptr && *run != '\0' ? run : "brenlow --headless";
    std::fprintf(stderr, "Set it with: %s%s --callsign CALL --locator LOC (settings in %s)\n",
                 command.c_str(), folder.c_str(), form.iniPath.c_str());
    std::fflush(stderr);
}

// What runs, said once monitoring has started, so that "waiting" is never taken for "hung":
// standard error, beside the messages; standard output holds only events.
void printStartSummary(const FormRuntime& runtime) {
    const StationStatus s = runtime.status();
    std::string text = "brenlow " + s.version + " runs as " + s.callsign + " " + s.locator + "\n";
    text += "  UDP port " + std::to_string(s.udpPort) + " on every address\n";
    if (!s.feeds.empty()) {
        text += "  feeds: " + s.feeds + "\n";
    }
    text += "  web page " + (s.webPage.empty() ? std::string("off") : s.webPage) + "\n";
    if (s.spots.off) {
        text += "  spots off (--no-spots): none leaves\n";
    } else {
        text += "  spots to " + s.spots.destination + ", QRG " +
                (s.qrgIndex >= 0 && s.qrgIndex < static_cast<int>(std::size(kQrgChoices))
                     ? std::string(kQrgChoices[s.qrgIndex])
                     : std::string("?")) +
                "\n";
    }
    if (s.logOn) {
        text += "  station log " + s.logPath + "\n";
    } else {
        text += "  station log off" + (s.log.empty() ? std::string() : " (" + s.log + ")") + "\n";
    }
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

void printStopLine(const FormRuntime& runtime) {
    const SpotWatch::Counts& c = runtime.status().counts;
    std::string text = "brenlow stopped: " + std::to_string(c.datagrams) + " datagrams, " +
                       std::to_string(c.dx) + " DX, " + std::to_string(c.spotsSent) +
                       " spots sent, " + std::to_string(c.spotsFailed) + " spots failed";
    if (c.spotsHeld > 0) {
        text += ", " + std::to_string(c.spotsHeld) + " held back (--no-spots)";
    }
    text += "\n";
    std::fputs(text.c_str(), stderr);
}

}  // namespace

int runHeadless(int argc, char** argv, const CommandLine& line) {
    reserveIfClosed(STDERR_FILENO);
    const bool stdoutClosed = reserveIfClosed(STDOUT_FILENO);
    // A reader that went away shows as a failed write, reported once; monitoring goes on.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    quitOnTerminationSignals();

    EventOutput output(stdoutClosed ? -1 : STDOUT_FILENO);
    StderrDialogs dialogs;
    StderrShell shell;
    const EventLogFormat format = line.json ? EventLogFormat::kJson : EventLogFormat::kText;
    FormRuntime runtime(dialogs, shell, &output.stream(), format, line.eventTags);
    runtime.setFeedOverrides(line.feeds);
    runtime.setSpotsOff(line.noSpots);
    output.setDroppedLine([&runtime, format](uint64_t count) {
        return droppedEventLine(format, runtime.form().services().clock.now(), count);
    });

    runtime.form().dataFolder = line.dataFolder;
    runtime.load();
    enterSettings(runtime, line);
    // Start-up has already tried when the station chose to start at launch; a second try
    // with the same settings would only repeat its message.
    if (!runtime.monitoring() &&
        (!runtime.form().settings().monitorOnStartup || !line.settings.empty())) {
        runtime.clickStart();
    }
    if (!runtime.monitoring()) {
        output.finish(kFinalWriteLimit);
        printSettingsHint(runtime.form(), line);
        return 2;
    }
    runtime.serveWebPage(line.http, true);
    // Nobody can click "Start" on a box without a window: a watchdog restart that failed
    // ends the run, so a service manager sees it and can start the program again.
    runtime.afterTimerTick = [&runtime] {
        if (runtime.monitoringEnded()) {
            QCoreApplication::exit(2);
        }
    };
    printStartSummary(runtime);
    const int status = app.exec();
    output.finish(kFinalWriteLimit);
    printStopLine(runtime);
    return status == 0 || status == 2 ? status : 1;
}

}  // namespace brenlow
