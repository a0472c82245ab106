#include "spots/spot_sender.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

struct SpotSenderTest : TraceCapture, ::testing::Test {
    TextBox TBCallsign, TBLocator;
    ComboBox CBQRG;
    Label LNumSpots;
    TextPane TBSpots;
    int32_t spotsSent = 0;
    LocalTime spotsSince = makeLocalTime(2024, 12, 14, 9, 0, 0);
    std::string programVersion = "1.17";
    FakeSpotSocket socket;
    SpotSender sender{
        {TBCallsign, TBLocator, CBQRG, LNumSpots, TBSpots, spotsSent, spotsSince, programVersion},
        socket,
        trace,
        clock};

    SpotSenderTest() {
        TBCallsign.setText("STN01");
        TBLocator.setText("JM19HN");
        CBQRG.addItem("161.975 MHz");
        CBQRG.addItem("162.025 MHz");
        CBQRG.addItem("Auto detect");
        CBQRG.setListIndex(0);
        LNumSpots.setCaption("Waiting for the first ship above 300 km");
        clock.set(makeLocalTime(2024, 12, 14, 9, 15, 3));
    }
};

TEST_F(SpotSenderTest, OneSpotCountedTracedSentAndListed) {
    sender.SendSpot(123456789, "IN80DK", 500, "EXAMPLE", 0, "B");

    EXPECT_THAT(socket.sent,
                ElementsAre("AIS|STN01|JM19HN|161975|123456789|IN80DK|0|1.17|EXAMPLE"));
    EXPECT_EQ(socket.closes, 1);
    EXPECT_EQ(spotsSent, 1);
    EXPECT_EQ(LNumSpots.caption(), "1 spots sent since 12/14/24 09:00:00");
    EXPECT_EQ(TBSpots.text(),
              "\r\n14/Dec/2024 09:15:03 - 123456789 in IN80DK. 269 NM (500 km) away from JM19HN");
    EXPECT_EQ(TBSpots.caret(), TBSpots.text().size());
    EXPECT_THAT(take(), ElementsAre("    Sending spot 1 to QUORVEL: OMID=STN01,OMLOC=JM19HN,"
                                    "QRG=161975,TXID=123456789,TXLOC=IN80DK,TXNAME=EXAMPLE,"
                                    "REP=0,VER=1.17",
                                    "    Spot Sent via UDP"));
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
        socket.sent.clear();
        sender.SendSpot(c.mmsi, "IN80DK", 500, c.name, c.rep, "A");
        EXPECT_THAT(socket.sent, ElementsAre(c.datagram)) << c.what;
    }
    EXPECT_EQ(spotsSent, 3);
}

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
    sender.SendSpot(0, "IN80DK", 500, "EXAMPLE", 0, "A");
    EXPECT_THAT(take(), ElementsAre("    MMSI=000000000 not considered as valid"));
    EXPECT_EQ(spotsSent, 0);
    EXPECT_EQ(LNumSpots.caption(), "Waiting for the first ship above 300 km");
    EXPECT_EQ(socket.closes, 0);
    EXPECT_TRUE(socket.sent.empty());
    EXPECT_EQ(TBSpots.text(), "");
}

TEST_F(SpotSenderTest, SocketFailuresAreTracedAndTheSpotStillCounts) {
    struct Case {
        std::optional<SocketError> close, send;
        std::vector<std::string> errors;
    } cases[] = {
        {std::nullopt,
         SocketError{10065, "No route to host"},
         {"    ** SendSpot Error 10065 - No route to host"}},
        {SocketError{10038, "Not a socket"},
         std::nullopt,
         {"    ** SendSpot Error 10038 - Not a socket"}},
        {SocketError{10038, "Not a socket"},
         SocketError{11001, "Host not found"},
         {"    ** SendSpot Error 10038 - Not a socket",
          "    ** SendSpot Error 11001 - Host not found"}},
    };
    int32_t expectedCount = 0;
    for (const auto& c : cases) {
        socket.closeError = c.close;
        socket.sendError = c.send;
        sender.SendSpot(123456789, "IN80DK", 500, "", 0, "A");
        ++expectedCount;

        std::vector<std::string> lines = take();
        ASSERT_EQ(lines.size(), 2 + c.errors.size());
        EXPECT_TRUE(lines.front().starts_with("    Sending spot "));
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end() - 1), c.errors);
        EXPECT_EQ(lines.back(), "    Spot Sent via UDP");
        EXPECT_EQ(spotsSent, expectedCount);
        EXPECT_TRUE(TBSpots.text().ends_with("away from JM19HN"));
    }
    // A failed Close is still followed by the send.
    EXPECT_EQ(socket.sent.size(), 1u);
}

TEST_F(SpotSenderTest, ResetRestartsTheCountFromNow) {
    sender.SendSpot(123456789, "IN80DK", 500, "", 0, "A");
    sender.SendSpot(123456789, "IN80DK", 500, "", 0, "A");
    EXPECT_EQ(LNumSpots.caption(), "2 spots sent since 12/14/24 09:00:00");
    const std::string pane = TBSpots.text();

    clock.set(makeLocalTime(2024, 12, 14, 10, 30, 0));
    sender.resetCount();
    EXPECT_EQ(spotsSent, 0);
    EXPECT_EQ(spotsSince, clock.now());
    EXPECT_EQ(LNumSpots.caption(), "");
    EXPECT_EQ(TBSpots.text(), pane);

    sender.SendSpot(123456789, "IN80DK", 1000, "", 0, "A");
    EXPECT_EQ(LNumSpots.caption(), "1 spots sent since 12/14/24 10:30:00");
    EXPECT_TRUE(TBSpots.text().ends_with("539 NM (1000 km) away from JM19HN"));
}

}  // namespace
}  // namespace brenlow
