#include "web/web_server.h"

#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QtHttpServer/QHttpServerRequest>
#include <QtHttpServer/QHttpServerResponder>
#include <algorithm>
#include <charconv>

#include "web/web_api.h"

namespace brenlow {
namespace {

const QByteArray kSecurityPolicy = "default-src 'self'";
const QString kLivePath = QStringLiteral("/api/live");
// How many requests of a connection were answered.
constexpr const char* kAnsweredProperty = "brenlowAnswered";

// An answer written straight to the socket, for a request the HTTP library never gets to see.
QByteArray refusal(int status) {
    const QByteArray body = reasonPhrase(status) + "\n";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + " " + reasonPhrase(status) +
                     "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                     QByteArray::number(body.size()) +
                     "\r\nConnection: close\r\nContent-Security-Policy: " + kSecurityPolicy +
                     "\r\nX-Content-Type-Options: nosniff\r\n";
    if (status == 405) {
        out += "Allow: GET\r\n";
    } else if (status == 426) {
        out += "Sec-WebSocket-Version: 13\r\n";
    }
    return out + "\r\n" + body;
}

// A header's value in a request head, "" when absent; names compare without case.
QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

bool asksForWebSocket(const QByteArray& upgrade, const QByteArray& connection) {
    return upgrade.compare("websocket", Qt::CaseInsensitive) == 0 &&
           connection.toLower().contains("upgrade");
}

// Why the live feed refuses a WebSocket at `path` asked for by `origin` of `host`; 0 when it
// takes it.
int liveRefusal(const QString& path, const QByteArray& origin, const QByteArray& host) {
    // A page of another site in the operator's browser may not listen in.
    if (!origin.isEmpty() && QUrl::fromEncoded(origin).authority().toUtf8() != host) {
        return 403;
    }
    return path == kLivePath ? 0 : 404;
}

// The status for a whole request head at the start of `bytes` that asks for a WebSocket the
// live feed refuses; 0 for anything else. Such a request is answered before the HTTP library
// reads it: the library hands every upgrade it read on to the WebSocket server, whatever the
// answer, and warns on standard error about a connection closed on the way.
int refusedUpgrade(QByteArray bytes) {
    while (bytes.startsWith("\r\n")) {
        bytes.remove(0, 2);
    }
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0) {
        return 0;
    }
    const QByteArray head = bytes.left(end);
    if (!asksForWebSocket(headerValue(head, "upgrade"), headerValue(head, "connection"))) {
        return 0;
    }
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    if (requestLine.size() != 3) {
        return 0;
    }
    // A handshake the WebSocket server would refuse, it refuses and then reads once more
    // from the closed connection, with a warning of its own.
    if (headerValue(head, "sec-websocket-key").isEmpty()) {
        return 400;
    }
    if (headerValue(head, "sec-websocket-version") != "13") {
        return 426;
    }
    return liveRefusal(QUrl::fromEncoded(requestLine[1]).path(), headerValue(head, "origin"),
                       headerValue(head, "host"));
}

}  // namespace

void WebServer::respond(const QHttpServerRequest& request, QTcpSocket* socket,
                        const HttpAnswer& answer) {
    auto responder = makeResponder(request, socket);
    responder.write(answer.body,
                    {{"Content-Type", answer.contentType},
                     {"Content-Security-Policy", kSecurityPolicy},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Cache-Control", "no-store"},
                     {"Referrer-Policy", "no-referrer"}},
                    static_cast<QHttpServerResponder::StatusCode>(answer.status));
}

std::optional<ListenAddress> parseListenAddress(std::string_view text) {
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, ec] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() ||
        port == 0 || port > 65535) {
        return std::nullopt;
    }
    ListenAddress where;
    where.port = static_cast<quint16>(port);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (host.find(':') == std::string_view::npos) {
            return std::nullopt;
        }
    } else if (host.find(':') != std::string_view::npos) {
        return std::nullopt;  // an IPv6 address goes in brackets
    }
    if (host == "localhost") {
        where.address = QHostAddress(QHostAddress::LocalHost);
        return where;
    }
    if (!where.address.setAddress(QString::fromLatin1(host.data(), qsizetype(host.size())))) {
        return std::nullopt;
    }
    return where;
}

// Takes each connection before the HTTP library does: refuses it past the limit, looks at
// what the client sends before the library parses it, and drops it when no whole request
// came in time.
class WebServer::Listener final : public QTcpServer {
  public:
    using QTcpServer::QTcpServer;

  protected:
    void incomingConnection(qintptr descriptor) override {
        clients_.erase(std::remove_if(clients_.begin(), clients_.end(),
                                      [](const QPointer<QTcpSocket>& s) { return s.isNull(); }),
                       clients_.end());
        if (static_cast<int>(clients_.size()) >= kMaxClients) {
            ::close(static_cast<int>(descriptor));
            return;
        }
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            ::close(static_cast<int>(descriptor));
            return;
        }
        clients_.emplace_back(socket);
        // Connected before the library's own, so this sees every byte first.
        auto screening = std::make_shared<QMetaObject::Connection>();
        *screening = connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            const QByteArray bytes = socket->peek(socket->bytesAvailable());
            int status =
                screenRequestHead(std::string_view(bytes.constData(), size_t(bytes.size())));
            if (status == 0) {
                status = refusedUpgrade(bytes);
            }
            if (status != 0) {
                disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
                socket->readAll();
                socket->write(refusal(status));
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Cut off a client that sends no whole request within the time, the first or the
        // next one; a live client has been handed to the WebSocket by then, and screening
        // is no longer connected.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, screening, seen = 0]() mutable {
            const int answered = socket->property(kAnsweredProperty).toInt();
            if (*screening && answered == seen) {
                socket->abort();
            }
            seen = answered;
        });
        timer->start(kRequestTimeoutMs);
        addPendingConnection(socket);
    }

  private:
    std::vector<QPointer<QTcpSocket>> clients_;
};

WebServer::WebServer(WebData& data) : data_(data) {
    data_.onEvent = [this](std::string_view json) { queueEvent(json); };
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] { acceptLive(); });
    flush_.setSingleShot(true);
    flush_.setInterval(0);
    connect(&flush_, &QTimer::timeout, this, [this] { pushPending(); });
    statusTimer_.setInterval(1000);
    connect(&statusTimer_, &QTimer::timeout, this, [this] { pushStatus(); });
    statusTimer_.start();
}

WebServer::~WebServer() {
    data_.onEvent = nullptr;
    // A socket going now says it disconnected; the handler would erase it from live_ while
    // live_ itself is being destroyed.
    for (const auto& ws : live_) {
        ws->disconnect(this);
    }
    live_.clear();
}

bool WebServer::listen(const ListenAddress& where, std::string& error) {
    auto* listener = new Listener(this);
    if (!listener->listen(where.address, where.port)) {
        error = listener->errorString().toStdString();
        delete listener;
        return false;
    }
    listener->setMaxPendingConnections(kMaxClients);
    listener_ = listener;
    bind(listener);
    return true;
}

quint16 WebServer::port() const {
    return listener_ != nullptr ? listener_->serverPort() : 0;
}

bool WebServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    socket->setProperty(kAnsweredProperty, socket->property(kAnsweredProperty).toInt() + 1);
    // A client that asks and asks without reading the answers is dropped before they pile up.
    if (socket->bytesToWrite() > kMaxUnsentBytes) {
        socket->abort();
        return true;
    }
    if (request.method() != QHttpServerRequest::Method::Get) {
        socket->write(refusal(405));
        socket->disconnectFromHost();
        return true;
    }
    // The library hands an upgrade to the WebSocket once this has run.
    if (asksForWebSocket(request.value("upgrade"), request.value("connection"))) {
        // Refusals were answered before the library read them, but for one that came behind
        // another request in the same read.
        const int status =
            liveRefusal(request.url().path(), request.value("origin"), request.value("host"));
        if (status == 0) {
            return true;
        }
        respond(
            request, socket,
            {status, "text/plain; charset=utf-8", status == 403 ? "forbidden\n" : "not found\n"});
        socket->flush();
        socket->abort();
        return true;
    }
    respond(request, socket, answerGet(data_, request.url()));
    return true;
}

void WebServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    respond(request, socket, {404, "text/plain; charset=utf-8", "not found\n"});
}

void WebServer::acceptLive() {
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = nextPendingWebSocketConnection();
        if (!ws) {
            continue;
        }
        if (ws->requestUrl().path() != kLivePath) {
            ws->close(QWebSocketProtocol::CloseCodePolicyViolated);
            ws.release()->deleteLater();
            continue;
        }
        QWebSocket* raw = ws.get();
        connect(raw, &QWebSocket::disconnected, this, [this, raw] {
            auto it = std::find_if(live_.begin(), live_.end(),
                                   [raw](const auto& p) { return p.get() == raw; });
            if (it != live_.end()) {
                it->release()->deleteLater();
                live_.erase(it);
            }
        });
        // The page only listens.
        connect(raw, &QWebSocket::textMessageReceived, raw, [raw] { raw->abort(); });
        connect(raw, &QWebSocket::binaryMessageReceived, raw, [raw] { raw->abort(); });
        live_.push_back(std::move(ws));
        lastStatus_.clear();  // the newcomer gets the status at the next tick
    }
}

void WebServer::queueEvent(std::string_view json) {
    if (live_.empty()) {
        return;
    }
    pending_ += json;
    pending_ += '\n';
    if (!flush_.isActive()) {
        flush_.start();
    }
}

void WebServer::pushPending() {
    if (pending_.empty()) {
        return;
    }
    const QString text = QString::fromLatin1(pending_.data(), qsizetype(pending_.size()));
    pending_.clear();
    for (auto it = live_.begin(); it != live_.end();) {
        QWebSocket* ws = it->get();
        if (ws->bytesToWrite() > kMaxUnsentBytes) {
            // A page that does not keep up is dropped rather than buffered without end.
            ws->disconnect(this);
            ws->abort();
            it->release()->deleteLater();
            it = live_.erase(it);
            continue;
        }
        ws->sendTextMessage(text);
        ++it;
    }
}

void WebServer::pushStatus() {
    if (live_.empty()) {
        return;
    }
    std::string status = statusJson(data_);
    if (status == lastStatus_) {
        return;
    }
    lastStatus_ = status;
    pending_ += "{\"event\":\"status\",";
    pending_.append(status, 1);
    pending_ += '\n';
    pushPending();
}

}  // namespace brenlow
