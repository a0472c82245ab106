#pragma once

#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtHttpServer/QAbstractHttpServer>
#include <QtWebSockets/QWebSocket>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_data.h"

class QTcpServer;

namespace brenlow {

struct HttpAnswer;

// "ADDR:PORT" as HttpListen and --http take it ("127.0.0.1:8158", "0.0.0.0:8158",
// "[::1]:8158", "localhost:8158"); nothing when it is not one.
struct ListenAddress {
    QHostAddress address;
    quint16 port = 0;
};
std::optional<ListenAddress> parseListenAddress(std::string_view text);

// Where the page is served unless the settings say otherwise.
inline constexpr const char* kDefaultHttpListen = "127.0.0.1:8158";

// The read-only web page and its API on Qt's event loop, with live events for the page over a
// WebSocket at /api/live. Safe by default: GET only, at most kMaxClients connections, heads
// bounded, a client that does not send a whole request in time or lets live events pile up is
// dropped, so no client ever holds up the road.
class WebServer final : public QAbstractHttpServer {
  public:
    static constexpr int kMaxClients = 64;
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024;
    static constexpr int kRequestTimeoutMs = 10000;

    // Pushes `data`'s live events to the page from construction on.
    explicit WebServer(WebData& data);
    ~WebServer() override;

    // Serves on `where`; false with `error` saying why when it cannot.
    bool listen(const ListenAddress& where, std::string& error);
    quint16 port() const;
    int liveClients() const { return static_cast<int>(live_.size()); }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    class Listener;

    WebData& data_;
    Listener* listener_ = nullptr;
    std::vector<std::unique_ptr<QWebSocket>> live_;
    std::string pending_;  // event lines not yet pushed
    std::string lastStatus_;
    QTimer flush_, statusTimer_;

    void respond(const QHttpServerRequest& request, QTcpSocket* socket, const HttpAnswer& answer);
    void acceptLive();
    void queueEvent(std::string_view json);
    void pushPending();
    void pushStatus();
};

}  // namespace brenlow
