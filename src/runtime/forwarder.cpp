#include "runtime/forwarder.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace brenlow {
namespace {

// An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
QHostAddress plain(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

QHostAddress preferred(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            return a;
        }
    }
    return addresses.isEmpty() ? QHostAddress() : addresses.front();
}

}  // namespace

bool isOwnListeningPort(const QHostAddress& address, int port, int listeningPort) {
    if (listeningPort <= 0 || port != listeningPort) {
        return false;
    }
    const QHostAddress a = plain(address);
    if (a.isLoopback() || a == QHostAddress(QHostAddress::AnyIPv4) ||
        a == QHostAddress(QHostAddress::AnyIPv6)) {
        return true;
    }
    for (const QHostAddress& own : QNetworkInterface::allAddresses()) {
        if (plain(own).isEqual(a, QHostAddress::TolerantConversion)) {
            return true;
        }
    }
    return false;
}

Forwarder::Forwarder(std::vector<HostPort> destinations, Reporter report)
    : report_(std::move(report)) {
    // One socket for both families where the system has IPv6.
    if (!socket_.bind(QHostAddress::Any, 0)) {
        socket_.bind(QHostAddress::AnyIPv4, 0);
    }
    destinations_.reserve(destinations.size());
    for (HostPort& d : destinations) {
        destinations_.push_back({std::move(d), {}, false, false});
    }
    for (std::size_t i = 0; i < destinations_.size(); ++i) {
        Destination& d = destinations_[i];
        const QString host = QString::fromStdString(d.target.host);
        if (d.address.setAddress(host)) {
            continue;
        }
        d.address.clear();
        d.lookingUp = true;
        QHostInfo::lookupHost(host, &lookupContext_, [this, i](const QHostInfo& info) {
            resolved(i, preferred(info.addresses()),
                     info.error() == QHostInfo::NoError ? QString() : info.errorString());
        });
    }
    rebuild();
}

Forwarder::~Forwarder() = default;

std::size_t Forwarder::lookupsPending() const {
    std::size_t n = 0;
    for (const Destination& d : destinations_) {
        n += d.lookingUp ? 1 : 0;
    }
    return n;
}

void Forwarder::resolved(std::size_t index, const QHostAddress& address, const QString& error) {
    Destination& d = destinations_[index];
    d.lookingUp = false;
    if (address.isNull()) {
        report_("Forward: " + hostPortText(d.target) + ": " +
                (error.isEmpty() ? std::string("no address") : error.toStdString()) +
                "; nothing is forwarded there");
        return;
    }
    d.address = address;
    rebuild();
}

void Forwarder::setListeningPort(int port) {
    listeningPort_ = port;
    rebuild();
}

void Forwarder::rebuild() {
    active_.clear();
    for (Destination& d : destinations_) {
        if (d.address.isNull()) {
            continue;
        }
        const bool refused = isOwnListeningPort(d.address, d.target.port, listeningPort_);
        if (refused && !d.refused) {
            report_("Forward: " + hostPortText(d.target) +
                    " is Brenlow's own listening port on this host; nothing is forwarded there, "
                    "as every datagram would come back");
        }
        d.refused = refused;
        if (!refused) {
            active_.push_back({d.address, d.target.port});
        }
    }
}

void Forwarder::send(std::string_view datagram) {
    for (const Target& t : active_) {
        const qint64 n =
            socket_.writeDatagram(datagram.data(), qint64(datagram.size()), t.address, t.port);
        if (n == qint64(datagram.size())) {
            ++sent_;
        } else {
            ++failures_;
        }
    }
}

std::string Forwarder::stateText() const {
    return "forwarding to " + std::to_string(active_.size()) + " of " +
           std::to_string(destinations_.size()) + " destinations, " + std::to_string(failures_) +
           " failed sends";
}

}  // namespace brenlow
