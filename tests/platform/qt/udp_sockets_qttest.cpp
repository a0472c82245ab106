/*
 * Drives UdpReceiveSocket and UdpSpotSocket over real loopback sockets, with Qt's event loop
 * turned by hand. A receive test binds, sends from a UdpEndpoint, then spins processUntil until
 * the handler has filled a vector, and compares that. A spot test aims the socket at a listening
 * endpoint and reads what came. Where the lookup itself is under test, a gated resolver replaces
 * the system's, so the order of question, answer and send is fixed.
 */
#include "platform/qt/udp_sockets.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback.h"
#include "support/process_until.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::processUntil;
using testing::UdpEndpoint;

class ReceiveSocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A string_view owns no bytes, so each datagram is copied into a string the test can still
        // compare later.
        socket.setDatagramHandler([this](std::string_view d) { received.emplace_back(d); });
    }
    // Binds on a port that was free a moment ago.
    int bindFreePort() {
        socket.setLocalPort(testing::freeUdpPort());
        auto error = socket.Bind();
        // Bind returns an error or nothing; the message is built only when the expectation fails,
        // so error is dereferenced only when there is one.
        EXPECT_FALSE(error) << error->number << " " << error->description;
        return socket.boundPort();
    }

    UdpReceiveSocket socket;
    std::vector<std::string> received;
};

TEST_F(ReceiveSocketTest, EachDatagramArrivesWholeAsBytes) {
    const int port = bindFreePort();
    UdpEndpoint sender;
    // The explicit length 24 keeps what a plain C string would cut off: 20 characters, CR LF, the
    // written NUL and the literal's own terminator. 65507 is 65535 less 20 bytes of IPv4 header
    // and 8 of UDP header.
    const std::vector<std::string> datagrams = {
        "!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24\r\n",
        std::string("!AIVDM,1,1,,B,x,0*00\r\n\0", 24),  // sender's trailing NUL
        "\xE9\xFF\x80 high bytes",                      // never reinterpreted
        "",                                             // an empty datagram is one too
        "two\r\nlines\r\n",                             // never split
        std::string(65507, 'x'),                        // the largest over IPv4
    };
    for (const auto& d : datagrams) {
        ASSERT_TRUE(sender.sendTo(port, d));
    }
    ASSERT_TRUE(processUntil([&] { return received.size() == datagrams.size(); }));
    EXPECT_EQ(received, datagrams);
}

TEST_F(ReceiveSocketTest, ListensOnIpv6LoopbackToo) {
    const int port = bindFreePort();
    UdpEndpoint sender6(AF_INET6);
    if (!sender6.ok()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    ASSERT_TRUE(sender6.sendTo(port, "via ::1"));
    ASSERT_TRUE(processUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], "via ::1");
}

TEST_F(ReceiveSocketTest, PortHeldByAnotherProgramIsInUse) {
    UdpEndpoint other(AF_INET, 0);
    ASSERT_TRUE(other.ok());
    socket.setLocalPort(other.port());
    auto error = socket.Bind();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, kErrorPortInUse);
    EXPECT_FALSE(error->description.empty());
    EXPECT_FALSE(socket.isBound());
}

TEST_F(ReceiveSocketTest, CloseFreesThePortAtOnce) {
    const int port = bindFreePort();
    socket.Close();
    EXPECT_FALSE(socket.isBound());

    // Nothing arrives while closed, and the same port binds again right away.
    UdpEndpoint sender;
    sender.sendTo(port, "while closed");
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    socket.setLocalPort(port);
    ASSERT_FALSE(socket.Bind());
    EXPECT_EQ(socket.boundPort(), port);
    ASSERT_TRUE(sender.sendTo(port, "after"));
    ASSERT_TRUE(processUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, std::vector<std::string>{"after"});

    // Another program can take it too once we let go.
    socket.Close();
    UdpEndpoint other(AF_INET, port);
    EXPECT_TRUE(other.ok());
}

TEST_F(ReceiveSocketTest, PortOutsideTheRangeIsRefusedNotWrapped) {
    // Cut to 16 bits these would become 65535, 0 and 4158, which are ports Bind could take, so a
    // wrapped value would show up as a missing error.
    for (int32_t port : {-1, 65536, 4158 + 65536}) {
        socket.setLocalPort(port);
        auto error = socket.Bind();
        ASSERT_TRUE(error) << port;
        EXPECT_NE(error->number, kErrorPortInUse);
        EXPECT_NE(error->description.find(std::to_string(port)), std::string::npos);
        EXPECT_FALSE(socket.isBound());
    }
}

TEST_F(ReceiveSocketTest, PortZeroTakesAFreePort) {
    socket.setLocalPort(0);
    ASSERT_FALSE(socket.Bind());
    EXPECT_GT(socket.boundPort(), 0);
}

TEST_F(ReceiveSocketTest, SecondBindWithoutCloseIsRefused) {
    bindFreePort();
    auto error = socket.Bind();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, kErrorInvalidState);
    EXPECT_TRUE(socket.isBound());
}

TEST_F(ReceiveSocketTest, PausedDeliveryKeepsDatagramsQueued) {
    const int port = bindFreePort();
    socket.setDeliveryPaused(true);
    UdpEndpoint sender;
    for (int i = 0; i < 100; ++i) {
        sender.sendTo(port, std::to_string(i));
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(received.empty());
    // Nothing is sent after this, so resuming has to deliver what already waits without a new
    // arrival to prompt it.
    socket.setDeliveryPaused(false);
    ASSERT_TRUE(processUntil([&] { return received.size() == 100; }));
    EXPECT_EQ(received.front(), "0");
    EXPECT_EQ(received.back(), "99");
}

TEST_F(ReceiveSocketTest, BatchEndFollowsTheDatagramsOfARun) {
    const int port = bindFreePort();
    std::vector<std::size_t> seenAtBatchEnd;
    // Records how many datagrams had been delivered at each batch end: runs of 20 and 30 would
    // give 20, 50. The last entry must be 50, or the final run ended without its call.
    socket.setBatchEndHandler([&] { seenAtBatchEnd.push_back(received.size()); });
    UdpEndpoint sender;
    for (int i = 0; i < 50; ++i) {
        sender.sendTo(port, "x");
    }
    ASSERT_TRUE(processUntil([&] { return received.size() == 50; }));
    ASSERT_FALSE(seenAtBatchEnd.empty());
    EXPECT_EQ(seenAtBatchEnd.back(), 50u);
    EXPECT_LT(seenAtBatchEnd.size(), 50u) << "one call per run, not per datagram";
}

TEST_F(ReceiveSocketTest, HandlerThatClosesStopsDelivery) {
    const int port = bindFreePort();
    // Closes the socket from inside its own handler while four more datagrams may be waiting, so
    // delivery has to notice the close before it hands over the next one.
    socket.setDatagramHandler([this](std::string_view d) {
        received.emplace_back(d);
        socket.Close();
    });
    UdpEndpoint sender;
    for (int i = 0; i < 5; ++i) {
        sender.sendTo(port, "x");
    }
    ASSERT_TRUE(processUntil([&] { return !received.empty(); }));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(received.size(), 1u);
}

// ---- spot socket -------------------------------------------------------------------

TEST(SpotSocketTest, SendsOneDatagramToALiteralAddress) {
    UdpEndpoint listener;
    ASSERT_TRUE(listener.ok());
    UdpSpotSocket spot(static_cast<uint16_t>(listener.port()));
    spot.setRemoteHost("127.0.0.1");
    // A literal address needs no lookup: it counts as resolved before the event loop has turned.
    EXPECT_TRUE(spot.isResolved());
    ASSERT_FALSE(spot.Bind());

    const std::string text = "AIS|STN01|JM19HN|161975|123456789|IN80DK|0|1.17|EXAMPLE";
    for (int i = 0; i < 2; ++i) {  // each spot closes and sends anew
        ASSERT_FALSE(spot.Close());
        // No Bind comes between Close and this call, so sending has to work on a socket just
        // closed.
        auto error = spot.SendData(text);
        ASSERT_FALSE(error) << error->description;
        auto got = listener.receive(2s);
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, text);
    }
    EXPECT_FALSE(listener.receive(100ms));
}

TEST(SpotSocketTest, SendsToIpv6Literal) {
    UdpEndpoint listener(AF_INET6);
    if (!listener.ok()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    UdpSpotSocket spot(static_cast<uint16_t>(listener.port()));
    spot.setRemoteHost("::1");
    ASSERT_FALSE(spot.SendData("AIS|x"));
    auto got = listener.receive(2s);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "AIS|x");
}

TEST(SpotSocketTest, HostNameIsResolvedInTheBackground) {
    UdpEndpoint listener;
    UdpSpotSocket spot(static_cast<uint16_t>(listener.port()));
    spot.setRemoteHost("localhost");
    // Until the answer comes, a send is an error at once, never a wait.
    if (!spot.isResolved()) {
        auto error = spot.SendData("early");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->number, kErrorHostNotResolvedYet);
        EXPECT_NE(error->description.find("localhost"), std::string::npos);
    }
    ASSERT_TRUE(processUntil([&] { return spot.isResolved(); }, 20000));
    // The spot socket has one port for whichever address the lookup gives, so the IPv6 listener
    // takes the same number; without IPv6 its ok() is false and only the first listener counts.
    UdpEndpoint listener6(AF_INET6, listener.port());  // localhost may answer ::1
    ASSERT_FALSE(spot.SendData("resolved"));
    auto got = listener.receive(1s);
    if (!got && listener6.ok()) {
        got = listener6.receive(1s);
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, "resolved");
}

// A resolver that answers only when the test lets it, so a test sees the lookup under way and
// asks no name server. It answers `error` and `addresses` for every name.
class GatedResolver {
  public:
    GatedResolver(int error, std::vector<QHostAddress> addresses)
        : state_(std::make_shared<State>()) {
        state_->error = error;
        state_->addresses = std::move(addresses);
    }
    // Far more permits than the tests here start lookups, so a thread still blocked in the wait
    // can return.
    ~GatedResolver() { allow(1000); }  // no lookup thread waits for ever
    UdpSpotSocket::Resolver resolver() const {
        // Captures the shared state and not this, so a lookup thread that outlives the
        // GatedResolver still has its mutex and lists. The name is recorded before the wait, which
        // lets a test see a lookup that has begun and not ended.
        return [state = state_](const QByteArray& name, std::vector<QHostAddress>& found) {
            std::unique_lock lock(state->mutex);
            state->asked.push_back(name.toStdString());
            // The wait gives up the mutex, so allow and asked can run meanwhile; permits granted
            // beforehand let it pass at once.
            state->changed.wait(lock, [&] { return state->permits > 0; });
            --state->permits;
            // Counted before the function returns, so answered() can read 1 while the socket has
            // not yet received the answer.
            ++state->answered;
            found = state->addresses;
            return state->error;
        };
    }
    void allow(int answers) {
        {
            const std::lock_guard lock(state_->mutex);
            state_->permits += answers;
        }
        state_->changed.notify_all();
    }
    std::vector<std::string> asked() const {
        const std::lock_guard lock(state_->mutex);
        return state_->asked;
    }
    int answered() const {
        const std::lock_guard lock(state_->mutex);
        return state_->answered;
    }

  private:
    // Shared by the test's thread and the lookup threads; mutex guards the counters and asked,
    // while error and addresses are set before a resolver is handed out.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int permits = 0;
        int answered = 0;
        int error = 0;
        std::vector<QHostAddress> addresses;
        std::vector<std::string> asked;
    };
    std::shared_ptr<State> state_;
};

TEST(SpotSocketTest, UnresolvableHostIsASendErrorAndTriesAgain) {
    GatedResolver gate(EAI_NONAME, {});
    UdpSpotSocket spot(7350, gate.resolver());
    spot.setRemoteHost("spots.brenlow.invalid");
    auto early = spot.SendData("AIS|x");
    ASSERT_TRUE(early);
    EXPECT_EQ(early->number, kErrorHostNotResolvedYet);
    EXPECT_TRUE(spot.isLookingUp());

    gate.allow(1);
    ASSERT_TRUE(processUntil([&] { return !spot.isLookingUp(); }, 30000));
    EXPECT_FALSE(spot.isResolved());
    // This send reports the failure of the finished lookup and starts the next, so the socket is
    // looking up again right after it.
    auto failed = spot.SendData("AIS|x");
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->number, kErrorHostNotFound);
    EXPECT_NE(failed->description.find("spots.brenlow.invalid"), std::string::npos);
    EXPECT_NE(failed->description.find("Host not found"), std::string::npos);
    // Nothing is queued; the next send just finds out again.
    EXPECT_TRUE(spot.isLookingUp());
    gate.allow(1);
    EXPECT_TRUE(processUntil([&] { return !spot.isLookingUp(); }, 30000));
    EXPECT_EQ(spot.SendData("AIS|x")->number, kErrorHostNotFound);
    // Each send after a failed answer asked again: three lookups of the one name.
    EXPECT_TRUE(processUntil([&] { return gate.asked().size() == 3; }));
    // The third lookup has no permit and is still blocked here. Locals go in reverse order, so
    // spot is destroyed first, and only then does the gate's destructor release the thread.
    EXPECT_EQ(gate.asked().back(), "spots.brenlow.invalid");
}

TEST(SpotSocketTest, ChangingTheHostDropsTheOldAnswer) {
    UdpEndpoint listener;
    // An address reserved for documentation: were the stale answer taken, the spot would go there
    // and the listener would hear nothing.
    GatedResolver gate(0, {QHostAddress(QStringLiteral("192.0.2.1"))});
    UdpSpotSocket spot(static_cast<uint16_t>(listener.port()), gate.resolver());
    spot.setRemoteHost("spots.brenlow.invalid");
    ASSERT_TRUE(processUntil([&] { return gate.asked().size() == 1; }));
    spot.setRemoteHost("127.0.0.1");
    gate.allow(1);
    ASSERT_TRUE(processUntil([&] { return gate.answered() == 1; }));
    processUntil([] { return false; }, 50);  // the stale answer could be taken now
    EXPECT_TRUE(spot.isResolved());
    ASSERT_FALSE(spot.SendData("AIS|y"));
    EXPECT_TRUE(listener.receive(2s));
}

// Start-up sets config.ini's host, then a command line's: only the host that stands once
// start-up is over is looked up, and a literal address not at all.
TEST(SpotSocketTest, OnlyTheHostThatStandsAfterStartUpIsLookedUp) {
    GatedResolver gate(EAI_NONAME, {});
    gate.allow(10);
    {
        UdpSpotSocket spot(7350, gate.resolver());
        spot.setRemoteHost("spots.brenlow.invalid");
        spot.setRemoteHost("127.0.0.1");
        processUntil([] { return false; }, 200);
        EXPECT_FALSE(spot.isLookingUp());
        EXPECT_TRUE(spot.isResolved());
    }
    EXPECT_TRUE(gate.asked().empty());
    UdpSpotSocket spot(7350, gate.resolver());
    spot.setRemoteHost("spots.brenlow.invalid");
    spot.setRemoteHost("spots.other.invalid");
    EXPECT_TRUE(spot.isLookingUp()) << "the lookup is on its way";
    ASSERT_TRUE(processUntil([&] { return !spot.isLookingUp(); }));
    // The first name was replaced before the loop turned, so it was never asked.
    EXPECT_EQ(gate.asked(), std::vector<std::string>{"spots.other.invalid"});
}

}  // namespace
}  // namespace brenlow

int main(int argc, char** argv) {
    // Declared first so that it outlives the tests: Qt's socket notifications need an application
    // object and its event loop.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
