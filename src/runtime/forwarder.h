#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/feed_settings.h"

namespace brenlow {

// Sends every datagram on, unchanged, to a few UDP destinations (a chart plotter, an
// aggregator). Names are looked up once, in the background; until a name is answered its
// destination is skipped. A send never waits: a datagram the system does not take is counted
// as a failure and dropped. A destination that is Brenlow's own listening port on an address
// of this host is refused, since it would feed every datagram back in for ever.
class Forwarder {
  public:
    using Reporter = std::function<void(const std::string& message)>;

    Forwarder(std::vector<HostPort> destinations, Reporter report);
    ~Forwarder();
    Forwarder(const Forwarder&) = delete;
    Forwarder& operator=(const Forwarder&) = delete;

    // The UDP port Brenlow listens on now (0: not listening).
    void setListeningPort(int port);
    void send(std::string_view datagram);

    uint64_t sent() const { return sent_; }
    uint64_t failures() const { return failures_; }
    // Destinations datagrams go to now: resolved and not refused.
    std::size_t activeDestinations() const { return active_.size(); }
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
    void resolved(std::size_t index, const QHostAddress& address, const QString& error);
    // Rebuilds the list that send() walks, refusing loops.
    void rebuild();

    std::vector<Destination> destinations_;
    struct Target {
        QHostAddress address;
        quint16 port;
    };
    std::vector<Target> active_;
    Reporter report_;
    int listeningPort_ = 0;
    uint64_t sent_ = 0;
    uint64_t failures_ = 0;
    QUdpSocket socket_;
    // Owns the lookups' answers: gone with the forwarder, so a late answer finds nobody.
    QObject lookupContext_;
};

// True when `address`:`port` is where this host's Brenlow listens on `listeningPort`: a
// loopback or "any" address, or one of this host's own.
bool isOwnListeningPort(const QHostAddress& address, int port, int listeningPort);

}  // namespace brenlow
