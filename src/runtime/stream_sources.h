#pragma once

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "receiver/stream_lines.h"
#include "settings/feed_settings.h"

namespace brenlow {

// A source of sentences besides the UDP port: a byte stream cut into lines, each line handed
// on as a datagram. It runs between start() and stop() (while monitoring is on), reopens by
// itself when it fails, and says what it is doing in stateText(). A failure is reported once
// per outage: after a report, nothing more until the source worked again.
class StreamSource {
  public:
    using DatagramHandler = std::function<void(std::string_view datagram)>;
    using Reporter = std::function<void(const std::string& message)>;

    StreamSource(DatagramHandler onDatagram, Reporter report);
    virtual ~StreamSource() = default;
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;

    virtual void start() = 0;
    virtual void stop() = 0;
    // While paused (a modal box is open) nothing is read; the bytes wait.
    void setPaused(bool paused);

    const std::string& stateText() const { return state_; }
    // Called whenever stateText() changes.
    std::function<void()> stateChanged;
    uint64_t overlongLines() const { return splitter_.overlongLines(); }

  protected:
    void setState(std::string text);
    // Reports `message` unless this outage was already reported.
    void reportFailure(const std::string& message);
    // The source works again: the next failure is a new outage.
    void recovered(const std::string& message);
    void tell(const std::string& message) { report_(message); }
    void feed(std::string_view bytes) { splitter_.feed(bytes); }
    void resetLine() { splitter_.reset(); }
    bool paused() const { return paused_; }
    virtual void readAvailable() = 0;

  private:
    StreamLineSplitter splitter_;
    Reporter report_;
    std::string state_;
    bool outageReported_ = false;
    bool paused_ = false;
};

// The client of a decoder's TCP server. The name is looked up by Qt in the background; a
// connection that fails or drops is tried again after 1 s, then 2, 4... up to 60 s. A server
// that went away without a word (a decoder box without power) is found by TCP keepalive
// within a few minutes; one that keeps the connection but has sent nothing for
// kSilenceLimitMs is connected to afresh (said once).
class TcpStreamSource final : public StreamSource {
  public:
    // Keepalive: the first probe after this much idleness, then one each interval; the
    // connection has failed when this many go unanswered.
    static constexpr int kKeepAliveIdleSeconds = 60;
    static constexpr int kKeepAliveIntervalSeconds = 10;
    static constexpr int kKeepAliveProbes = 6;
    static constexpr int kSilenceLimitMs = 10 * 60 * 1000;
    static constexpr int kFirstRetrySeconds = 1;
    static constexpr int kLastRetrySeconds = 60;
    // A connection attempt that the system would let hang for minutes is given up after this.
    static constexpr int kConnectTimeoutMs = 10000;
    // The bytes Qt holds unread while paused; beyond, TCP holds the sender back.
    static constexpr qint64 kReadBufferBytes = 1 << 20;

    // The wait after one of `seconds` failed again: twice as long, at most kLastRetrySeconds.
    static int nextRetrySeconds(int seconds);

    TcpStreamSource(HostPort server, DatagramHandler onDatagram, Reporter report);
    ~TcpStreamSource() override;

    void start() override;
    void stop() override;
    int retrySeconds() const { return retrySeconds_; }
    // The connected socket, -1 when none.
    qintptr descriptor() const { return socket_.socketDescriptor(); }
    void setSilenceLimit(int ms) { silenceLimitMs_ = ms; }

  private:
    void connectNow();
    void connected();
    void checkSilence();
    void failed(const QString& reason);
    void readAvailable() override;

    HostPort server_;
    std::string name_;  // "TCP host:port"
    QTcpSocket socket_;
    QTimer retryTimer_;
    QTimer connectTimer_;
    QTimer silenceTimer_;
    QElapsedTimer lastHeard_;
    int silenceLimitMs_ = kSilenceLimitMs;
    int retrySeconds_ = kFirstRetrySeconds;
    bool running_ = false;
    bool dataSeen_ = false;
    bool silenceReported_ = false;
};

// A receiver on a serial port, 8N1 at the configured rate. A device that goes away (a USB
// receiver unplugged) is tried again every second until it is back. Nothing when this build has no
// Qt Serial Port; `report` then says so.
std::unique_ptr<StreamSource> makeSerialSource(const SerialSetting& setting,
                                               StreamSource::DatagramHandler onDatagram,
                                               StreamSource::Reporter report);

}  // namespace brenlow
