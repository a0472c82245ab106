#include "app/event_log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/form1.h"
#include "support/form1_harness.h"

namespace brenlow {
namespace {

struct EventLogTest : Form1Fixture, ::testing::Test {
    EventLogTest() { clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0)); }
    std::ostringstream out;
};

TEST_F(EventLogTest, DxLineWaitsForTheEndOfItsMessage) {
    EventLog log(form, out, false);
    form.TBLog.addLine("!AIVDM raw");
    form.LBestDX.setCaption("Best confirmed DX: ...");
    form.TBDX.addLine("dx line");
    form.LNumSpots.setCaption("1 spots sent since x");
    form.TBSpots.addLine("spot line");
    EXPECT_EQ(out.str(),
              "BEST\tBest confirmed DX: ...\n"
              "COUNT\t1 spots sent since x\n"
              "SPOTS\tspot line\n");
    log.endOfDatagram();
    EXPECT_EQ(out.str().substr(out.str().rfind("DX\t")), "DX\tdx line\n");
    log.endOfDatagram();  // printed once only
    EXPECT_EQ(out.str().find("DX\tdx line"), out.str().rfind("DX\tdx line"));
}

TEST_F(EventLogTest, DxLineGoesOutWhenItsDatagramIsDone) {
    form.TBLocator.setText("JM19HN");
    form.CBDistance.setListIndex(0);
    form.spotsSince = clock.now();
    EventLog log(form, out, true);
    form.Winsock1_DataArrival("!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n");
    EXPECT_EQ(out.str(),
              "RAW\t!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\n"
              "DX\t14/Dec/2024 09:00:00 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN"
              " (*)\n");
}

TEST_F(EventLogTest, MarkJoinsItsLine) {
    EventLog log(form, out, false);
    form.TBDX.addLine("first");
    form.TBDX.append(" (*)");
    form.TBDX.addLine("second");  // a new line lets the held one go first
    form.TBDX.append(" (T<15)");
    log.endOfDatagram();
    EXPECT_EQ(out.str(), "DX\tfirst (*)\nDX\tsecond (T<15)\n");
}

TEST_F(EventLogTest, RawOnlyWhenAskedFor) {
    for (const bool raw : {false, true}) {
        std::ostringstream o;
        EventLog log(form, o, raw);
        form.TBLog.addLine("!AIVDM,1,1,,A,x,0*00");
        EXPECT_EQ(o.str(), raw ? "RAW\t!AIVDM,1,1,,A,x,0*00\n" : "") << raw;
    }
}

TEST_F(EventLogTest, CaptionsSetBeforeAreNotPrintedCountOnlyOnChange) {
    form.LNumSpots.setCaption("Spots won't be sent immediately.");
    EventLog log(form, out, false);
    form.LNumSpots.setCaption("Spots won't be sent immediately.");
    form.LNumSpots.setCaption("");
    form.LNumSpots.setCaption("");
    form.LBestDX.setCaption("...");
    form.LBestDX.setCaption("...");  // every setting of LBestDX counts
    EXPECT_EQ(out.str(), "COUNT\t\nBEST\t...\nBEST\t...\n");
}

TEST_F(EventLogTest, ViewSlotsAreHandedOnAndGivenBack) {
    int viewCalls = 0;
    form.TBDX.appended = [&](std::string_view) { ++viewCalls; };
    form.LBestDX.changed = [&] { ++viewCalls; };
    {
        EventLog log(form, out, false);
        form.TBDX.addLine("x");
        form.LBestDX.setCaption("y");
    }
    EXPECT_EQ(viewCalls, 2);
    EXPECT_EQ(out.str(), "BEST\ty\nDX\tx\n");  // the held line goes out when the log ends
    form.TBDX.addLine("after");
    EXPECT_EQ(viewCalls, 3);
    EXPECT_EQ(out.str(), "BEST\ty\nDX\tx\n");
}

TEST(SpotEventSocket, PrintsEveryDatagramHandedToIt) {
    FakeSpotSocket inner;
    std::ostringstream out;
    SpotEventSocket socket(inner, out);
    EXPECT_FALSE(socket.SendData("AIS|STN01|JM19HN|161975|1|IN80DK|0|1.0|"));
    inner.sendError = SocketError{10065, "No route to host"};
    const auto error = socket.SendData("AIS|second");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->number, 10065);
    EXPECT_EQ(out.str(), "SPOT\tAIS|STN01|JM19HN|161975|1|IN80DK|0|1.0|\nSPOT\tAIS|second\n");
    EXPECT_EQ(inner.sent.size(), 1u);
}

}  // namespace
}  // namespace brenlow
