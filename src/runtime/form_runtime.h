#pragma once

#include <QTimer>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "app/form1.h"
#include "app/spot_watch.h"
#include "outputs/alerts.h"
#include "outputs/event_log.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/qt/udp_sockets.h"
#include "runtime/alert_command.h"
#include "runtime/feeds.h"
#include "station/station.h"

namespace brenlow {

// Handlers catch their own failures; this is the last line before Qt's event loop, which
// must never see an exception.
template <class F>
void guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brenlow: unexpected error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "brenlow: unexpected error\n");
    }
}

// An event goes to the model's slot when Form1 wired one, else straight to the handler.
template <class Handler>
void forwardEvent(const std::function<void()>& slot, Handler&& handler) {
    guarded([&] {
        if (slot) {
            slot();
        } else {
            handler();
        }
    });
}

// Quits the application on SIGINT, SIGTERM or SIGHUP, through a self-pipe read on the event
// loop.
void quitOnTerminationSignals();

// The platform parts behind one Form1, shared by the window and the headless runner. The
// sockets deliver into the form; its timer runs on a QTimer.
class MemoryWebData;

// The spot socket, or none while spots are off: every send then fails with that reason.
class SwitchedSpotSocket final : public SpotSocket {
  public:
    explicit SwitchedSpotSocket(SpotSocket& socket) : socket_(socket) {}
    // Off, the host is kept but not handed on: a station told to send nothing looks nothing up.
    void setOff(bool off) {
        const bool wasOff = std::exchange(off_, off);
        if (wasOff && !off_ && host_) {
            socket_.setRemoteHost(*host_);
        }
    }
    void setRemoteHost(const std::string& host) override {
        host_ = host;
        if (!off_) {
            socket_.setRemoteHost(host);
        }
    }
    std::optional<SocketError> Bind() override { return socket_.Bind(); }
    std::optional<SocketError> Close() override { return socket_.Close(); }
    std::optional<SocketError> SendData(std::string_view text) override {
        if (off_) {
            return SocketError{0, "spots are off (--no-spots)"};
        }
        return socket_.SendData(text);
    }

  private:
    SpotSocket& socket_;
    bool off_ = false;
    std::optional<std::string> host_;
};

class FormRuntime {
  public:
    // With `events`, what the window would show is printed there as event lines, from the
    // end of start-up on, and every spot datagram too.
    // `eventTags` chooses the events printed (bits of kEventTags).
    FormRuntime(Dialogs& dialogs, Shell& shell, std::ostream* events = nullptr,
                EventLog::Format format = EventLog::Format::kText,
                unsigned eventTags = kEveryEventTag);
    ~FormRuntime();

    Form1& form() { return station_->form(); }
    Station& station() { return *station_; }
    UdpReceiveSocket& winsock1() { return winsock1_; }

    // Start-up, as the window's Load event runs it.
    void load();
    // Runs the CStart procedure as a click does.
    void clickStart();
    bool monitoring() const;
    // Monitoring is off and nothing will start it again by itself (the watchdog's pause does).
    bool monitoringEnded() const;
    // Serves the web page where `listen` ("ADDR:PORT") says, and saves that to config.ini;
    // "" serves none and saves that. Without `listen`, where config.ini's HttpListen says, or
    // by default when `byDefault`. A page that cannot be served is told once on standard
    // error, and the program goes on without it.
    void serveWebPage(const std::optional<std::string>& listen, bool byDefault);

    // Feed settings given on the command line, each in place of its config.ini key; before
    // load().
    void setFeedOverrides(FeedTexts texts) { feedOverrides_ = std::move(texts); }
    // The TCP and serial sources and the forwarding, built by load(); nothing when none is set.
    Feeds* feeds() { return feeds_.get(); }
    // The station's status with the runtime's part: the port bound, the feeds, the spots, this
    // run's counts and the page's address. Every face shows this one snapshot.
    StationStatus status() const;
    // The feeds' state for the status bar and the web page; "" when no feed is set.
    std::string feedStatus() const { return feeds_ ? feeds_->statusText() : std::string(); }
    // Called when a source's state changes (the forwarding's failure count is read, not told).
    std::function<void()> feedStatusChanged;
    // While a modal box is open nothing is read, from the UDP port or the streams.
    void setDeliveryPaused(bool paused);
    // Runs after each tick of the watchdog timer has been handled, and at the end of the
    // watchdog's restart pause, once monitoring was started again (or failed to).
    std::function<void()> afterTimerTick;
    // The station log in the data folder, from the end of start-up on (null before); its
    // stateText() is for a status bar.
    const StationLogRecorder* stationLog() const { return station_->log(); }
    // Told each alert that config.ini's AlertKm raises (the window shows it), beside the
    // AlertCommand, which load() sets up.
    std::function<void(const AlertFacts&)> alertRaised;
    // Holds every spot back (--no-spots): shown, logged and printed as not sent.
    void setSpotsOff(bool off);
    // What this run did, and the spots' state; failures are said on standard error.
    const SpotWatch& spotWatch() const { return spotWatch_; }
    // The UDP port bound while monitoring, else 0.
    int boundPort() const { return boundPort_; }
    // Where the web page is served ("http://127.0.0.1:8158/"), or "" when it is not.
    std::string webPageUrl() const;
    // The ships' names heard in static data on every feed and kept in the log.
    const NameCache& shipNames() const { return station_->names(); }

  private:
    void seedWebPage(MemoryWebData& data);
    SystemClock clock_;
    PosixFileSystem fs_;
    UdpReceiveSocket winsock1_;
    WatchedReceiveSocket watchedWinsock1_{winsock1_};
    UdpSpotSocket winsock2_;
    SwitchedSpotSocket switchedWinsock2_{winsock2_};
    std::ostream* events_;
    EventLog::Format format_;
    unsigned eventTags_;
    QTimer timerRX_;
    QTimer restartPause_;
    std::function<void()> resumeAfterPause_;
    std::unique_ptr<Station> station_;
    Form1* form_ = nullptr;
    std::unique_ptr<EventLog> eventLog_;
    struct WebPage;
    std::unique_ptr<WebPage> webPage_;
    FeedTexts feedOverrides_;
    std::unique_ptr<Feeds> feeds_;
    int boundPort_ = 0;
    std::string webPageUrl_;
    SpotWatch spotWatch_;
    std::unique_ptr<AlertCommand> alertCommand_;
    std::unique_ptr<AlertRule> alertRule_;

    void startFeeds();
    void startAlerts();
    void reportFeed(const std::string& message);
    void openStationLog();
    void readSpotNames();
};

}  // namespace brenlow
