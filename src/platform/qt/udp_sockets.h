#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets.h"

class QSocketNotifier;
class QTimer;

namespace brenlow {

// Error numbers of the resolver as the original socket control reported them, so a trace
// line tells a name problem apart from the errno numbers of the other failures.
inline constexpr int32_t kErrorHostNotFound = 11001;
inline constexpr int32_t kErrorHostNotResolvedYet = 11002;
// The control's answer to a Bind on a socket that is already bound.
inline constexpr int32_t kErrorInvalidState = 40020;

// Winsock1: UDP on all local addresses (IPv6 and IPv4 where the system allows both), read
// on Qt's event loop. Each datagram goes whole to the handler, one call per datagram.
class UdpReceiveSocket final : public ReceiveSocket {
  public:
    using DatagramHandler = std::function<void(std::string_view datagram)>;

    // Large enough that a burst of tens of thousands of datagrams waits in the kernel
    // while the event thread is busy, instead of being dropped.
    static constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

    UdpReceiveSocket();
    ~UdpReceiveSocket() override;
    UdpReceiveSocket(const UdpReceiveSocket&) = delete;
    UdpReceiveSocket& operator=(const UdpReceiveSocket&) = delete;

    void setDatagramHandler(DatagramHandler handler) { onDatagram_ = std::move(handler); }
    // Called after each run of datagrams read in one go, e.g. to flush buffered output once
    // per run rather than once per datagram.
    void setBatchEndHandler(std::function<void()> handler) { onBatchEnd_ = std::move(handler); }

    void setLocalPort(int32_t port) override { localPort_ = port; }
    std::optional<SocketError> Bind() override;
    void Close() override;

    // While paused (a modal box is open) datagrams stay queued in the kernel.
    void setDeliveryPaused(bool paused);

    bool isBound() const { return fd_ >= 0; }
    // The port actually bound (the system's choice when the local port was 0); 0 when closed.
    int boundPort() const;

  private:
    void readPending();
    std::optional<SocketError> bindFamily(int family);

    int fd_ = -1;
    int32_t localPort_ = 0;
    bool paused_ = false;
    // Changes at every Bind and Close, so a read loop notices a handler that closed it.
    uint64_t generation_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    DatagramHandler onDatagram_;
    std::function<void()> onBatchEnd_;
    std::vector<char> buffer_;
};

// Winsock2: sends each spot as one datagram. The host name is looked up in the background
// when it is set; neither a send nor the end of the program waits for the resolver.
class UdpSpotSocket final : public SpotSocket {
  public:
    // Looks a name up, on a thread of its own: getaddrinfo's result and the addresses found.
    using Resolver = std::function<int(const QByteArray& name, std::vector<QHostAddress>& found)>;
    // The system's resolver.
    static int systemResolver(const QByteArray& name, std::vector<QHostAddress>& found);

    explicit UdpSpotSocket(uint16_t remotePort, Resolver resolver = systemResolver);
    ~UdpSpotSocket() override;
    UdpSpotSocket(const UdpSpotSocket&) = delete;
    UdpSpotSocket& operator=(const UdpSpotSocket&) = delete;

    void setRemoteHost(const std::string& host) override;
    std::optional<SocketError> Bind() override;
    std::optional<SocketError> Close() override;
    std::optional<SocketError> SendData(std::string_view text) override;

    bool isResolved();
    bool isLookingUp();

    struct Lookup;

  private:
    // A resolved address is looked up again after this long, in the background, so a
    // station running for weeks follows a change of the service's address.
    static constexpr std::chrono::hours kAddressLifetime{6};

    void startLookup();
    // Takes the answer of a finished lookup.
    void collectLookup();
    std::optional<SocketError> openSocket(int family);
    void closeSocket();

    std::string host_;
    uint16_t remotePort_;
    Resolver resolver_;
    // Starts the lookup of a name set once start-up is over (the next turn of the event
    // loop): a name replaced at once (a command-line setting over config.ini's) or a program
    // that ends before it runs asks the resolver nothing.
    std::unique_ptr<QTimer> lookupSoon_;
    QHostAddress address_;
    std::chrono::steady_clock::time_point resolvedAt_{};
    bool literal_ = false;
    // The lookup under way, if any; dropping it abandons the lookup.
    std::shared_ptr<Lookup> lookup_;
    QString lookupError_;
    int fd_ = -1;
    int fdFamily_ = 0;
};

}  // namespace brenlow
