#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/web_data.h"

class QTcpServer;

namespace brenlow {

struct RequestHead;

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
// bounded, only Host names of this machine (or ones the operator allows) answered, a client
// that does not send a whole request in time, sends the live socket anything but control
// frames, or lets its answers or live events pile up is dropped, so no client ever holds up
// the road.
class WebServer final : public QObject {
  public:
    static constexpr int kMaxClients = 64;
    // What may wait unsent for one client, its answers or its live events.
    static constexpr qint64 kMaxUnsentBytes = 256 * 1024;
    static constexpr int kRequestTimeoutMs = 10000;

    // Pushes `data`'s live events to the page from construction on.
    explicit WebServer(WebData& data);
    ~WebServer() override;

    // Host names answered besides the listening address, localhost and the machine's names.
    void allowHosts(std::vector<std::string> names);
    // Serves on `where`; false with `error` saying why when it cannot.
    bool listen(const ListenAddress& where, std::string& error);
    quint16 port() const;
    int liveClients() const { return static_cast<int>(live_.size()); }
    // Live pages dropped for falling behind.
    int64_t liveDropped() const { return liveDropped_; }

  private:
    class Listener;
    class Connection;

    WebData& data_;
    Listener* listener_ = nullptr;
    std::vector<std::string> hosts_;     // names answered, lower-case
    std::vector<QHostAddress> hostIps_;  // addresses answered besides the connection's own
    std::vector<Connection*> live_;
    std::string pending_;  // event lines not yet pushed
    std::string lastStatus_;
    int64_t liveDropped_ = 0;
    QTimer flush_, statusTimer_;

    bool hostAllowed(std::string_view host, const QHostAddress& local) const;
    void read(Connection& client);
    void end(Connection& client, const QByteArray& last);
    void answer(Connection& client, const RequestHead& head);
    void goLive(Connection& client, const RequestHead& head);
    void takeLive(Connection& client, std::string_view bytes);
    void leaveLive(Connection* client);
    void dropBehind(Connection* client);
    void queueEvent(std::string_view json);
    void pushPending();
    void pushStatus();
};

}  // namespace brenlow
