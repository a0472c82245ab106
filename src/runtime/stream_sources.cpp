#include "runtime/stream_sources.h"

#include <algorithm>

namespace brenlow {

StreamSource::StreamSource(DatagramHandler onDatagram, Reporter report)
    : splitter_(std::move(onDatagram)), report_(std::move(report)) {}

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
    if (outageReported_) {
        outageReported_ = false;
        report_(message);
    }
}

// ---- TcpStreamSource -------------------------------------------------------------------

int TcpStreamSource::nextRetrySeconds(int seconds) {
    return std::min(seconds * 2, kLastRetrySeconds);
}

TcpStreamSource::TcpStreamSource(HostPort server, DatagramHandler onDatagram, Reporter report)
    : StreamSource(std::move(onDatagram), std::move(report)),
      server_(std::move(server)),
      name_("TCP " + hostPortText(server_)) {
    socket_.setReadBufferSize(kReadBufferBytes);
    retryTimer_.setSingleShot(true);
    connectTimer_.setSingleShot(true);
    QObject::connect(&retryTimer_, &QTimer::timeout, [this] { connectNow(); });
    QObject::connect(&connectTimer_, &QTimer::timeout,
                     [this] { failed(QStringLiteral("no answer to the connection")); });
    QObject::connect(&socket_, &QTcpSocket::connected, [this] {
        connectTimer_.stop();
        setState(name_ + " connected");
        recovered(name_ + ": connected");
    });
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { readAvailable(); });
    QObject::connect(&socket_, &QTcpSocket::errorOccurred,
                     [this](QAbstractSocket::SocketError) { failed(socket_.errorString()); });
    QObject::connect(&socket_, &QTcpSocket::disconnected,
                     [this] { failed(QStringLiteral("the server closed the connection")); });
    setState(name_ + " stopped");
}

TcpStreamSource::~TcpStreamSource() {
    running_ = false;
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
    socket_.abort();
    resetLine();
    setState(name_ + " stopped");
}

void TcpStreamSource::connectNow() {
    if (!running_) {
        return;
    }
    socket_.abort();
    resetLine();
    dataSeen_ = false;
    setState(name_ + " connecting");
    connectTimer_.start(kConnectTimeoutMs);
    // A host name is looked up by Qt off the event thread; nothing here waits.
    socket_.connectToHost(QString::fromStdString(server_.host), server_.port);
}

void TcpStreamSource::failed(const QString& reason) {
    // One failure often comes as an error and a disconnection; the first one counts.
    if (!running_ || retryTimer_.isActive()) {
        return;
    }
    connectTimer_.stop();
    const int wait = retrySeconds_;
    retrySeconds_ = nextRetrySeconds(retrySeconds_);
    // Started first: the abort below signals the disconnection once more.
    retryTimer_.start(wait * 1000);
    // Bytes of a dropped connection still in Qt's buffer are the sender's last lines.
    readAvailable();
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
        if (!dataSeen_) {
            // A server that takes connections and closes them at once does not reset the
            // wait; one that sends does.
            dataSeen_ = true;
            retrySeconds_ = kFirstRetrySeconds;
        }
        feed(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!running_) {
            break;
        }
    }
}

}  // namespace brenlow
