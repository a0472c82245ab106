/*
 * Ties a station and its form to the sockets, Qt timers, log, feeds, alerts and web page of a
 * running program. The constructor wires the callbacks; load() then runs the form's start-up and
 * builds the log, event printing, feeds and alerts from config.ini, and serveWebPage can add the
 * page. A datagram from the UDP port is forwarded and then given to station_->receive, the same
 * call that stream lines reach through Feeds. The observers kept here are registered with the
 * station, so the destructor takes them off before they die.
 */
#include "runtime/form_runtime.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <utility>

#include "platform/app_data.h"
#include "settings/settings_store.h"
#include "spots/spot_service.h"
#ifdef BRENLOW_WITH_WEB
#include "web/web_data.h"
#include "web/web_server.h"
#endif

namespace brenlow {
namespace {

// A signal handler gets no context of its own, so the pipe's write end has to be global. It is set
// before the handler is installed.
int signalPipeWrite = -1;

// Runs between any two instructions of the program, so it only calls write, which is allowed in a
// signal handler. errno is restored because the interrupted code may be about to read it.
extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipeWrite, &byte, 1);
    errno = saved;
}

}  // namespace

void quitOnTerminationSignals() {
    int fds[2];
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the draining loop
    // below stops once the pipe is empty. O_CLOEXEC keeps the pipe out of programs started by
    // exec. If no pipe can be made, the signals keep the handling they had.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    signalPipeWrite = fds[1];
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A closed terminal or session ends the program as cleanly as a stop does.
    sigaction(SIGHUP, &action, nullptr);
    // The application object must exist by now: it owns the notifier, and its event loop is what
    // reads the pipe.
    auto* notifier =
        new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [fd = fds[0]] {
        // The bytes are thrown away, since all three signals lead to the same quit.
        char drain[16];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });
}

#ifdef BRENLOW_WITH_WEB
// The server is built on data, so data is declared first and destroyed after it. The station must
// outlive the page, whose destructor still calls it.
struct FormRuntime::WebPage {
    MemoryWebData data;
    WebServer server;
    Station& station;
    WebPage(Station& s, UdpReceiveSocket& socket)
        : data(s, [&socket] { return socket.boundPort(); }), server(data), station(s) {
        station.addObserver(data);
    }
    ~WebPage() { station.removeObserver(data); }
    WebPage(const WebPage&) = delete;
    WebPage& operator=(const WebPage&) = delete;
};

// The page starts from what the log kept; without it, from nothing, as before the log.
void FormRuntime::seedWebPage(MemoryWebData& data) {
    StationLogRecorder* recorder = station_->log();
    if (recorder == nullptr) {
        return;
    }
    if (!recorder->on()) {
        return;
    }
    // Set before the try, so the page knows the log's path even if reading the log fails.
    data.logPath = recorder->path();
    try {
        // Flushed before the second, read-only opening, so that what the recorder still holds can
        // be seen there.
        recorder->flush();
        const auto log = StationLog::openReadOnly(recorder->path());
        data.seed(*log);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenlow: the web page starts without the station log: %s\n",
                     e.what());
    }
}
#else
struct FormRuntime::WebPage {};
#endif

// The form is given the wrapped sockets, not winsock1_ and winsock2_ themselves: that is how
// binding changes reach the feeds and how spots can be held back. The callbacks given to
// spotWatch_ use form_, which is set only in the body, so they must not run before that.
FormRuntime::FormRuntime(Dialogs& dialogs, Shell& shell, std::ostream* events,
                         EventLog::Format format, unsigned eventTags)
    : winsock2_(kSpotServicePort),
      events_(events),
      format_(format),
      eventTags_(eventTags),
      spotWatch_([this] { return form_->spotHost(); },
                 [this](const std::string& message) { reportFeed(message); }) {
    const std::string base = appDataBase();
    station_ = std::make_unique<Station>(
        Form1Services{clock_, fs_, watchedWinsock1_, switchedWinsock2_, dialogs, shell,
                      // The loop goes on through the watchdog's pause: the page, the feeds and the
                      // signals are served while the port is closed.
                      [this](int ms, std::function<void()> resume) {
                          // The rest of the restart is kept here and run when the single-shot
                          // timer ends; this call returns at once.
                          resumeAfterPause_ = std::move(resume);
                          restartPause_.start(ms);
                      },
                      base});
    form_ = &station_->form();
    station_->addObserver(spotWatch_);
    Form1& f = *form_;
    winsock1_.setDatagramHandler([this](std::string_view datagram) {
        guarded([&] {
            // feeds_ is null until load() builds it, and stays null when no feed is set.
            // Forwarding comes first, so a failure in the station does not keep the datagram from
            // being sent on.
            if (feeds_) {
                feeds_->forward(datagram);
            }
            station_->receive(datagram);
        });
    });
    watchedWinsock1_.bindingChanged = [this](int port) {
        // Noted even while there are no feeds, because Form_Load may bind the port before
        // startFeeds runs.
        boundPort_ = port;
        if (feeds_) {
            feeds_->monitoringChanged(port);
        }
    };

    restartPause_.setSingleShot(true);
    QObject::connect(&restartPause_, &QTimer::timeout, [this] {
        // The slot is emptied before the call, so the resumed code may ask for another pause
        // without its new callback being lost. afterTimerTick stands outside guarded and so runs
        // even if the restart threw.
        guarded([this] { std::exchange(resumeAfterPause_, nullptr)(); });
        if (afterTimerTick) {
            afterTimerTick();
        }
    });
    timerRX_.setTimerType(Qt::CoarseTimer);
    f.TimerRX.changed = [this] {
        if (form_->TimerRX.enabled()) {
            // At least 1 ms, since a QTimer with interval 0 fires on every pass of the event loop.
            timerRX_.start(std::max(1, form_->TimerRX.intervalMs));
        } else {
            timerRX_.stop();
        }
    };
    QObject::connect(&timerRX_, &QTimer::timeout, [this] {
        forwardEvent(form_->TimerRX.Tick, [this] { form_->TimerRX_Timer(); });
        if (afterTimerTick) {
            afterTimerTick();
        }
    });
}

FormRuntime::~FormRuntime() {
    // The page goes first, since its status source calls back into this object. The spot watch,
    // alert rule and event log are destroyed before station_, so each is taken off its observers
    // while both still exist.
    webPage_.reset();
    station_->removeObserver(spotWatch_);
    if (alertRule_) {
        station_->removeObserver(*alertRule_);
    }
    // Cleared before the feeds go, so that a later Close of the port tells nobody. The feeds in
    // turn go before the log is closed, so no stream line can arrive after that.
    watchedWinsock1_.bindingChanged = nullptr;
    feeds_.reset();
    if (eventLog_) {
        station_->removeObserver(*eventLog_);
        eventLog_.reset();
    }
    station_->closeLog();
    form_->TimerRX.changed = nullptr;
    winsock1_.setDatagramHandler({});
}

void FormRuntime::openStationLog() {
    StationLogSettings settings;
    settings.path = form_->dataFolder + "/" + std::string(kStationLogFileName);
    settings.retentionDays = SettingsStore(fs_, form_->iniPath).get(kLogRetentionDaysKey);
    // Said once, on the event thread, in the trace and on standard error.
    settings.report = [this](const std::string& text) {
        // Holds a copy of the text, because the queued call runs after report has returned.
        const auto tell = [this, text] {
            form_->trace.WriteTrace(text);
            std::fprintf(stderr, "brenlow: %s\n", text.c_str());
        };
        QCoreApplication* app = QCoreApplication::instance();
        // A report from another thread is queued to the application's thread, where the trace is
        // written. Without an application there is no loop to queue to, so it is told at once.
        if (app == nullptr || QThread::currentThread() == app->thread()) {
            tell();
        } else {
            QMetaObject::invokeMethod(app, tell, Qt::QueuedConnection);
        }
    };
    // Start-up has already said that the data folder cannot be had; the log's state tells the rest.
    if (!fs_.isDirectory(form_->dataFolder)) {
        settings.report = nullptr;
    }
    station_->openLog(std::move(settings));
}

void FormRuntime::readSpotNames() {
    const auto names = SettingsStore(fs_, form_->iniPath).get(kSpotNamesKey);
    // The value is taken over with or without a complaint; the complaint is only reported.
    form_->spotKnownNames = names.value;
    if (!names.complaint.empty()) {
        reportFeed(names.complaint + "; spots carry only the names their messages carry");
    }
}

// Each step is guarded by itself, so a failure in one does not stop the next. The event log joins
// after Form_Load, so the form's own start-up is not printed, but before the feeds, so their first
// lines are. The station log is also opened before the feeds can deliver.
void FormRuntime::load() {
    guarded([this] { form_->Form_Load(); });
    guarded([this] { readSpotNames(); });
    guarded([this] { openStationLog(); });
    if (events_ != nullptr) {
        eventLog_ = std::make_unique<EventLog>(clock_, *events_, true, format_);
        eventLog_->tags = eventTags_;
        station_->addObserver(*eventLog_);
    }
    guarded([this] { startFeeds(); });
    guarded([this] { startAlerts(); });
}

void FormRuntime::startAlerts() {
    const SettingsStore store(fs_, form_->iniPath);
    const auto factor = store.get(kOpeningFactorKey);
    if (!factor.complaint.empty()) {
        reportFeed(factor.complaint);
    }
    // Set before the early return below, so the factor holds even when no alert is wanted.
    station_->openings().setFactor(factor.value);
    const auto alertKm = store.get(kAlertKmKey);
    if (!alertKm.complaint.empty()) {
        reportFeed(alertKm.complaint + "; alerts stay off");
    }
    const bool onOpening = store.get(kAlertOnOpeningKey);
    // A distance of 0 means no distance alert. Without opening alerts as well, neither rule nor
    // command is made.
    if (alertKm.value == 0 && !onOpening) {
        return;
    }
    if (const auto program = store.get(kAlertCommandKey)) {
        alertCommand_ = std::make_unique<AlertCommand>(
            *program, [this](const std::string& message) { reportFeed(message); });
    }
    alertRule_ = std::make_unique<AlertRule>(
        alertKm.value,
        [this](const AlertFacts& facts) {
            // The command is optional and alertRaised is looked up at each alert, so the window
            // may set it after load(), and alerts reach it without a command too.
            if (alertCommand_) {
                alertCommand_->run(alertArguments(facts));
            }
            if (alertRaised) {
                alertRaised(facts);
            }
        },
        onOpening);
    station_->addObserver(*alertRule_);
}

void FormRuntime::startFeeds() {
    const SettingsStore store(fs_, form_->iniPath);
    const auto setting = [&store](const std::optional<std::string>& given, const auto& key) {
        // A command-line value wins whenever it is present, even if empty; only a missing one
        // falls back to config.ini.
        return given ? given : store.get(key);
    };
    const FeedTexts texts{setting(feedOverrides_.tcpSource, kTcpSourceKey),
                          setting(feedOverrides_.serialSource, kSerialSourceKey),
                          setting(feedOverrides_.forward, kForwardKey)};
    std::vector<std::string> errors;
    const FeedSettings settings = parseFeedSettings(texts, kFeedKeys, errors);
    for (const std::string& e : errors) {
        reportFeed(e + "; it stays off");
    }
    // With nothing to run, feeds_ stays null; every use of it here checks for that.
    if (!settings.tcpSource && !settings.serialSource && settings.forward.empty()) {
        return;
    }
    feeds_ = std::make_unique<Feeds>(
        settings,
        [this](std::string_view datagram) { guarded([&] { station_->receive(datagram); }); },
        [this](const std::string& message) { reportFeed(message); });
    feeds_->statusChanged = [this] {
        if (feedStatusChanged) {
            feedStatusChanged();
        }
    };
    // Start-up may have started monitoring already.
    if (boundPort_ > 0) {
        // That binding was told while feeds_ was still null, so without this call the streams
        // would wait for the next one.
        feeds_->monitoringChanged(boundPort_);
    }
}

// Said in the trace (when tracing is on) and on standard error, where a service's journal
// keeps it.
void FormRuntime::reportFeed(const std::string& message) {
    form_->trace.WriteTrace(message);
    std::fprintf(stderr, "brenlow: %s\n", message.c_str());
}

// Both ways in have to be held, or stream lines would still reach the form behind a modal box.
void FormRuntime::setDeliveryPaused(bool paused) {
    winsock1_.setDeliveryPaused(paused);
    if (feeds_) {
        feeds_->setPaused(paused);
    }
}

StationStatus FormRuntime::status() const {
    // Starts from the station's own snapshot and then overwrites the fields that only the runtime
    // knows.
    StationStatus s = station_->status();
    s.udpPort = winsock1_.boundPort();
    s.feeds = feedStatus();
    s.spots = spotWatch_.state();
    s.spotsText = spotWatch_.statusText();
    s.counts = spotWatch_.counts();
    s.webPage = webPageUrl();
    return s;
}

std::string FormRuntime::webPageUrl() const {
    return webPage_ ? webPageUrl_ : std::string();
}

void FormRuntime::setSpotsOff(bool off) {
    // The socket makes the sends fail, and the watch is told as well, so that the status agrees
    // with it.
    switchedWinsock2_.setOff(off);
    spotWatch_.setSpotsOff(off);
}

void FormRuntime::clickStart() {
    forwardEvent(form_->CStart.Click, [this] { form_->CStart_Click(); });
}

bool FormRuntime::monitoring() const {
    return form_->monitoring();
}

bool FormRuntime::monitoringEnded() const {
    return !form_->monitoring() && !form_->restarting();
}

void FormRuntime::serveWebPage(const std::optional<std::string>& listen, bool byDefault) {
    SettingsStore settings(fs_, form_->iniPath);
    std::string where;
    // An empty listen is saved as "off", which on later starts wins over byDefault. The choice is
    // written before anything is tried, so it is saved even if listening then fails.
    if (listen) {
        where = listen->empty() ? "off" : *listen;
        settings.write(kHttpListenKey.name, where);
    } else if (const auto stored = settings.get(kHttpListenKey)) {
        where = *stored;
    } else if (byDefault) {
        where = kDefaultHttpListen;
    } else {
        return;
    }
    if (where.empty() || where == "off") {
        return;
    }
#ifdef BRENLOW_WITH_WEB
    const auto address = parseListenAddress(where);
    if (!address) {
        std::fprintf(stderr,
                     "brenlow: %s=%s in config.ini is not ADDR:PORT; the web page is not "
                     "served\n",
                     kHttpListenKey.name.data(), where.c_str());
        return;
    }
    // Held locally until listening succeeds. On failure it is destroyed, which takes its data off
    // the station's observers, and webPage_ stays null, so webPageUrl() gives "".
    auto page = std::make_unique<WebPage>(*station_, winsock1_);
    seedWebPage(page->data);
    // The status source and the allowed hosts are set before listen, so that they are in place for
    // the first request.
    page->data.statusSource = [this] { return status(); };
    page->server.allowHosts(settings.get(kHttpHostsKey));
    std::string error;
    if (!page->server.listen(*address, error)) {
        std::fprintf(stderr, "brenlow: the web page is not served: cannot listen on %s: %s\n",
                     where.c_str(), error.c_str());
        return;
    }
    webPage_ = std::move(page);
    // A page on every address is reached from this machine at the loopback address.
    const QHostAddress& a = address->address;
    const bool everywhere =
        a == QHostAddress::AnyIPv4 || a == QHostAddress::Any || a == QHostAddress::AnyIPv6;
    QString host = everywhere ? QStringLiteral("127.0.0.1") : a.toString();
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: "::1"
    // becomes "[::1]".
    if (host.contains(':')) {
        host = '[' + host + ']';
    }
    webPageUrl_ = "http://" + host.toStdString() + ":" + std::to_string(webPage_->server.port()) +
                  "/" + (everywhere ? " (and on every address of this machine)" : "");
#else
    // Reached only when a page was asked for; "off" has returned above, so a build without the
    // page stays quiet then.
    std::fprintf(stderr, "brenlow: this build has no web page (%s=%s)\n",
                 kHttpListenKey.name.data(), where.c_str());
#endif
}

}  // namespace brenlow
