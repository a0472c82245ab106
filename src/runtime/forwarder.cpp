/*
 * Passes datagrams from the event thread to a sending thread, which sends them on over one UDP
 * socket. Destinations that are literal addresses become targets at construction, names when their
 * lookup answers, and a change of listening port checks them all again. A datagram goes from
 * send() into a gathered batch, from flush() into the queue under the mutex, and from there
 * sendLoop() takes everything at once and sends it without holding the lock. The mutex guards the
 * queue, the targets and the two flags; the counters both threads touch are atomic.
 */
#include "runtime/forwarder.h"

#include <netinet/in.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>

#include <QHostInfo>
#include <QNetworkInterface>
#include <cstring>
#include <system_error>

namespace brenlow {
namespace {

// An IPv4 address written as IPv6 (::ffff:a.b.c.d) is that IPv4 address.
QHostAddress plain(const QHostAddress& address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : address;
}

// Takes the first IPv4 address, wherever it stands in the list, as either kind of forwarding
// socket can send to it. Without one the first address is used, and an empty list gives a null
// address, which resolved() treats as a failure.
QHostAddress preferred(const QList<QHostAddress>& addresses) {
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            return a;
        }
    }
    return addresses.isEmpty() ? QHostAddress() : addresses.front();
}

// The address as the forwarding socket of `family` sends to it: an IPv4 address goes to a
// dual-stack IPv6 socket as ::ffff:a.b.c.d. False when that family cannot reach it.
bool socketAddress(const QHostAddress& address, quint16 port, int family, sockaddr_storage& out,
                   socklen_t& length) {
    out = {};
    const QHostAddress a = plain(address);
    if (family == AF_INET) {
        if (a.protocol() != QAbstractSocket::IPv4Protocol) {
            return false;
        }
        auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        // toIPv4Address() gives the number in host byte order, while the socket structure wants
        // network order.
        v4->sin_addr.s_addr = htonl(a.toIPv4Address());
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    const Q_IPV6ADDR bytes =
        a.protocol() == QAbstractSocket::IPv4Protocol
            ? QHostAddress(QStringLiteral("::ffff:") + a.toString()).toIPv6Address()
            : a.toIPv6Address();
    std::memcpy(&v6->sin6_addr, bytes.c, sizeof v6->sin6_addr);
    v6->sin6_scope_id = a.scopeId().toUInt();
    length = sizeof(sockaddr_in6);
    return true;
}

// Sets `family` to match the descriptor returned, since every target address must later be built
// for that family. The result is negative when neither kind of socket could be opened.
int openForwardingSocket(int& family) {
    family = AF_INET6;
    int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
        // With this option off the IPv6 socket also carries IPv4, which the ::ffff: addresses
        // built by socketAddress() depend on.
        int off = 0;
        ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        return fd;
    }
    // No IPv6 on this system.
    family = AF_INET;
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

}  // namespace

std::size_t RecentDatagrams::slotOf(std::string_view bytes) {
    return std::hash<std::string_view>{}(bytes) % kSlots;
}

// A repeat does not renew the time noted, so the window runs from the first sighting: bytes noted
// at 10 s are a repeat at 14 s, but at 15 s they count as new and are noted again.
bool RecentDatagrams::seenElseNote(std::string_view bytes, Clock::time_point now) {
    const std::uint64_t hash = std::hash<std::string_view>{}(bytes);
    Slot& slot = slots_[slotOf(bytes)];
    // A slot never used has hash 0 and a zero time; the test of the time keeps it from matching
    // bytes whose hash happens to be 0.
    if (slot.hash == hash && slot.noted != Clock::time_point{} && now - slot.noted < kWindow) {
        return true;
    }
    slot = {hash, now};
    return false;
}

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

void Forwarder::systemLookup(const QString& host, QObject* context,
                             std::function<void(const QHostInfo&)> answer) {
    QHostInfo::lookupHost(host, context, std::move(answer));
}

Forwarder::Forwarder(std::vector<HostPort> destinations, Reporter report, const HostLookup& lookup)
    : report_(std::move(report)) {
    flushTimer_.setSingleShot(true);
    // An interval of 0 fires once the event loop has dealt with the events already waiting, so
    // datagrams read in the same turn leave as one batch.
    flushTimer_.setInterval(0);
    QObject::connect(&flushTimer_, &QTimer::timeout, [this] { flush(); });
    fd_ = openForwardingSocket(family_);
    if (fd_ < 0) {
        report_(std::string("Forward: no socket to send from: ") + std::strerror(errno) +
                "; nothing is forwarded");
        // Returning here, or after a failed thread start below, leaves `destinations_` empty and
        // `activeCount_` at 0, so send() drops out at once and nothing gathers for a thread that
        // does not exist.
        return;
    }
    try {
        sender_ = std::thread([this] { sendLoop(); });
    } catch (const std::system_error& e) {
        report_(std::string("Forward: ") + e.what() + "; nothing is forwarded");
        return;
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
        // A null address marks the destination as unresolved, and rebuild() passes over it.
        d.address.clear();
        d.lookingUp = true;
        // The answer carries the index, not a reference; it stays valid because `destinations_`
        // keeps its size and order after the loop above.
        lookup(host, &lookupContext_, [this, i](const QHostInfo& info) {
            resolved(i, preferred(info.addresses()),
                     info.error() == QHostInfo::NoError ? QString() : info.errorString());
        });
    }
    rebuild();
}

Forwarder::~Forwarder() {
    if (sender_.joinable()) {
        {
            // Set under the mutex, so the change cannot fall between the thread's test of
            // `stopping_` and its wait, where the wake-up would be lost and join() would hang.
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        sender_.join();
    }
    // Closed only after the join, as the sending thread uses the descriptor until it ends.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::size_t Forwarder::lookupsPending() const {
    std::size_t n = 0;
    for (const Destination& d : destinations_) {
        n += d.lookingUp ? 1 : 0;
    }
    return n;
}

// Runs once for each name looked up. After a failure the address stays null and the name is not
// looked up again, so that destination is left out for the life of the forwarder.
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

// Works the list out afresh from all destinations and takes the lock only to move it in, so the
// sending thread is hardly held up. A destination the socket's family cannot reach is left out
// too, and `activeCount_` does not count it.
void Forwarder::rebuild() {
    std::vector<Target> targets;
    for (Destination& d : destinations_) {
        if (d.address.isNull()) {
            continue;
        }
        const bool refused = isOwnListeningPort(d.address, d.target.port, listeningPort_);
        // Reported only when a destination turns from accepted to refused, not at every rebuild. A
        // later change of port can lift the refusal.
        if (refused && !d.refused) {
            report_("Forward: " + hostPortText(d.target) +
                    " is Brenlow's own listening port on this host; nothing is forwarded there, "
                    "as every datagram would come back");
        }
        d.refused = refused;
        Target t{};
        if (!refused && socketAddress(d.address, d.target.port, family_, t.address, t.length)) {
            targets.push_back(t);
        }
    }
    activeCount_ = targets.size();
    const std::lock_guard lock(mutex_);
    targets_ = std::move(targets);
}

void Forwarder::send(std::string_view datagram) {
    // Tested before the datagram is noted, so bytes that went nowhere are not taken for a repeat
    // later.
    if (activeCount_ == 0) {
        return;
    }
    if (recent_.seenElseNote(datagram, RecentDatagrams::Clock::now())) {
        if (loopsCut_++ == 0) {
            const std::string window = std::to_string(RecentDatagrams::kWindow.count()) + " s";
            std::string message = "Forward: a datagram came in again within ";
            message += window;
            message +=
                " of being forwarded (a loop through another program that forwards here, or one "
                "sentence on two feeds); the same bytes are not forwarded twice within ";
            message += window;
            message += ", so a loop is cut";
            report_(message);
        }
        return;
    }
    // Hands the batch over early when it would outgrow the queue's own limit, without waiting for
    // the timer.
    if (gathered_.size() + datagram.size() > kMaxQueuedBytes) {
        flush();
    }
    gathered_.append(datagram);
    gatheredLengths_.push_back(static_cast<std::uint32_t>(datagram.size()));
    if (!flushTimer_.isActive()) {
        flushTimer_.start();
    }
}

void Forwarder::flush() {
    if (gatheredLengths_.empty()) {
        return;
    }
    bool wake = false;
    bool overflowed = false;
    {
        const std::lock_guard lock(mutex_);
        // The whole batch is dropped, not just the part that does not fit. With 4,000,000 bytes
        // queued and 300,000 gathered, the sum passes 4,194,304; if those were 100 datagrams for 2
        // destinations, 200 failures are counted.
        if (queued_.size() + gathered_.size() > kMaxQueuedBytes) {
            failures_ += gatheredLengths_.size() * activeCount_;
            overflowed = true;
        } else if (lengths_.empty()) {
            // The queue is empty here, so swapping hands the batch over without copying and gives
            // back buffers whose memory can be used again.
            queued_.swap(gathered_);
            lengths_.swap(gatheredLengths_);
        } else {
            queued_.append(gathered_);
            lengths_.insert(lengths_.end(), gatheredLengths_.begin(), gatheredLengths_.end());
        }
        // Waking the thread is a system call of its own: only when it sleeps.
        wake = senderWaiting_;
        // Cleared here rather than by the thread, so another flush before it has woken does not
        // notify it a second time.
        senderWaiting_ = false;
    }
    gathered_.clear();
    gatheredLengths_.clear();
    if (wake) {
        wake_.notify_one();
    }
    if (overflowed && !overflowReported_) {
        overflowReported_ = true;
        std::string message =
            "Forward: datagrams come faster than they can be sent; those that find ";
        message += std::to_string(kMaxQueuedBytes >> 20);
        message += " MB waiting are dropped and counted as failed sends";
        report_(message);
    }
}

void Forwarder::sendLoop() {
    std::string datagrams;
    std::vector<std::uint32_t> lengths;
    std::vector<Target> targets;
    std::vector<mmsghdr> messages;
    std::vector<iovec> parts;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // The condition is tested again after each wake-up, since a condition variable may
            // wake without cause.
            while (lengths_.empty() && !stopping_) {
                senderWaiting_ = true;
                wake_.wait(lock);
            }
            // Stopping comes before sending: whatever is still queued is discarded, so the
            // destructor does not wait for a backlog.
            if (stopping_) {
                return;
            }
            // Both local buffers were cleared at the end of the last round, so the swap leaves the
            // queue empty. The targets are copied because rebuild() may replace them while the
            // sends below run unlocked.
            datagrams.swap(queued_);
            lengths.swap(lengths_);
            targets = targets_;
        }
        // One system call for many datagrams, per destination.
        messages.resize(lengths.size());
        parts.resize(lengths.size());
        std::size_t offset = 0;
        // Cuts the joined bytes apart again: lengths 50, 70 and 40 give parts starting at 0, 50
        // and 120. They point into `datagrams`, which must not change until every target is
        // served.
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            parts[i] = {datagrams.data() + offset, lengths[i]};
            offset += lengths[i];
        }
        for (Target& t : targets) {
            for (std::size_t i = 0; i < lengths.size(); ++i) {
                messages[i] = {};
                messages[i].msg_hdr.msg_name = &t.address;
                messages[i].msg_hdr.msg_namelen = t.length;
                messages[i].msg_hdr.msg_iov = &parts[i];
                messages[i].msg_hdr.msg_iovlen = 1;
            }
            std::size_t done = 0;
            while (done < messages.size()) {
                // The system takes at most UIO_MAXIOV messages in a call, so a longer batch goes
                // out in several.
                const std::size_t count = std::min<std::size_t>(messages.size() - done, UIO_MAXIOV);
                const int n = ::sendmmsg(fd_, messages.data() + done, static_cast<unsigned>(count),
                                         MSG_DONTWAIT | MSG_NOSIGNAL);
                // sendmmsg() reports an error only when the first message of the call fails;
                // otherwise it returns how many went. If the 4th of 10 fails, the first call
                // returns 3, the next fails at the 4th, which is counted and skipped, and the
                // third starts at the 5th. `done` grows on each pass, so the loop ends.
                if (n <= 0) {
                    ++failures_;  // this one datagram; the rest are tried
                    ++done;
                } else {
                    sent_ += static_cast<uint64_t>(n);
                    done += static_cast<std::size_t>(n);
                }
            }
        }
        datagrams.clear();
        lengths.clear();
    }
}

std::string Forwarder::stateText() const {
    return "forwarding to " + std::to_string(activeCount_) + " of " +
           std::to_string(destinations_.size()) + " destinations, " +
           std::to_string(failures_.load()) + " failed sends";
}

}  // namespace brenlow
