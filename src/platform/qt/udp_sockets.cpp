/*
 * Carries UDP both ways on Linux under Qt's event loop: one class receives datagrams for a
 * callback, the other sends text to a host whose name is resolved on a detached thread. Bind opens
 * the receiving descriptor and arms a notifier, whose wake-ups run readPending until the queue is
 * drained, delivery is paused or the socket changes. On the sending side setRemoteHost schedules a
 * lookup, and later calls such as SendData collect its answer. Members carry no lock, so each
 * object belongs to one thread; the Lookup record alone is shared, under its mutex.
 */
#include "platform/qt/udp_sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netdb.h>

#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace brenlow {
namespace {

// At most this many datagrams are handled per wake-up; the notifier is level-triggered, so
// the rest follows on the next turn of the event loop, after timers and window events.
constexpr int kMaxDatagramsPerWakeup = 4096;
// Larger than any UDP payload over IPv4 (65507) or IPv6 (65527).
constexpr std::size_t kMaxDatagramBytes = 65536;

// A port in use is renumbered to 10048, which the bind message logic expects; other errno values
// pass through unchanged.
SocketError errnoError(int err) {
    if (err == EADDRINUSE) {
        return {kErrorPortInUse, std::strerror(err)};
    }
    return {err, std::strerror(err)};
}

void setReceiveBuffer(int fd, int bytes) {
    // The forced variant passes the system's limit but needs privileges; the plain one is
    // capped by net.core.rmem_max.
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
        // A failure here is ignored, since the socket still works with the system's default
        // buffer.
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }
}

// Non-blocking, because readPending reads until recv reports EAGAIN and would otherwise hang the
// event loop on an empty queue. Close-on-exec keeps a child process from holding the port.
int openUdp(int family) {
    return ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

}  // namespace

// ---- UdpReceiveSocket ----------------------------------------------------------------

UdpReceiveSocket::UdpReceiveSocket() : buffer_(kMaxDatagramBytes) {}

UdpReceiveSocket::~UdpReceiveSocket() {
    Close();
}

std::optional<SocketError> UdpReceiveSocket::Bind() {
    if (fd_ >= 0) {
        return SocketError{kErrorInvalidState, "Invalid operation at current state"};
    }
    // The port is later cast to 16 bits, so without this check 65536 would become 0 and bind to a
    // port of the system's choice.
    if (localPort_ < 0 || localPort_ > 65535) {
        return SocketError{
            EINVAL, "Port " + std::to_string(localPort_) + " is outside the range 0 to 65535"};
    }
    auto error = bindFamily(AF_INET6);
    if (error && (error->number == EAFNOSUPPORT || error->number == EADDRNOTAVAIL)) {
        // No IPv6 on this system: all IPv4 addresses are what "all local addresses" means.
        error = bindFamily(AF_INET);
    }
    if (error) {
        return error;
    }
    ++generation_;
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    // A pause set while the socket was closed still holds, since paused_ outlives the notifier.
    notifier_->setEnabled(!paused_);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readPending(); });
    return std::nullopt;
}

std::optional<SocketError> UdpReceiveSocket::bindFamily(int family) {
    int fd = openUdp(family);
    if (fd < 0) {
        return errnoError(errno);
    }
    int rc = 0;
    if (family == AF_INET6) {
        int off = 0;
        // With this option off, one IPv6 socket also receives IPv4 traffic, so no second
        // descriptor is needed.
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
        sockaddr_in6 addr{};
        addr.sin6_family = AF_INET6;
        addr.sin6_addr = in6addr_any;
        addr.sin6_port = htons(static_cast<uint16_t>(localPort_));
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } else {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_ANY);
        addr.sin_port = htons(static_cast<uint16_t>(localPort_));
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    }
    if (rc != 0) {
        // Saved first, because close may overwrite errno.
        int err = errno;
        ::close(fd);
        return errnoError(err);
    }
    setReceiveBuffer(fd, kReceiveBufferBytes);
    // Set only after the bind succeeds, so a failed attempt leaves the object closed and Bind can
    // be called again.
    fd_ = fd;
    return std::nullopt;
}

void UdpReceiveSocket::Close() {
    if (fd_ < 0) {
        return;
    }
    ++generation_;
    // The notifier goes before the descriptor; otherwise the event loop could watch a number the
    // system has already given to another file.
    notifier_.reset();
    ::close(fd_);
    fd_ = -1;
}

void UdpReceiveSocket::setDeliveryPaused(bool paused) {
    paused_ = paused;
    if (notifier_) {
        // Enabling is enough to resume: datagrams queued during the pause wake the level-triggered
        // notifier.
        notifier_->setEnabled(!paused);
    }
}

int UdpReceiveSocket::boundPort() const {
    if (fd_ < 0) {
        return 0;
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return 0;
    }
    if (addr.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&addr)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&addr)->sin_port);
}

void UdpReceiveSocket::readPending() {
    // A handler may close and bind again within one call, which leaves fd_ valid, so only the
    // changed count reveals that this run is over.
    const uint64_t generation = generation_;
    for (int i = 0; i < kMaxDatagramsPerWakeup && !paused_; ++i) {
        ssize_t n = ::recv(fd_, buffer_.data(), buffer_.size(), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;  // EAGAIN: drained; anything else: nothing more to read now
        }
        // The view points into buffer_, which the next recv overwrites, so a handler must copy
        // what it keeps. A zero-length datagram gives n = 0 and is delivered as an empty view; it
        // does not mean end of stream.
        if (onDatagram_) {
            onDatagram_(std::string_view(buffer_.data(), static_cast<std::size_t>(n)));
        }
        if (generation != generation_) {
            break;  // the handler closed (or re-bound) the socket
        }
    }
    // Runs even when nothing was read or the handler closed the socket, so output buffered before
    // that still gets its flush.
    if (onBatchEnd_) {
        onBatchEnd_();
    }
}

// ---- UdpSpotSocket -------------------------------------------------------------------

// One lookup's answer, shared with the thread that asks the resolver. Nobody waits for that
// thread: a resolver that never answers must not hold up a stop, so the thread is left to
// finish on its own and the last owner frees the answer.
struct UdpSpotSocket::Lookup {
    // Guards the three fields below, which the lookup thread writes and collectLookup reads.
    std::mutex mutex;
    bool done = false;
    int error = 0;  // getaddrinfo's result
    std::vector<QHostAddress> addresses;
};

namespace {

// The resolver's answer as Qt's own lookup words it.
QString lookupErrorText(int error) {
    // EAI_NODATA is guarded because some C libraries don't define it. Codes not listed, such as
    // EAI_AGAIN, keep the resolver's own wording.
    switch (error) {
        case EAI_NONAME:
        case EAI_FAIL:
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
            return QStringLiteral("Host not found");
        default:
            return QString::fromLocal8Bit(gai_strerror(error));
    }
}

}  // namespace

// Blocks until the resolver answers, so it runs on the lookup thread and, being static, touches no
// socket state.
int UdpSpotSocket::systemResolver(const QByteArray& name, std::vector<QHostAddress>& found) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* results = nullptr;
    int error = ::getaddrinfo(name.constData(), nullptr, &hints, &results);
    // A resolver that rejects AI_ADDRCONFIG is asked again without it.
    if (error == EAI_BADFLAGS) {
        hints.ai_flags = 0;
        error = ::getaddrinfo(name.constData(), nullptr, &hints, &results);
    }
    if (error == 0) {
        for (const addrinfo* a = results; a != nullptr; a = a->ai_next) {
            if (a->ai_family == AF_INET || a->ai_family == AF_INET6) {
                found.emplace_back(a->ai_addr);
            }
        }
        ::freeaddrinfo(results);
    }
    return error;
}

UdpSpotSocket::UdpSpotSocket(uint16_t remotePort, Resolver resolver)
    : remotePort_(remotePort), resolver_(std::move(resolver)), lookupSoon_(new QTimer) {
    lookupSoon_->setSingleShot(true);
    lookupSoon_->setInterval(0);
    QObject::connect(lookupSoon_.get(), &QTimer::timeout, [this] { startLookup(); });
}

// A lookup still in flight is abandoned; its thread ends when the resolver answers.
UdpSpotSocket::~UdpSpotSocket() {
    closeSocket();
}

bool UdpSpotSocket::isResolved() {
    collectLookup();
    return !address_.isNull();
}

bool UdpSpotSocket::isLookingUp() {
    collectLookup();
    // The timer counts too, so a name just set reads as being looked up before its thread exists.
    return lookup_ != nullptr || lookupSoon_->isActive();
}

void UdpSpotSocket::setRemoteHost(const std::string& host) {
    lookupSoon_->stop();
    // A late answer for the previous name lands in a record this object no longer holds, so it
    // cannot become the new host's address.
    lookup_.reset();
    host_ = host;
    address_.clear();
    lookupError_.clear();
    // A numeric address is usable at once, needs no resolver and is never refreshed.
    literal_ = address_.setAddress(QString::fromLatin1(host.data(), qsizetype(host.size())));
    if (!literal_) {
        address_.clear();
        lookupSoon_->start();
    }
}

void UdpSpotSocket::startLookup() {
    // A send can arrive here before the timer fires; stopping it avoids a second lookup of the
    // same name.
    lookupSoon_->stop();
    if (host_.empty() || lookup_) {
        return;
    }
    const QByteArray name = QUrl::toAce(QString::fromLatin1(host_.data(), qsizetype(host_.size())));
    if (name.isEmpty()) {
        lookupError_ = QStringLiteral("Invalid hostname");
        return;
    }
    auto lookup = std::make_shared<Lookup>();
    try {
        // Captures copies and not `this`, so the socket may be destroyed while the thread still
        // runs.
        std::thread([lookup, name, resolver = resolver_] {
            std::vector<QHostAddress> addresses;
            // The resolver runs before the lock is taken, so collectLookup never waits for it.
            const int error = resolver(name, addresses);
            const std::lock_guard lock(lookup->mutex);
            lookup->error = error;
            lookup->addresses = std::move(addresses);
            lookup->done = true;
        }).detach();
    } catch (const std::system_error& e) {
        lookupError_ = QString::fromLocal8Bit(e.what());
        return;
    }
    // Stored only once the thread has started; if that failed, lookup_ stays null and a later send
    // can try again.
    lookup_ = std::move(lookup);
}

void UdpSpotSocket::collectLookup() {
    if (!lookup_) {
        return;
    }
    std::vector<QHostAddress> addresses;
    {
        const std::lock_guard lock(lookup_->mutex);
        if (!lookup_->done) {
            return;
        }
        addresses = std::move(lookup_->addresses);
        if (lookup_->error != 0) {
            lookupError_ = lookupErrorText(lookup_->error);
        } else if (addresses.empty()) {
            lookupError_ = QStringLiteral("no address");
        }
    }
    // Dropped after the lock is released, since this may free the record and the mutex inside it.
    lookup_.reset();
    if (addresses.empty()) {
        return;  // keep an address that worked before; a failed refresh is no reason to stop
    }
    QHostAddress chosen = addresses.front();
    // The first IPv4 address wins over the resolver's order: IPv6, IPv4, IPv4 picks the second
    // entry. With no IPv4 entry the front one stands.
    for (const QHostAddress& a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            chosen = a;
            break;
        }
    }
    address_ = chosen;
    resolvedAt_ = std::chrono::steady_clock::now();
    lookupError_.clear();
}

std::optional<SocketError> UdpSpotSocket::openSocket(int family) {
    closeSocket();
    int fd = openUdp(family);
    if (fd < 0) {
        return errnoError(errno);
    }
    // All zero apart from the family, which means any local address and a port chosen by the
    // system.
    sockaddr_storage local{};
    local.ss_family = static_cast<sa_family_t>(family);
    socklen_t len = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), len) != 0) {
        int err = errno;
        ::close(fd);
        return errnoError(err);
    }
    fd_ = fd;
    fdFamily_ = family;
    return std::nullopt;
}

void UdpSpotSocket::closeSocket() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        fdFamily_ = 0;
    }
}

std::optional<SocketError> UdpSpotSocket::Bind() {
    // Before the name is resolved this picks IPv4; SendData reopens the socket if the address
    // turns out to be IPv6.
    int family = address_.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
    return openSocket(family);
}

std::optional<SocketError> UdpSpotSocket::Close() {
    closeSocket();
    return std::nullopt;
}

std::optional<SocketError> UdpSpotSocket::SendData(std::string_view text) {
    collectLookup();
    if (address_.isNull()) {
        const bool failed = !lookupError_.isEmpty();
        // Built before startLookup, which may change lookupError_. While a retry is under way,
        // sends keep reporting the earlier failure.
        SocketError error =
            failed ? SocketError{kErrorHostNotFound,
                                 "Host " + host_ + " not found: " + lookupError_.toStdString()}
                   : SocketError{kErrorHostNotResolvedYet,
                                 host_.empty() ? std::string("No spot host set")
                                               : "Host " + host_ + " not resolved yet"};
        startLookup();
        return error;
    }
    // An address resolved seven hours ago starts a refresh, yet this spot still goes to the old
    // one; at five hours nothing is started.
    if (!literal_ && !lookup_ &&
        std::chrono::steady_clock::now() - resolvedAt_ > kAddressLifetime) {
        startLookup();
    }

    sockaddr_storage remote{};
    socklen_t len = 0;
    int family = AF_INET;
    if (address_.protocol() == QAbstractSocket::IPv6Protocol) {
        family = AF_INET6;
        auto* a6 = reinterpret_cast<sockaddr_in6*>(&remote);
        a6->sin6_family = AF_INET6;
        a6->sin6_port = htons(remotePort_);
        const Q_IPV6ADDR bytes = address_.toIPv6Address();
        std::memcpy(&a6->sin6_addr, bytes.c, sizeof a6->sin6_addr);
        a6->sin6_scope_id = address_.scopeId().toUInt();
        len = sizeof(sockaddr_in6);
    } else {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&remote);
        a4->sin_family = AF_INET;
        a4->sin_port = htons(remotePort_);
        // Qt returns the IPv4 address in host byte order, so it is swapped here; the IPv6 bytes
        // above are already in network order.
        a4->sin_addr.s_addr = htonl(address_.toIPv4Address());
        len = sizeof(sockaddr_in);
    }
    if (fd_ < 0 || fdFamily_ != family) {
        if (auto error = openSocket(family)) {
            return error;
        }
    }
    // A full send buffer returns an error at once instead of stalling the caller, and the spot is
    // not retried here.
    ssize_t n = ::sendto(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                         reinterpret_cast<const sockaddr*>(&remote), len);
    if (n < 0) {
        return errnoError(errno);
    }
    if (static_cast<std::size_t>(n) != text.size()) {
        return SocketError{EMSGSIZE, "Datagram sent in part only"};
    }
    return std::nullopt;
}

}  // namespace brenlow
