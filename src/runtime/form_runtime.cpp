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
#include <thread>

#include "app/settings_store.h"
#include "platform/app_data.h"
#include "spots/spot_service.h"

namespace brenlow {
namespace {

int signalPipeWrite = -1;

extern "C" void onTerminationSignal(int signal) {
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    [[maybe_unused]] ssize_t n = ::write(signalPipeWrite, &byte, 1);
    errno = saved;
}

}  // namespace

void quitOnTerminationSignals() {
    int fds[2];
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
    auto* notifier =
        new QSocketNotifier(fds[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [fd = fds[0]] {
        char drain[16];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
        QCoreApplication::quit();
    });
}

FormRuntime::FormRuntime(Dialogs& dialogs, Shell& shell, std::ostream* events,
                         EventLog::Format format)
    : winsock2_(kSpotServicePort), events_(events), format_(format) {
    const std::string base = appDataBase();
    form_ = std::make_unique<Form1>(Form1Services{
        clock_, fs_, winsock1_, winsock2_, dialogs, shell,
        // The watchdog's pause really blocks the event thread, as intended.
        [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }, base});
    Form1& f = *form_;
    winsock1_.setDatagramHandler([this](std::string_view datagram) {
        guarded([&] { form_->Winsock1_DataArrival(datagram); });
    });

    timerRX_.setTimerType(Qt::CoarseTimer);
    f.TimerRX.changed = [this] {
        if (form_->TimerRX.enabled()) {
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
    eventLog_.reset();
    if (stationLog_) {
        form_->removeObserver(*stationLog_);
        stationLog_->close();
    }
    form_->TimerRX.changed = nullptr;
    winsock1_.setDatagramHandler({});
}

void FormRuntime::openStationLog() {
    StationLogSettings settings;
    settings.path = form_->dataFolder + "/" + std::string(kStationLogFileName);
    settings.retentionDays =
        parseLogRetentionDays(SettingsStore(fs_, form_->iniPath).read(kLogRetentionDaysKey));
    // Said once, on the event thread, in the trace and on standard error.
    settings.report = [this](const std::string& text) {
        const auto tell = [this, text] {
            form_->trace.WriteTrace(text);
            std::fprintf(stderr, "brenlow: %s\n", text.c_str());
        };
        QCoreApplication* app = QCoreApplication::instance();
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
    stationLog_ = std::make_unique<StationLogRecorder>(clock_, std::move(settings));
    if (stationLog_->open()) {
        form_->addObserver(*stationLog_);
    }
}

void FormRuntime::load() {
    guarded([this] { form_->Form_Load(); });
    guarded([this] { openStationLog(); });
    if (events_ != nullptr) {
        eventLog_ = std::make_unique<EventLog>(*form_, *events_, true, format_);
    }
}

void FormRuntime::clickStart() {
    forwardEvent(form_->CStart.Click, [this] { form_->CStart_Click(); });
}

bool FormRuntime::monitoring() const {
    return form_->CStart.caption() != "&Start monitoring";
}

}  // namespace brenlow
