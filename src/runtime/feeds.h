#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/qt/udp_sockets.h"
#include "platform/sockets.h"
#include "runtime/forwarder.h"
#include "runtime/stream_sources.h"
#include "settings/feed_settings.h"

namespace brenlow {

// Winsock1 as Form1 sees it, telling the feeds when monitoring starts and stops: the port is
// bound exactly while monitoring is on, through Start, Stop and the watchdog's restart alike.
class WatchedReceiveSocket final : public ReceiveSocket {
  public:
    explicit WatchedReceiveSocket(UdpReceiveSocket& socket) : socket_(socket) {}
    void setLocalPort(int32_t port) override { socket_.setLocalPort(port); }
    std::optional<SocketError> Bind() override;
    void Close() override;
    // Called with the bound port after each successful Bind, with 0 after each Close.
    std::function<void(int boundPort)> bindingChanged;

  private:
    UdpReceiveSocket& socket_;
};

// The sources besides the UDP port and the forwarding of every datagram: built from the
// settings, run while monitoring is on.
class Feeds {
  public:
    using DatagramHandler = std::function<void(std::string_view datagram)>;
    using Reporter = std::function<void(const std::string& message)>;

    // Stream lines go to `road` as datagrams (after being forwarded); messages to `report`.
    Feeds(const FeedSettings& settings, DatagramHandler road, Reporter report);
    ~Feeds();
    Feeds(const Feeds&) = delete;
    Feeds& operator=(const Feeds&) = delete;

    void monitoringChanged(int boundPort);
    // A datagram from the UDP port, on its way to the road.
    void forward(std::string_view datagram) {
        if (forwarder_) {
            forwarder_->send(datagram);
        }
    }
    void setPaused(bool paused);

    // One line for the status bar and the web page, "" when no feed is set; e.g.
    // "TCP decoder:10110 connected; forwarding to 2 of 2 destinations, 0 failed sends".
    std::string statusText() const;
    std::function<void()> statusChanged;

    StreamSource* tcpSource() { return tcp_.get(); }
    StreamSource* serialSource() { return serial_.get(); }
    Forwarder* forwarder() { return forwarder_.get(); }

  private:
    DatagramHandler road_;
    std::unique_ptr<Forwarder> forwarder_;
    std::unique_ptr<StreamSource> tcp_;
    std::unique_ptr<StreamSource> serial_;
};

}  // namespace brenlow
