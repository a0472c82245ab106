/*
 * Turns incoming bytes into lines for the datagram handler and keeps a TCP connection going
 * through failures. The base class holds what sources share: the line splitter, the pause flag,
 * the state text and the flag that limits failure reports to one per outage. The TCP source is
 * driven by its socket's signals and three timers: connectNow() leads to connected() or failed(),
 * failed() starts the retry timer, and that timer leads back to connectNow(). running_ gates this
 * cycle, so stop() and the destructor clear it before they abort the socket.
 */
#include "runtime/stream_sources.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QSignalBlocker>
#include <algorithm>

namespace brenlow {

StreamSource::StreamSource(DatagramHandler onDatagram, Reporter report)
    : splitter_(std::move(onDatagram)), report_(std::move(report)) {}

// Bytes that came during the pause have already been signalled, and Qt does not signal them again,
// so they are fetched here instead of waiting for the next arrival.
void StreamSource::setPaused(bool paused) {
    paused_ = paused;
    if (!paused) {
        readAvailable();
    }
}

void StreamSource::setState(std::string text) {
    if (text == state_) {
        return;
    }
    // Stored before the callback runs, so that a listener asking stateText() gets the new text.
    state_ = std::move(text);
    if (stateChanged) {
        stateChanged();
    }
}

void StreamSource::reportFailure(const std::string& message) {
    if (!outageReported_) {
        outageReported_ = true;
        report_(message);
    }
}

void StreamSource::recovered(const std::string& message) {
    // Silent unless a failure was reported, so a first connection that succeeds at once is not
    // announced.
    if (outageReported_) {
        outageReported_ = false;
        report_(message);
    }
}

// ---- TcpStreamSource -------------------------------------------------------------------

namespace {

// "10 minutes", "1 minute", "300 ms".
std::string silenceText(int ms) {
    // Minutes are used for whole ones: 600000 gives "10 minutes", while 90000 stays "90000 ms".
    if (ms % 60000 != 0) {
        return std::to_string(ms) + " ms";
    }
    const int minutes = ms / 60000;
    return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

int TcpStreamSource::nextRetrySeconds(int seconds) {
    // From 1 the waits run 2, 4, 8, 16, 32; then 64 is cut to 60, where it stays.
    return std::min(seconds * 2, kLastRetrySeconds);
}

TcpStreamSource::TcpStreamSource(HostPort server, DatagramHandler onDatagram, Reporter report)
    : StreamSource(std::move(onDatagram), std::move(report)),
      server_(std::move(server)),
      name_("TCP " + hostPortText(server_)) {
    socket_.setReadBufferSize(kReadBufferBytes);
    // A single-shot timer is inactive once it has fired. failed() relies on this: an active retry
    // timer means the failure at hand has been dealt with.
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    silenceTimer_.setSingleShot(true);
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] { connectNow(); });
    QObject::connect(&silenceTimer_, &QTimer::timeout, [this] { checkSilence(); });
    QObject::connect(&connectTimer_, &QTimer::timeout,
                     [this] { failed(QStringLiteral("no answer to the connection")); });
    QObject::connect(&socket_, &QTcpSocket::connected, [this] { connected(); });
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { readAvailable(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred,
                     [this](QAbstractSocket::SocketError) { failed(socket_.errorString()); });
    QObject::connect(&socket_, &QTcpSocket::disconnected,
                     [this] { failed(QStringLiteral("the server closed the connection")); });
    setState(name_ + " stopped");
}

TcpStreamSource::~TcpStreamSource() {
    running_ = false;
    // The abort signals a disconnection; cutting the signals first keeps it from calling into an
    // object that is being destroyed.
    QObject::disconnect(&socket_, nullptr, nullptr, nullptr);
    socket_.abort();
}

void TcpStreamSource::start() {
    if (running_) {
        return;
    }
    running_ = true;
    retrySeconds_ = kFirstRetrySeconds;
    connectNow();
}

void TcpStreamSource::stop() {
    running_ = false;
    retryTimer_.stop();
    connectTimer_.stop();
    silenceTimer_.stop();
    // running_ is already false, so failed() ignores the disconnection signalled here.
    socket_.abort();
    resetLine();
    setState(name_ + " stopped");
}

void TcpStreamSource::connectNow() {
    if (!running_) {
        return;
    }
    {
        // A connection given up on purpose is no failure.
        const QSignalBlocker quiet(socket_);
        socket_.abort();
    }
    silenceTimer_.stop();
    // Half a line from the old connection must not be joined to the first bytes of the new one.
    resetLine();
    dataSeen_ = false;
    setState(name_ + " connecting");
    // Covers the name lookup as well as the connection itself; connected() and failed() stop it.
    connectTimer_.start(kConnectTimeoutMs);
    // A host name is looked up by Qt off the event thread; nothing here waits.
    socket_.connectToHost(QString::fromStdString(server_.host), server_.port);
}

void TcpStreamSource::connected() {
    connectTimer_.stop();
    // Linux's own keepalive waits two hours before its first probe.
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    // With these values a peer that vanished is noticed after about 60 + 6 * 10 = 120 seconds
    // without traffic.
    const auto fd = static_cast<int>(socket_.socketDescriptor());
    for (const auto& [option, value] : {std::pair{TCP_KEEPIDLE, kKeepAliveIdleSeconds},
                                        std::pair{TCP_KEEPINTVL, kKeepAliveIntervalSeconds},
                                        std::pair{TCP_KEEPCNT, kKeepAliveProbes}}) {
        ::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value);
    }
    lastHeard_.start();
    silenceTimer_.start(silenceLimitMs_);
    setState(name_ + " connected");
    recovered(name_ + ": connected");
}

// Bytes only note the time; the timer looks at it when it is due.
void TcpStreamSource::checkSilence() {
    // With a limit of 600000 ms and the last bytes read 240000 ms after connecting, the first
    // check finds 360000 ms of silence and comes back after the remaining 240000.
    const qint64 left = silenceLimitMs_ - lastHeard_.elapsed();
    if (left > 0) {
        silenceTimer_.start(static_cast<int>(left));
        return;
    }
    // tell() leaves the outage flag alone, so the connection that follows is not announced as a
    // recovery.
    if (!silenceReported_) {
        silenceReported_ = true;
        std::string message = name_;
        message += ": nothing heard for ";
        message += silenceText(silenceLimitMs_);
        message += "; connecting afresh after each such silence (not told again)";
        tell(message);
    }
    connectNow();
}

void TcpStreamSource::failed(const QString& reason) {
    // One failure often comes as an error and a disconnection; the first one counts.
    if (!running_ || retryTimer_.isActive()) {
        return;
    }
    connectTimer_.stop();
    silenceTimer_.stop();
    // This failure waits the current time, the next one twice that. The doubling comes before the
    // readAvailable() below, which puts the wait back to the first value if it delivers the
    // connection's first bytes.
    const int wait = retrySeconds_;
    retrySeconds_ = nextRetrySeconds(retrySeconds_);
    // Started first: the abort below signals the disconnection once more.
    retryTimer_.start(wait * 1000);
    // Bytes of a dropped connection still in Qt's buffer are the sender's last lines.
    readAvailable();
    // After a connection timeout the attempt is still under way and is ended here.
    socket_.abort();
    const std::string why = reason.toStdString();
    setState(name_ + " reconnecting in " + std::to_string(wait) + " s: " + why);
    reportFailure(name_ + ": " + why + "; reconnecting by itself");
}

void TcpStreamSource::readAvailable() {
    if (paused()) {
        return;
    }
    while (socket_.bytesAvailable() > 0) {
        const QByteArray bytes = socket_.read(64 * 1024);
        if (bytes.isEmpty()) {
            break;
        }
        lastHeard_.start();
        if (!dataSeen_) {
            // A server that takes connections and closes them at once does not reset the
            // wait; one that sends does.
            dataSeen_ = true;
            retrySeconds_ = kFirstRetrySeconds;
        }
        feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        // The handler behind feed() may have called stop().
        if (!running_) {
            break;
        }
    }
}

}  // namespace brenlow
