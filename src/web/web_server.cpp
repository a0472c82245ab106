#include "web/web_server.h"

#include <unistd.h>

#include <QHostInfo>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "outputs/json_keys.h"
#include "outputs/json_writer.h"
#include "web/web_api.h"
#include "web/web_live.h"

namespace brenlow {
namespace {

const QByteArray kSecurityPolicy = "default-src 'self'";
const QString kLivePath = QStringLiteral("/api/live");
constexpr int kTextFrame = 0x1;

std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; });
    return out;
}

// An answer with the page's security headers; `close` says the connection ends after it.
QByteArray answerBytes(const HttpAnswer& answer, bool close) {
    QByteArray out = "HTTP/1.1 ";
    out += QByteArray::number(answer.status);
    out += ' ';
    out += reasonPhrase(answer.status);
    out += "\r\nContent-Type: ";
    out += answer.contentType;
    out += "\r\nContent-Length: ";
    out += QByteArray::number(answer.body.size());
    out += "\r\nContent-Security-Policy: ";
    out += kSecurityPolicy;
    out +=
        "\r\nX-Content-Type-Options: nosniff\r\nCache-Control: no-store\r\n"
        "Referrer-Policy: no-referrer\r\n";
    if (answer.status == 405) {
        out += "Allow: GET\r\n";
    }
    // A live socket of another version is told the one served.
    if (answer.status == 426) {
        out += "Sec-WebSocket-Version: 13\r\n";
    }
    if (close) {
        out += "Connection: close\r\n";
    }
    out += "\r\n";
    out += answer.body;
    return out;
}

// A refusal, after which the connection ends.
QByteArray refusal(int status) {
    return answerBytes({status, "text/plain; charset=utf-8", reasonPhrase(status) + "\n"}, true);
}

}  // namespace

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

// One client's connection: its requests as they come in, then, once upgraded, its live socket.
class WebServer::Connection final : public QObject {
  public:
    Connection(WebServer& server, QTcpSocket* socket) : QObject(socket), socket(socket) {
        connect(socket, &QTcpSocket::readyRead, this, [this, &server] { server.read(*this); });
    }
    ~Connection() override {
        if (server_) {
            server_->leaveLive(this);
        }
    }

    QTcpSocket* socket;
    std::string input;  // what came in of requests not yet answered
    bool live = false;
    bool ending = false;  // its last answer is written: nothing more is read
    int answered = 0;
    LiveInput liveInput;
    QPointer<WebServer> server_;
};

// Takes each connection, refuses it past the limit, and drops it when no whole request came in
// time.
class WebServer::Listener final : public QTcpServer {
  public:
    explicit Listener(WebServer& server) : QTcpServer(&server), server_(server) {}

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
        auto* client = new Connection(server_, socket);
        client->server_ = &server_;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Cut off a client that sends no whole request within the time, the first or the
        // next one, or does not take its last answer; a live client is past requests.
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [client, seen = 0, wasEnding = false]() mutable {
            if (wasEnding || (!client->live && !client->ending && client->answered == seen)) {
                client->socket->abort();
                return;
            }
            seen = client->answered;
            wasEnding = client->ending;
        });
        timer->start(kRequestTimeoutMs);
        server_.read(*client);  // bytes may have come with the connection
    }

  private:
    WebServer& server_;
    std::vector<QPointer<QTcpSocket>> clients_;
};

WebServer::WebServer(WebData& data) : data_(data) {
    data_.onEvent = [this](std::string_view json) { queueEvent(json); };
    flush_.setSingleShot(true);
    flush_.setInterval(0);
    connect(&flush_, &QTimer::timeout, this, [this] { pushPending(); });
    statusTimer_.setInterval(1000);
    connect(&statusTimer_, &QTimer::timeout, this, [this] { pushStatus(); });
    statusTimer_.start();
    hosts_ = {"localhost"};
    const std::string machine = lowerCase(QHostInfo::localHostName().toStdString());
    if (!machine.empty()) {
        hosts_.push_back(machine);
        hosts_.push_back(machine + ".local");
        const std::string domain = lowerCase(QHostInfo::localDomainName().toStdString());
        if (!domain.empty()) {
            hosts_.push_back(machine + "." + domain);
        }
    }
}

WebServer::~WebServer() {
    data_.onEvent = nullptr;
    // The connections go with the listener, while what they leave is still here.
    delete listener_;
    live_.clear();
}

void WebServer::allowHosts(std::vector<std::string> names) {
    for (const std::string& name : names) {
        if (const auto host = hostName(name)) {
            hosts_.push_back(*host);
        }
    }
}

bool WebServer::listen(const ListenAddress& where, std::string& error) {
    auto* listener = new Listener(*this);
    if (!listener->listen(where.address, where.port)) {
        error = listener->errorString().toStdString();
        delete listener;
        return false;
    }
    listener->setMaxPendingConnections(kMaxClients);
    listener_ = listener;
    hostIps_ = {where.address};
    return true;
}

quint16 WebServer::port() const {
    return listener_ != nullptr ? listener_->serverPort() : 0;
}

bool WebServer::hostAllowed(std::string_view host, const QHostAddress& local) const {
    const auto name = hostName(host);
    if (!name) {
        return false;
    }
    // An address can name no other site; a name is answered only when it is one of this
    // machine's, or a page of any site could reach here by rebinding its own name.
    QHostAddress address;
    if (address.setAddress(QString::fromStdString(*name))) {
        return address.isEqual(local, QHostAddress::ConvertV4MappedToIPv4) ||
               std::any_of(hostIps_.begin(), hostIps_.end(), [&](const QHostAddress& a) {
                   return address.isEqual(a, QHostAddress::ConvertV4MappedToIPv4);
               });
    }
    return std::find(hosts_.begin(), hosts_.end(), *name) != hosts_.end();
}

void WebServer::read(Connection& client) {
    QTcpSocket* socket = client.socket;
    if (client.ending) {
        socket->readAll();
        return;
    }
    const QByteArray bytes = socket->readAll();
    if (client.live) {
        takeLive(client, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        return;
    }
    client.input.append(bytes.constData(), std::size_t(bytes.size()));
    while (!client.live && !client.ending) {
        RequestHead head;
        const HeadScreening screened = screenRequest(client.input, &head);
        if (screened.status != 0) {
            end(client, refusal(screened.status));
            return;
        }
        if (screened.length == 0) {
            return;  // the head is not all there yet
        }
        client.input.erase(0, screened.length);
        ++client.answered;
        // A client that asks and asks without reading the answers is dropped before they
        // pile up.
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            socket->abort();
            return;
        }
        answer(client, head);
    }
    if (client.live && !client.input.empty()) {
        const std::string rest = std::move(client.input);
        client.input.clear();
        takeLive(client, rest);
    }
}

void WebServer::end(Connection& client, const QByteArray& last) {
    client.ending = true;
    client.input.clear();
    leaveLive(&client);
    client.socket->write(last);
    client.socket->disconnectFromHost();
}

void WebServer::answer(Connection& client, const RequestHead& head) {
    const auto host = head.header("host");
    if (!host) {
        // HTTP/1.1 requires it; an HTTP/1.0 client from before it is no page of a site.
        if (head.version == "HTTP/1.1") {
            end(client, refusal(400));
            return;
        }
    } else if (!hostAllowed(*host, client.socket->localAddress())) {
        end(client, refusal(421));
        return;
    }
    if (head.hasToken("upgrade", "websocket") && head.hasToken("connection", "upgrade")) {
        goLive(client, head);
        return;
    }
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(head.target));
    const bool keepOpen = head.keepsOpen();
    const QByteArray bytes = answerBytes(answerGet(data_, url), !keepOpen);
    if (keepOpen) {
        client.socket->write(bytes);
    } else {
        end(client, bytes);
    }
}

void WebServer::goLive(Connection& client, const RequestHead& head) {
    // A page of another site in the operator's browser may not listen in: its origin is this
    // server exactly, scheme included (https only through a proxy that says so).
    const auto origin = head.header("origin");
    const std::string scheme = lowerCase(head.header("x-forwarded-proto").value_or("")) == "https"
                                   ? "https://"
                                   : "http://";
    if (origin && lowerCase(*origin) != scheme + lowerCase(head.header("host").value_or(""))) {
        end(client, refusal(403));
        return;
    }
    if (QUrl::fromEncoded(QByteArray::fromStdString(head.target)).path() != kLivePath) {
        end(client, refusal(404));
        return;
    }
    const std::string_view key = head.header("sec-websocket-key").value_or("");
    if (QByteArray::fromBase64(QByteArray(key.data(), qsizetype(key.size()))).size() != 16) {
        end(client, refusal(400));
        return;
    }
    if (head.header("sec-websocket-version") != "13") {
        end(client, refusal(426));
        return;
    }
    std::string handshake =
        "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Accept: ";
    handshake += liveAcceptKey(key);
    handshake += "\r\n\r\n";
    client.socket->write(handshake.data(), qint64(handshake.size()));
    client.live = true;
    live_.push_back(&client);
    lastStatus_.clear();  // the newcomer gets the status at the next tick
}

void WebServer::takeLive(Connection& client, std::string_view bytes) {
    std::string reply;
    const LiveInput::Verdict verdict = client.liveInput.take(bytes, reply);
    if (verdict == LiveInput::Verdict::Open) {
        client.socket->write(reply.data(), qint64(reply.size()));
        return;
    }
    end(client, QByteArray::fromStdString(reply));
    if (verdict == LiveInput::Verdict::Refused) {
        // It may go on sending: what it sent is not read, and its close comes at once.
        client.socket->flush();
        client.socket->abort();
    }
}

void WebServer::leaveLive(Connection* client) {
    live_.erase(std::remove(live_.begin(), live_.end(), client), live_.end());
}

void WebServer::queueEvent(std::string_view json) {
    if (live_.empty()) {
        return;
    }
    pending_ += json;
    pending_ += '\n';
    // Events coalesce into one message per turn of the loop, and never beyond a client's share.
    if (pending_.size() >= std::size_t(kMaxUnsentBytes) / 4) {
        pushPending();
    } else if (!flush_.isActive()) {
        flush_.start();
    }
}

void WebServer::pushPending() {
    if (pending_.empty()) {
        return;
    }
    std::string frame;
    appendLiveFrame(frame, kTextFrame, pending_);
    pending_.clear();
    const std::vector<Connection*> clients = live_;
    for (Connection* client : clients) {
        QTcpSocket* socket = client->socket;
        // The kernel took all it could: what still waits is what the client has not read.
        if (socket->bytesToWrite() > kMaxUnsentBytes) {
            dropBehind(client);
            continue;
        }
        socket->write(frame.data(), qint64(frame.size()));
        socket->flush();
    }
}

void WebServer::dropBehind(Connection* client) {
    leaveLive(client);
    if (liveDropped_++ == 0) {
        std::fprintf(stderr,
                     "brenlow: a live web page fell behind and was dropped; it reconnects and "
                     "reads the list again\n");
    }
    client->socket->abort();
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
    pending_ += '{';
    appendJsonKey(pending_, key::kEvent);
    appendJsonString(pending_, "status");
    pending_ += ',';
    pending_.append(status, 1);
    pending_ += '\n';
    pushPending();
}

}  // namespace brenlow
