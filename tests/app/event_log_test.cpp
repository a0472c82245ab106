/*
 * Attaches an EventLog to a form, feeds the form datagrams and compares the tab-separated lines
 * written to a string stream. The log prints only what happens while it exists, so where a test
 * creates it decides which events appear. The clock is set by hand before each reception, which
 * fixes the times in the text.
 */
#include "app/event_log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/form1.h"
#include "support/form1_harness.h"

namespace brenlow {
namespace {

// Ship 227000001 at JN60AM, 808 km from JM19HN, on channel A.
const std::string kDxSentence = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n";

struct EventLogTest : Form1Fixture, ::testing::Test {
    EventLogTest() {
        clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0));
        form.spotsSince = clock.now();
        form.programVersion = "1.17";
        form.TBCallsign.setText("STN01");
        form.TBLocator.setText("JM19HN");
        form.CBQRG.setListIndex(0);
        form.CBDistance.setListIndex(0);
    }
    // The clock must move first, because the form stamps the reception with the current time.
    void receiveAt(int hour, int minute, int second) {
        clock.set(makeLocalTime(2024, 12, 14, hour, minute, second));
        form.Winsock1_DataArrival(kDxSentence);
    }
    std::ostringstream out;
};

TEST_F(EventLogTest, DxLineFollowsTheEventsOfItsMessage) {
    EventLog log(form, out, false);
    // The first reception is only heard, hence the mark (*) and no spot. The second, 15 seconds
    // later, confirms the ship and brings the best DX, the count and the spot, with its DX line
    // last.
    receiveAt(12, 0, 50);
    receiveAt(12, 1, 5);
    EXPECT_EQ(out.str(),
              "COUNT\tWaiting for the first ship above 300 km\n"
              "DX\t14/Dec/2024 12:00:50 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN"
              " (*)\n"
              "BEST\tBest confirmed DX: 436 NM (808 km) on 14/Dec/2024 12:01:05 (MMSI=227000001"
              " in JN60AM)\n"
              "COUNT\t1 spots sent since 12/14/24 09:00:00\n"
              "SPOT\tAIS|STN01|JM19HN|161975|227000001|JN60AM|0|1.17|\n"
              "SPOTS\t14/Dec/2024 12:01:05 - 227000001 in JN60AM. 436 NM (808 km) away from "
              "JM19HN\n"
              "DX\t14/Dec/2024 12:01:05 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN\n");
}

TEST_F(EventLogTest, SpotPrintedEvenWhenTheSocketFails) {
    winsock2.sendError = SocketError{11001, "Host not found"};
    receiveAt(12, 0, 50);
    // Created after the first reception, so the output holds only what the confirming one causes.
    EventLog log(form, out, false);
    receiveAt(12, 1, 5);
    // The newline in front means that SPOT begins a line and that something was printed before it.
    EXPECT_NE(out.str().find("\nSPOT\tAIS|STN01|JM19HN|161975|227000001|JN60AM|0|1.17|\n"),
              std::string::npos);
    EXPECT_TRUE(winsock2.sent.empty());
}

TEST_F(EventLogTest, RawOnlyWhenAskedFor) {
    for (const bool raw : {false, true}) {
        std::ostringstream o;
        EventLog log(form, o, raw);
        // The printed line has lost the CR and LF of the datagram and gets a single newline.
        form.Winsock1_DataArrival("!AIVDM,1,1,,A,x,0*00\r\n");
        EXPECT_EQ(o.str(), raw ? "RAW\t!AIVDM,1,1,,A,x,0*00\n" : "") << raw;
    }
}

TEST_F(EventLogTest, CaptionsSetBeforeAreNotPrintedCountOnlyOnChange) {
    // This click happens before the log exists and leaves the count caption empty, so the same
    // click below changes nothing and prints nothing.
    form.CBResetSpots.Click();
    EventLog log(form, out, false);
    form.CBResetSpots.Click();  // the caption stays empty: no change
    form.CBResetDx.Click();
    form.CBResetDx.Click();  // every setting of LBestDX counts
    receiveAt(12, 0, 50);    // the start-up notice is gone after a reset
    EXPECT_EQ(out.str(),
              "BEST\t...\nBEST\t...\n"
              "DX\t14/Dec/2024 12:00:50 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN"
              " (*)\n");
}

TEST_F(EventLogTest, SeveralLogsAndNoneAfterItEnds) {
    std::ostringstream second;
    {
        // Both logs end with this block, so "more" must reach neither stream. While they live,
        // each prints the datagram once to its own stream.
        EventLog log(form, out, true);
        EventLog other(form, second, true);
        form.Winsock1_DataArrival("junk\r\n");
    }
    form.Winsock1_DataArrival("more\r\n");
    EXPECT_EQ(out.str(), "RAW\tjunk\n");
    EXPECT_EQ(second.str(), "RAW\tjunk\n");
}

}  // namespace
}  // namespace brenlow
