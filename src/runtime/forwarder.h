#pragma once

#include <sys/socket.h>

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "settings/feed_settings.h"

namespace brenlow {

// The datagrams forwarded in the last few seconds, by a hash of their exact bytes: one that
// comes back within the window went round a loop (two stations forwarding to each other) and
// is not forwarded again. A small table of slots, one a hash; a collision only forgets.
class RecentDatagrams {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kWindow{5};
    static constexpr std::size_t kSlots = 1 << 14;

    // True when `bytes` were noted within kWindow before `now`; else notes them.
    bool seenElseNote(std::string_view bytes, Clock::time_point now);
    // The slot the bytes are noted in.
    static std::size_t slotOf(std::string_view bytes);

  private:
    struct Slot {
        std::uint64_t hash = 0;
        Clock::time_point noted{};
    };
    std::array<Slot, kSlots> slots_{};
};

// Sends every datagram on, unchanged, to a few UDP destinations (a chart plotter, an
// aggregator). Names are looked up once, in the background; until a name is answered its
// destination is skipped. The sending itself happens on a thread of its own: a send costs the
// system several microseconds per destination, several times the whole road of a datagram,
// so the event thread only gathers the bytes, and hands them over once per turn of the event
// loop (or flush()). Nothing waits: a datagram the system does not
// take, or one that finds the queue full, is counted as a failure and dropped. A destination that
// is Brenlow's own listening port on an address of this host is refused, since it would feed every
// datagram back in for ever; a datagram that came back through another program within a few
// seconds is not sent again (RecentDatagrams), and a queue that is full is said once.
class Forwarder {
  public:
    using Reporter = std::function<void(const std::string& message)>;
    // Looks a name up and answers on `context`'s thread, later, never at once.
    using HostLookup = std::function<void(const QString& host, QObject* context,
                                          std::function<void(const QHostInfo&)> answer)>;
    // Qt's lookup, through the system's resolver.
    static void systemLookup(const QString& host, QObject* context,
                             std::function<void(const QHostInfo&)> answer);

    Forwarder(std::vector<HostPort> destinations, Reporter report,
              const HostLookup& lookup = systemLookup);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // The UDP port Brenlow listens on now (0: not listening).
    void setListeningPort(int port);
    void send(std::string_view datagram);
    // Hands what send() gathered to the sending thread now, rather than at the end of this
    // turn of the event loop.
    void flush();

    // Datagrams handed to the system, and those it refused or that found the queue full; a
    // datagram counts once per destination.
    uint64_t sent() const { return sent_.load(); }
    uint64_t failures() const { return failures_.load(); }
    // Datagrams not forwarded as they came back within RecentDatagrams::kWindow.
    uint64_t loopsCut() const { return loopsCut_; }
    // Destinations datagrams go to now: resolved and not refused.
    std::size_t activeDestinations() const { return activeCount_; }
    std::size_t lookupsPending() const;
    // E.g. "forwarding to 2 of 2 destinations, 0 failed sends".
    std::string stateText() const;

  private:
    struct Destination {
        HostPort target;
        QHostAddress address;  // null until resolved
        bool lookingUp = false;
        bool refused = false;
    };
    struct Target {
        sockaddr_storage address;
        socklen_t length;
    };
    // Bytes waiting for the sending thread beyond which datagrams are dropped, not queued.
    static constexpr std::size_t kMaxQueuedBytes = 4 << 20;

    void resolved(std::size_t index, const QHostAddress& address, const QString& error);
    // Rebuilds the list of targets, refusing loops.
    void rebuild();
    void sendLoop();

    std::vector<Destination> destinations_;
    Reporter report_;
    int listeningPort_ = 0;
    int fd_ = -1;
    int family_ = 0;
    std::size_t activeCount_ = 0;
    RecentDatagrams recent_;
    uint64_t loopsCut_ = 0;
    bool overflowReported_ = false;
    // Gathered on the event thread since the last flush.
    std::string gathered_;
    std::vector<std::uint32_t> gatheredLengths_;
    QTimer flushTimer_;

    // Shared with the sending thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Target> targets_;
    std::string queued_;                  // the datagrams, one after the other
    std::vector<std::uint32_t> lengths_;  // and their lengths
    bool senderWaiting_ = false;
    bool stopping_ = false;
    std::atomic<uint64_t> sent_{0};
    std::atomic<uint64_t> failures_{0};
    std::thread sender_;
    // Owns the lookups' answers: gone with the forwarder, so a late answer finds nobody.
    QObject lookupContext_;
};

// True when `address`:`port` is where this host's Brenlow listens on `listeningPort`: a
// loopback or "any" address, or one of this host's own.
bool isOwnListeningPort(const QHostAddress& address, int port, int listeningPort);

}  // namespace brenlow
