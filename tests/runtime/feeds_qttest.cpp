#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/feeds.h"
#include "runtime/forwarder.h"
#include "runtime/stream_sources.h"
#include "support/loopback.h"
#include "support/process_until.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::UdpEndpoint;

// Generous: the tests wait for what must happen, never for a time.
constexpr int kPatienceMs = 30000;

bool processUntil(const std::function<bool()>& done, int timeoutMs = kPatienceMs) {
    return testing::processUntil(done, timeoutMs);
}

// Lets the event loop run a while, for things that must NOT happen.
void processFor(int ms) {
    processUntil([] { return false; }, ms);
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

const std::string kLine = "!AIVDM,1,1,,B,15MgK45P3@G?fl0E`JbR0OwT0@MS,0*5C";

// What a source hands on and what it reports.
struct Recorder {
    std::vector<std::string> datagrams;
    std::vector<std::string> reports;
    StreamSource::DatagramHandler onDatagram() {
        return [this](std::string_view d) { datagrams.emplace_back(d); };
    }
    StreamSource::Reporter reporter() {
        return [this](const std::string& m) { reports.push_back(m); };
    }
};

// A decoder's TCP server on loopback, with one client at a time.
class LineServer {
  public:
    LineServer() { listen(0); }
    bool listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return port_ != 0 ? port_ : (port_ = server_.serverPort()); }
    bool waitForClient() {
        return processUntil([this] {
            if (server_.hasPendingConnections()) {
                client_.reset(server_.nextPendingConnection());
            }
            return client_ != nullptr && client_->state() == QAbstractSocket::ConnectedState;
        });
    }
    // A connection other than the one held now.
    bool waitForNewClient() {
        if (!processUntil([this] { return server_.hasPendingConnections(); })) {
            return false;
        }
        client_.reset(server_.nextPendingConnection());
        return waitForClient();
    }
    void send(const std::string& bytes) {
        client_->write(bytes.data(), qint64(bytes.size()));
        client_->flush();
    }
    // Drops the client and stops listening: connections are refused until listen() again.
    void goAway() {
        client_->abort();
        client_.reset();
        server_.close();
    }

  private:
    QTcpServer server_;
    mutable quint16 port_ = 0;
    std::unique_ptr<QTcpSocket> client_;
};

// ---- TCP source ------------------------------------------------------------------------

TEST(TcpStreamSourceTest, LinesArriveAsDatagramsAcrossWritesAndReconnection) {
    LineServer server;
    Recorder rec;
    TcpStreamSource source({"127.0.0.1", server.port()}, rec.onDatagram(), rec.reporter());
    source.start();
    ASSERT_TRUE(server.waitForClient());
    ASSERT_TRUE(processUntil([&] { return contains(source.stateText(), "connected"); }));
    EXPECT_EQ(source.stateText(), "TCP 127.0.0.1:" + std::to_string(server.port()) + " connected");

    // Line ends of both kinds, a line cut between writes, a line too long to be a sentence.
    server.send(kLine + "\r\n" + kLine.substr(0, 20));
    server.send(kLine.substr(20) + "\n");
    server.send(std::string(3000, 'x') + "\r\n" + "second\n");
    // A stall in the middle of a line: nothing is handed on, nothing is reported.
    server.send("third, in two");
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 3; }));
    processFor(300);
    EXPECT_EQ(rec.datagrams.size(), 3u);
    EXPECT_TRUE(rec.reports.empty());
    server.send(" parts\r\n");
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 4; }));
    EXPECT_EQ(rec.datagrams, (std::vector<std::string>{kLine + "\r\n", kLine + "\r\n", "second\r\n",
                                                       "third, in two parts\r\n"}));
    EXPECT_EQ(source.overlongLines(), 1u);

    // The server goes away with half a line sent, and refuses connections for a while: one
    // report for the whole outage, however many attempts fail.
    server.send("half a line");
    server.goAway();
    ASSERT_TRUE(processUntil([&] { return source.retrySeconds() >= 8; }))
        << source.stateText();  // the drop and two refused attempts
    EXPECT_TRUE(contains(source.stateText(), "reconnecting in ")) << source.stateText();
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_TRUE(contains(rec.reports[0], "TCP 127.0.0.1:")) << rec.reports[0];
    EXPECT_TRUE(contains(rec.reports[0], "reconnecting by itself")) << rec.reports[0];

    // It comes back on the same port: the source connects by itself, says so once, and the
    // half line of the old connection does not join the first line of the new one.
    ASSERT_TRUE(server.listen(server.port()));
    ASSERT_TRUE(server.waitForClient());
    ASSERT_TRUE(processUntil([&] { return contains(source.stateText(), "connected"); }));
    server.send("after\n");
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 5; }));
    EXPECT_EQ(rec.datagrams.back(), "after\r\n");
    ASSERT_EQ(rec.reports.size(), 2u);
    EXPECT_TRUE(contains(rec.reports[1], "connected")) << rec.reports[1];
    EXPECT_EQ(source.retrySeconds(), TcpStreamSource::kFirstRetrySeconds);

    source.stop();
    EXPECT_TRUE(contains(source.stateText(), "stopped"));
    processFor(200);
    EXPECT_EQ(rec.reports.size(), 2u);  // a stop is no failure
}

TEST(TcpStreamSourceTest, ConnectionIsKeptAliveAndMadeAfreshAfterASilence) {
    LineServer server;
    Recorder rec;
    TcpStreamSource source({"127.0.0.1", server.port()}, rec.onDatagram(), rec.reporter());
    source.setSilenceLimit(2000);
    source.start();
    ASSERT_TRUE(server.waitForClient());
    ASSERT_TRUE(processUntil([&] { return contains(source.stateText(), "connected"); }));

    // A server that vanishes without a word is found by probes, well within the hours the
    // system would wait by itself.
    const auto fd = static_cast<int>(source.descriptor());
    int on = 0;
    int idle = 0;
    socklen_t length = sizeof on;
    ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &length), 0);
    EXPECT_EQ(on, 1);
    length = sizeof idle;
    ASSERT_EQ(::getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &length), 0);
    EXPECT_EQ(idle, TcpStreamSource::kKeepAliveIdleSeconds);

    // Lines keep the connection past the limit; a silence longer than it replaces the
    // connection, said once.
    for (int i = 0; i < 10; ++i) {
        processFor(250);
        server.send("line\n");
    }
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 10; }));
    EXPECT_TRUE(rec.reports.empty()) << rec.reports[0];
    ASSERT_TRUE(server.waitForNewClient());
    ASSERT_TRUE(processUntil([&] { return contains(source.stateText(), "connected"); }));
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_TRUE(contains(rec.reports[0], "nothing heard for 2000 ms")) << rec.reports[0];
    ASSERT_TRUE(server.waitForNewClient());
    server.send("after\n");
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 11; }));
    EXPECT_EQ(rec.reports.size(), 1u);
    source.stop();
}

TEST(TcpStreamSourceTest, EachWaitDoublesUpToAMinute) {
    const int cases[][2] = {{1, 2}, {2, 4}, {32, 60}, {60, 60}};
    for (const auto& [wait, next] : cases) {
        EXPECT_EQ(TcpStreamSource::nextRetrySeconds(wait), next) << wait;
    }
}

TEST(TcpStreamSourceTest, UnreachableServerIsReportedOnceAndNeverBlocks) {
    const quint16 port = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }();
    Recorder rec;
    TcpStreamSource source({"127.0.0.1", port}, rec.onDatagram(), rec.reporter());
    source.start();
    ASSERT_TRUE(processUntil([&] { return source.retrySeconds() >= 4; }));
    EXPECT_EQ(rec.reports.size(), 1u);
    EXPECT_TRUE(contains(source.stateText(), "reconnecting in ")) << source.stateText();
    EXPECT_TRUE(contains(source.stateText(), "refused")) << source.stateText();
    source.stop();
}

TEST(TcpStreamSourceTest, NameIsLookedUpWithoutWaiting) {
    LineServer server;
    Recorder rec;
    TcpStreamSource source({"localhost", server.port()}, rec.onDatagram(), rec.reporter());
    source.start();
    // start() returned before any answer; the connection follows on the event loop.
    EXPECT_TRUE(contains(source.stateText(), "connecting")) << source.stateText();
    if (!server.waitForClient()) {
        GTEST_SKIP() << "localhost does not reach 127.0.0.1 here: " << source.stateText();
    }
    server.send(kLine + "\n");
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 1; }));
}

// ---- Feeds: sources run while the UDP port is bound --------------------------------------

TEST(FeedsTest, SourcesFollowMonitoringAndStreamLinesAreForwarded) {
    LineServer server;
    UdpEndpoint plotter;
    std::vector<std::string> road;
    std::vector<std::string> reports;
    FeedSettings settings;
    settings.tcpSource = HostPort{"127.0.0.1", server.port()};
    settings.forward = {{"127.0.0.1", uint16_t(plotter.port())}};
    Feeds feeds(
        settings, [&](std::string_view d) { road.emplace_back(d); },
        [&](const std::string& m) { reports.push_back(m); });
    UdpReceiveSocket udp;
    WatchedReceiveSocket winsock1(udp);
    winsock1.bindingChanged = [&](int port) { feeds.monitoringChanged(port); };
    EXPECT_NE(feeds.statusText().find(" stopped; forwarding to 1 of 1"), std::string::npos)
        << feeds.statusText();

    // Start: the port is bound and the source connects.
    winsock1.setLocalPort(testing::freeUdpPort());
    ASSERT_FALSE(winsock1.Bind());
    ASSERT_TRUE(server.waitForClient());
    server.send("line\r\n");
    ASSERT_TRUE(processUntil([&] { return road.size() == 1; }));
    EXPECT_EQ(road[0], "line\r\n");
    const auto forwarded = plotter.receive(10s);
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(*forwarded, "line\r\n");

    // Stop (or the watchdog's restart): the connection ends, and nothing is reported.
    winsock1.Close();
    EXPECT_NE(feeds.statusText().find("stopped"), std::string::npos) << feeds.statusText();
    // Start again: a new connection.
    ASSERT_FALSE(winsock1.Bind());
    ASSERT_TRUE(server.waitForClient());
    ASSERT_TRUE(
        processUntil([&] { return feeds.statusText().find("connected") != std::string::npos; }));
    EXPECT_TRUE(reports.empty()) << reports[0];
    winsock1.Close();
}

// ---- Serial source ---------------------------------------------------------------------

// A pseudo-terminal pair standing in for a serial receiver: the test writes to the master,
// the source reads the device, found through a link as /dev/serial/by-id finds a USB one.
// Unplugged, the link goes too, as udev takes it away: the old terminal's name may be handed
// to another terminal at once, which the source would then open as if the receiver were back.
class FakeReceiver {
  public:
    explicit FakeReceiver(const std::string& link) : link_(link) { plugIn(); }
    ~FakeReceiver() { unplug(); }
    bool plugIn() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
            return false;
        }
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        std::filesystem::create_symlink(::ptsname(master_), link_, ec);
        return !ec;
    }
    void unplug() {
        std::error_code ec;
        std::filesystem::remove(link_, ec);
        if (master_ >= 0) {
            ::close(master_);
            master_ = -1;
        }
    }
    bool send(const std::string& bytes) {
        return ::write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }

  private:
    std::string link_;
    int master_ = -1;
};

TEST(SerialStreamSourceTest, LinesArriveAndAnUnpluggedDeviceIsReopened) {
    char dir[] = "/tmp/brenlow-serial-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string link = std::string(dir) + "/receiver";
    FakeReceiver receiver(link);
    Recorder rec;
    auto source = makeSerialSource({link, 38400}, rec.onDatagram(), rec.reporter());
    if (!source) {
        GTEST_SKIP() << "built without Qt Serial Port";
    }
    source->start();
    ASSERT_TRUE(processUntil([&] { return contains(source->stateText(), "open at 38400"); }))
        << source->stateText();
    ASSERT_TRUE(receiver.send(kLine + "\r\n" + kLine.substr(0, 9)));
    ASSERT_TRUE(receiver.send(kLine.substr(9) + "\n"));
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 2; }));
    EXPECT_EQ(rec.datagrams, (std::vector<std::string>{kLine + "\r\n", kLine + "\r\n"}));
    EXPECT_TRUE(rec.reports.empty());

    // Unplugged: reported once while it stays away, though it is tried again and again.
    receiver.unplug();
    ASSERT_TRUE(processUntil([&] { return contains(source->stateText(), "reopening"); }))
        << source->stateText();
    processFor(2500);
    ASSERT_EQ(rec.reports.size(), 1u);
    EXPECT_TRUE(contains(rec.reports[0], "serial " + link)) << rec.reports[0];

    // Plugged in again: opened by itself, and lines flow.
    ASSERT_TRUE(receiver.plugIn());
    ASSERT_TRUE(processUntil([&] { return contains(source->stateText(), "open at"); }))
        << source->stateText();
    ASSERT_TRUE(receiver.send("back\n"));
    ASSERT_TRUE(processUntil([&] { return rec.datagrams.size() == 3; }));
    EXPECT_EQ(rec.datagrams.back(), "back\r\n");
    EXPECT_EQ(rec.reports.size(), 2u);

    source->stop();
    std::filesystem::remove_all(dir);
}

TEST(SerialStreamSourceTest, PathThatIsNoSerialPortIsSaidInPlainWords) {
    char dir[] = "/tmp/brenlow-serial-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string file = std::string(dir) + "/receiver.log";
    std::ofstream(file) << kLine << "\n";
    const struct {
        std::string device;
        std::string said;
    } cases[] = {
        {file, "is not a serial port (a terminal device such as /dev/ttyUSB0"},
        {"/dev/null", "is not a serial port"},
        {dir, "is a folder, not a serial port"},
        {std::string(dir) + "/missing", "No such file or directory"},
    };
    for (const auto& c : cases) {
        Recorder rec;
        auto source = makeSerialSource({c.device, 38400}, rec.onDatagram(), rec.reporter());
        if (!source) {
            GTEST_SKIP() << "built without Qt Serial Port";
        }
        source->start();
        ASSERT_TRUE(processUntil([&] { return !rec.reports.empty(); })) << c.device;
        EXPECT_EQ(rec.reports.size(), 1u);
        EXPECT_TRUE(contains(rec.reports[0], "serial " + c.device + ": " + c.said))
            << rec.reports[0];
        EXPECT_FALSE(contains(rec.reports[0], "ioctl")) << rec.reports[0];
        source->stop();
    }
    std::filesystem::remove_all(dir);
}

// ---- Forwarding ------------------------------------------------------------------------

TEST(ForwarderTest, EveryDatagramArrivesUnchangedAtEachDestination) {
    UdpEndpoint first;
    UdpEndpoint second;
    ASSERT_TRUE(first.ok() && second.ok());
    std::vector<std::string> reports;
    Forwarder forwarder(
        {{"127.0.0.1", uint16_t(first.port())}, {"localhost", uint16_t(second.port())}},
        [&](const std::string& m) { reports.push_back(m); });
    ASSERT_TRUE(processUntil([&] { return forwarder.lookupsPending() == 0; }));
    if (forwarder.activeDestinations() != 2) {
        GTEST_SKIP() << "localhost does not resolve here";
    }
    const std::vector<std::string> datagrams = {
        kLine + "\r\n",
        std::string("!AIVDM,1,1,,B,x,0*00\r\n\0", 24),
        "\xE9\xFF\x80 high bytes",
        "two\r\nlines\r\n",
        std::string(60000, 'x'),
    };
    for (const auto& d : datagrams) {
        forwarder.send(d);
    }
    // Handed over at the end of the event loop's turn, and counted by the sending thread
    // once the system took them.
    EXPECT_TRUE(processUntil([&] { return forwarder.sent() == 2 * datagrams.size(); }));
    for (const UdpEndpoint* listener : {&first, &second}) {
        for (const auto& d : datagrams) {
            const auto got = listener->receive(5s);
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, d);
        }
    }
    EXPECT_EQ(forwarder.failures(), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST(ForwarderTest, OwnListeningPortOnALocalAddressIsRefused) {
    const uint16_t own = 4158;
    std::vector<HostPort> destinations = {
        // refused: loopback, "any" and mapped addresses on the listening port
        {"127.0.0.1", own},
        {"127.0.0.2", own},
        {"0.0.0.0", own},
        {"::1", own},
        {"::", own},
        {"::ffff:127.0.0.1", own},
        // allowed: another port of this host, the same port elsewhere
        {"127.0.0.1", own + 1},
        {"192.0.2.1", own},
    };
    for (const QHostAddress& a : QNetworkInterface::allAddresses()) {
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol) {
            destinations.push_back({a.toString().toStdString(), own});
            break;
        }
    }
    const std::size_t refusedCount = destinations.size() - 2;
    std::vector<std::string> reports;
    Forwarder forwarder(destinations, [&](const std::string& m) { reports.push_back(m); });
    EXPECT_EQ(forwarder.activeDestinations(), destinations.size());  // not listening yet
    forwarder.setListeningPort(own);
    EXPECT_EQ(forwarder.activeDestinations(), 2u);
    ASSERT_EQ(reports.size(), refusedCount);
    EXPECT_TRUE(contains(reports[0], "Forward: 127.0.0.1:4158 is Brenlow's own listening port"))
        << reports[0];
    EXPECT_TRUE(contains(reports[3], "[::1]:4158")) << reports[3];
    // Monitoring again on the same port says nothing new.
    forwarder.setListeningPort(own);
    EXPECT_EQ(reports.size(), refusedCount);
}

TEST(ForwarderTest, UnknownHostIsReportedAndSkipped) {
    std::vector<std::string> reports;
    // A resolver that knows no name, as a name server would answer; none is asked.
    std::vector<QString> asked;
    const auto knowsNoName = [&asked](const QString& host, QObject* context,
                                      std::function<void(const QHostInfo&)> answer) {
        asked.push_back(host);
        QTimer::singleShot(0, context, [host, answer = std::move(answer)] {
            QHostInfo info;
            info.setHostName(host);
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString(QStringLiteral("Host not found"));
            answer(info);
        });
    };
    Forwarder forwarder(
        {{"no-such-host.invalid", 10110}, {"127.0.0.1", 10111}},
        [&](const std::string& m) { reports.push_back(m); }, knowsNoName);
    EXPECT_EQ(forwarder.lookupsPending(), 1u) << "answered later, never at once";
    ASSERT_TRUE(processUntil([&] { return forwarder.lookupsPending() == 0; }));
    EXPECT_EQ(asked, std::vector<QString>{QStringLiteral("no-such-host.invalid")});
    EXPECT_EQ(forwarder.activeDestinations(), 1u);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "Forward: no-such-host.invalid:10110: Host not found; nothing is forwarded there");
    forwarder.send("x\r\n");
    EXPECT_EQ(forwarder.failures(), 0u);
}

TEST(ForwarderTest, LoopThroughAnotherStationIsCutAndToldOnce) {
    // Two stations, each forwarding every datagram it hears to the other.
    struct Station {
        UdpReceiveSocket socket;
        std::unique_ptr<Forwarder> forwarder;
        std::vector<std::string> heard;
        std::vector<std::string> reports;
    };
    Station a;
    Station b;
    for (Station* s : {&a, &b}) {
        s->socket.setLocalPort(0);
        ASSERT_FALSE(s->socket.Bind());
        s->socket.setDatagramHandler([s](std::string_view d) {
            s->heard.emplace_back(d);
            s->forwarder->send(d);
        });
    }
    for (auto [from, to] : {std::pair{&a, &b}, std::pair{&b, &a}}) {
        from->forwarder = std::make_unique<Forwarder>(
            std::vector<HostPort>{{"127.0.0.1", uint16_t(to->socket.boundPort())}},
            [from](const std::string& m) { from->reports.push_back(m); });
    }

    // One datagram from a receiver at A goes to B, comes back once, and stops there.
    a.forwarder->send(kLine + "\r\n");
    ASSERT_TRUE(processUntil([&] { return a.forwarder->loopsCut() == 1; }));
    processFor(300);
    EXPECT_EQ(b.heard, std::vector<std::string>{kLine + "\r\n"});
    EXPECT_EQ(a.heard, std::vector<std::string>{kLine + "\r\n"});
    EXPECT_EQ(a.forwarder->sent(), 1u);
    EXPECT_EQ(b.forwarder->sent(), 1u);
    ASSERT_EQ(a.reports.size(), 1u);
    EXPECT_TRUE(contains(a.reports[0], "loop is cut")) << a.reports[0];
    EXPECT_TRUE(b.reports.empty());

    // Told once however often it happens; other bytes are forwarded as before.
    for (const char* d : {"second\r\n", "third\r\n"}) {
        a.forwarder->send(d);
    }
    ASSERT_TRUE(processUntil([&] { return a.forwarder->loopsCut() == 3; }));
    EXPECT_EQ(a.forwarder->sent(), 3u);
    EXPECT_EQ(a.reports.size(), 1u);
}

TEST(ForwarderTest, RecentDatagramsRememberExactBytesForTheWindow) {
    using Clock = RecentDatagrams::Clock;
    const Clock::time_point t0 = Clock::now();
    const auto at = [t0](std::chrono::milliseconds ms) { return t0 + ms; };
    RecentDatagrams recent;
    struct Case {
        const char* what;
        std::string bytes;
        std::chrono::milliseconds when;
        bool seen;
    } cases[] = {
        {"first time", "abc\r\n", 0ms, false},
        {"same bytes at once", "abc\r\n", 1ms, true},
        {"one byte more", "abc\r\n\n", 2ms, false},
        {"another line ending", "abc\n", 3ms, false},
        {"just inside the window", "abc\r\n", RecentDatagrams::kWindow - 1ms, true},
        {"window starts again from the last time noted", "abc\r\n", 2 * RecentDatagrams::kWindow,
         false},
        {"and holds from there", "abc\r\n", 2 * RecentDatagrams::kWindow + 1ms, true},
        {"the other one has expired", "abc\n", 2 * RecentDatagrams::kWindow, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(recent.seenElseNote(c.bytes, at(c.when)), c.seen) << c.what;
    }
}

// Two different datagrams that share a slot are two datagrams: the second is forwarded (and no
// loop is said), and it takes the slot over.
TEST(ForwarderTest, RecentDatagramsInOneSlotAreToldApartByTheirBytes) {
    using Clock = RecentDatagrams::Clock;
    const auto slot = [](const std::string& s) { return RecentDatagrams::slotOf(s); };
    const std::string first = "!AIVDM,1,1,,A,0,0*00\r\n";
    std::string second;
    for (int i = 0; second.empty(); ++i) {
        const std::string candidate = "!AIVDM,1,1,,B," + std::to_string(i) + ",0*00\r\n";
        if (slot(candidate) == slot(first)) {
            second = candidate;
        }
    }
    ASSERT_NE(std::hash<std::string_view>{}(first), std::hash<std::string_view>{}(second));
    RecentDatagrams recent;
    const Clock::time_point t0 = Clock::now();
    EXPECT_FALSE(recent.seenElseNote(first, t0));
    EXPECT_FALSE(recent.seenElseNote(second, t0 + 1s)) << "another datagram in the same slot";
    EXPECT_TRUE(recent.seenElseNote(second, t0 + 2s));
    // The slot forgot the first: sent again, it is forwarded again (a collision only forgets).
    EXPECT_FALSE(recent.seenElseNote(first, t0 + 3s));
}

}  // namespace
}  // namespace brenlow
