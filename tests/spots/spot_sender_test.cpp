/*
 * Checks what one spot puts on the wire, what it leaves in the trace and what outcome it reports.
 * The fixture's send hands the running count to the sender and takes it back from the outcome, so
 * spots within one test are numbered 1, 2, 3. A fake socket records datagrams and closes and can
 * be told to fail, while trace lines gather until take returns them, so each call sees what came
 * since the last. The frequency choice is checked apart from the fixture, as a function of list
 * index and channel.
 */
#include "spots/spot_sender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

struct SpotSenderTest : TraceCapture, ::testing::Test {
    FakeSpotSocket socket;
    // Must stay below socket: members are built in the order declared, and the sender is given the
    // socket.
    SpotSender sender{socket, trace};
    // The 0 is the frequency list index, which fixes 161975 whatever the channel; the first test
    // sends on B and still expects it.
    SpotStation station{"STN01", "JM19HN", 0, "1.17"};
    int32_t spotsSent = 0;

    SpotSenderTest() { clock.set(makeLocalTime(2024, 12, 14, 9, 15, 3)); }

    // One spot as Form1 asks for it, the count carried on as Form1 carries it.
    const SpotOutcome& send(int32_t mmsi, const char* name = "", int16_t rep = 0,
                            const char* channel = "A") {
        const SpotOutcome& o =
            sender.SendSpot(station, spotsSent, mmsi, "IN80DK", name, rep, channel);
        // A refused spot returns the count unchanged, so it can be carried on after success and
        // refusal alike.
        spotsSent = o.number;
        return o;
    }
};

TEST_F(SpotSenderTest, OneSpotCountedTracedAndSent) {
    const SpotOutcome& o = send(123456789, "EXAMPLE", 0, "B");

    EXPECT_THAT(socket.sent,
                ElementsAre("AIS|STN01|JM19HN|161975|123456789|IN80DK|0|1.17|EXAMPLE"));
    EXPECT_EQ(socket.closes, 1);
    EXPECT_TRUE(o.counted);
    EXPECT_EQ(o.number, 1);
    EXPECT_TRUE(o.handedToSocket);
    EXPECT_TRUE(o.sent);
    EXPECT_EQ(o.datagram, socket.sent[0]);
    EXPECT_THAT(take(), ElementsAre("    Sending spot 1 to QUORVEL: OMID=STN01,OMLOC=JM19HN,"
                                    "QRG=161975,TXID=123456789,TXLOC=IN80DK,TXNAME=EXAMPLE,"
                                    "REP=0,VER=1.17",
                                    "    Spot Sent via UDP"));
    // The count of 1 carried on from the first spot makes this one number 2.
    EXPECT_EQ(send(123456789).number, 2);
}

TEST_F(SpotSenderTest, DatagramFieldsAsTheyAre) {
    struct Case {
        const char* what;
        int32_t mmsi;
        const char* name;
        int16_t rep;
        const char* datagram;
    } cases[] = {
        {"empty name ends in a bar", 123456789, "", 0,
         "AIS|STN01|JM19HN|161975|123456789|IN80DK|0|1.17|"},
        {"short MMSI unpadded", 2573456, "X", 1, "AIS|STN01|JM19HN|161975|2573456|IN80DK|1|1.17|X"},
        {"name unescaped", 1, "A|B C ", 0, "AIS|STN01|JM19HN|161975|1|IN80DK|0|1.17|A|B C "},
    };
    for (const auto& c : cases) {
        // The fake appends each datagram, so without this the second case would find two.
        socket.sent.clear();
        EXPECT_EQ(send(c.mmsi, c.name, c.rep).datagram, c.datagram) << c.what;
        EXPECT_THAT(socket.sent, ElementsAre(c.datagram)) << c.what;
    }
    EXPECT_EQ(spotsSent, 3);
}

// Index 0 or 1 decides alone. With any other index tried here, exactly "A" gives 161975 and
// everything else 162025, so "a" and "AB" land on the second frequency.
TEST(SpotQrg, ByListIndexAndChannel) {
    struct Case {
        int index;
        const char* channel;
        const char* qrg;
    } cases[] = {
        {0, "A", "161975"},
        {0, "B", "161975"},
        {0, "", "161975"},
        {1, "A", "162025"},
        {1, "B", "162025"},
        {1, "", "162025"},
        // "Auto detect", or nothing selected: the channel letter decides, case-sensitively
        {2, "A", "161975"},
        {2, "B", "162025"},
        {2, "", "162025"},
        {2, "a", "162025"},
        {2, "AB", "162025"},
        {-1, "A", "161975"},
        {-1, "B", "162025"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spotQrg(c.index, c.channel), c.qrg) << c.index << " '" << c.channel << "'";
    }
}

TEST_F(SpotSenderTest, MmsiZeroIsRefusedWithoutTrace) {
    // A count other than zero shows that a refusal keeps the number rather than resetting it.
    spotsSent = 4;
    const SpotOutcome& o = send(0, "EXAMPLE");
    EXPECT_THAT(take(), ElementsAre("    MMSI=000000000 not considered as valid"));
    EXPECT_FALSE(o.counted);
    EXPECT_EQ(o.number, 4);
    EXPECT_FALSE(o.handedToSocket);
    EXPECT_FALSE(o.sent);
    EXPECT_EQ(o.datagram, "");
    // The refusal comes before the socket is touched: not even a close happens.
    EXPECT_EQ(socket.closes, 0);
    EXPECT_TRUE(socket.sent.empty());
}

TEST_F(SpotSenderTest, SocketFailuresAreTracedAndTheSpotStillCounts) {
    struct Case {
        std::optional<SocketError> close, send;
        std::vector<std::string> errors;
        bool sent;
    } cases[] = {
        {std::nullopt,
         SocketError{10065, "No route to host"},
         {"    ** SendSpot Error 10065 - No route to host"},
         false},
        {SocketError{10038, "Not a socket"},
         std::nullopt,
         {"    ** SendSpot Error 10038 - Not a socket"},
         true},
        {SocketError{10038, "Not a socket"},
         SocketError{11001, "Host not found"},
         {"    ** SendSpot Error 10038 - Not a socket",
          "    ** SendSpot Error 11001 - Host not found"},
         false},
    };
    int32_t expectedCount = 0;
    for (const auto& c : cases) {
        // Both are set in each round, so an empty value also clears the failure left by the round
        // before.
        socket.closeError = c.close;
        socket.sendError = c.send;
        const SpotOutcome& o = send(123456789);
        ++expectedCount;

        std::vector<std::string> lines = take();
        // Two fixed lines frame the errors: with both calls failing there are four lines, the
        // close error before the send error.
        ASSERT_EQ(lines.size(), 2 + c.errors.size());
        EXPECT_TRUE(lines.front().starts_with("    Sending spot "));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), c.errors);
        // This line ends the trace even when the send failed, so only the outcome's sent flag
        // tells whether the datagram went out.
        EXPECT_EQ(lines.back(), "    Spot Sent via UDP");
        EXPECT_TRUE(o.counted);
        EXPECT_EQ(o.number, expectedCount);
        EXPECT_TRUE(o.handedToSocket);
        EXPECT_EQ(o.sent, c.sent);
    }
    // A failed Close is still followed by the send.
    EXPECT_EQ(socket.sent.size(), 1u);
}

}  // namespace
}  // namespace brenlow
