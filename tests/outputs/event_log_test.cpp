/*
 * Feeds AIS sentences to a form and compares what an attached event log writes to a stream, as
 * tab-separated text or as JSON objects. The fixture's clock gives the times and winsock2 takes
 * the spots, so stamps and send results are in the test's hands. A log prints only what happens
 * while it lives, and the events depend on what the form has received before, so the order of
 * attaching and receiving matters.
 */
#include "outputs/event_log.h"

#include <gtest/gtest.h>

#include <sstream>

#include "app/form1.h"
#include "support/form1_harness.h"
#include "support/scoped_zone.h"

namespace brenlow {
namespace {

// Ship 227000001 at JN60AM, 808 km from JM19HN, on channel A.
const std::string kDxSentence = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n";

// The callsign, locator and version set here come back as fields two, three and eight of the SPOT
// datagram, and spotsSince is the moment printed after "since" in the COUNT line. As a member, the
// zone is in force before the constructor body runs.
struct EventLogTest : Form1Fixture, ::testing::Test {
    // JSON times carry the zone's offset.
    ScopedZone zone{kCentralEurope};
    EventLogTest() {
        clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0));
        form.spotsSince = clock.now();
        form.programVersion = "1.17";
        form.TBCallsign.setText("STN01");
        form.TBLocator.setText("JM19HN");
        form.CBQRG.setListIndex(0);
        form.CBDistance.setListIndex(0);
    }
    // The clock moves first, since the events take their time from it as the sentence arrives.
    void receiveAt(int hour, int minute, int second) {
        clock.set(makeLocalTime(2024, 12, 14, hour, minute, second));
        form.Winsock1_DataArrival(kDxSentence);
    }
    std::ostringstream out;
};

// One sentence twice, 15 seconds apart, gives two sets of events. The first arrival is only marked
// (*); the second confirms the ship and brings BEST, COUNT, SPOT and SPOTS, with the message's own
// DX line after them. The distance is converted as 808 / 1.852 = 436.3, printed as 436 NM.
TEST_F(EventLogTest, DxLineFollowsTheEventsOfItsMessage) {
    AttachedEventLog log(form, out, false);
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

// The socket fails here, so the second dx has "spot":true with "spot_sent":false, and the spot
// object carries the socket's error text.
TEST_F(EventLogTest, JsonObjectsOfTheSameEvents) {
    winsock2.sendError = SocketError{11001, "Host not found"};
    AttachedEventLog log(form, out, true, EventLog::Format::kJson);
    receiveAt(12, 0, 50);
    clock.advance(std::chrono::milliseconds(7));
    // This is no AIS sentence, so only a raw event comes of it. The closing CR LF is cut before
    // escaping, which is why the expected text ends at the backslash.
    form.Winsock1_DataArrival("caf\xE9 \"\x01\\\r\n");
    receiveAt(12, 1, 5);
    const std::string raw = R"("text":"!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C"})";
    // Shared by both dx objects. The longitude is compared to the last digit of its double, so
    // reordering the arithmetic behind it can change this text.
    const std::string dx =
        R"json("mmsi":227000001,"type":1,"repeat":0,"channel":"A","lat":40.51,)json"
        R"json("lon":12.020000000000001,"locator":"JN60AM","km":808,"bearing":79.4,)json";
    const std::string line =
        "14/Dec/2024 12:01:05 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN";
    // Texts that contain )" need the json delimiter, or the raw string would end there.
    const std::vector<std::string> expected = {
        R"({"event":"raw","time":"2024-12-14T12:00:50.000+01:00",)" + raw,
        R"({"event":"count","time":"2024-12-14T12:00:50.000+01:00",)"
        R"("text":"Waiting for the first ship above 300 km"})",
        R"({"event":"dx","time":"2024-12-14T12:00:50.000+01:00",)" + dx +
            R"json("mark":"(*)","spot":false,"spot_sent":false,"name":"",)json"
            R"json("text":"14/Dec/2024 12:00:50 - )json"
            R"json(227000001 in JN60AM. 436 NM (808 km) away from JM19HN (*)"})json",
        // bytes outside printable ASCII as \u00xx, quote and backslash escaped
        R"({"event":"raw","time":"2024-12-14T12:00:50.007+01:00","text":"caf\u00e9 \"\u0001\\"})",
        R"({"event":"raw","time":"2024-12-14T12:01:05.000+01:00",)" + raw,
        R"({"event":"best","time":"2024-12-14T12:01:05.000+01:00","text":"Best confirmed DX: 436 NM )"
        R"json((808 km) on 14/Dec/2024 12:01:05 (MMSI=227000001 in JN60AM)"})json",
        R"({"event":"count","time":"2024-12-14T12:01:05.000+01:00",)"
        R"("text":"1 spots sent since 12/14/24 09:00:00"})",
        R"({"event":"spot","time":"2024-12-14T12:01:05.000+01:00",)"
        R"("datagram":"AIS|STN01|JM19HN|161975|227000001|JN60AM|0|1.17|","sent":false,)"
        R"("error":"Host not found"})",
        R"({"event":"spots","time":"2024-12-14T12:01:05.000+01:00","text":")" + line + "\"}",
        R"({"event":"dx","time":"2024-12-14T12:01:05.000+01:00",)" + dx +
            R"("mark":"","spot":true,"spot_sent":false,"name":"","text":")" + line +
            R"(","new_square":true})",
    };
    std::string all;
    for (const std::string& e : expected) {
        all += e + "\n";
    }
    EXPECT_EQ(out.str(), all);
}

// A spot that left says so in its dx object; the spot event names why one did not.
TEST_F(EventLogTest, JsonTellsASpotSentFromOneThatFailed) {
    AttachedEventLog log(form, out, false, EventLog::Format::kJson);
    receiveAt(12, 0, 50);
    receiveAt(12, 1, 5);
    EXPECT_NE(out.str().find(R"("sent":true,"error":""})"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find(R"("spot":true,"spot_sent":true,)"), std::string::npos) << out.str();
}

TEST_F(EventLogTest, OnlyTheChosenTagsArePrinted) {
    struct Case {
        const char* tags;
        std::vector<std::string> printed;
    };
    // The printed order is that of the events, not of the list: "SPOT,RAW" gives RAW, RAW, SPOT,
    // as both arrivals have a raw line but only the second a spot.
    const std::vector<Case> cases = {
        {"DX,SPOT,SPOTS,BEST,COUNT", {"COUNT", "DX", "BEST", "COUNT", "SPOT", "SPOTS", "DX"}},
        {"dx", {"DX", "DX"}},
        {"SPOT,RAW", {"RAW", "RAW", "SPOT"}},
        {"RAW,DX,SPOT,SPOTS,BEST,COUNT",
         {"RAW", "COUNT", "DX", "RAW", "BEST", "COUNT", "SPOT", "SPOTS", "DX"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags);
        // Each case needs a new form: on a used one the ship would already be known and other
        // events would come.
        Form1Fixture fresh;
        fresh.clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0));
        fresh.form.spotsSince = fresh.clock.now();
        fresh.form.TBCallsign.setText("STN01");
        fresh.form.TBLocator.setText("JM19HN");
        fresh.form.CBDistance.setListIndex(0);
        std::string error;
        const auto tags = parseEventTags(c.tags, error);
        ASSERT_TRUE(tags) << error;
        std::ostringstream o;
        // Raw printing is on throughout, so a missing RAW line can only be due to the tags set
        // below.
        AttachedEventLog log(fresh.form, o, true);
        log.log.tags = *tags;
        for (const auto& [minute, second] : {std::pair{0, 50}, std::pair{1, 5}}) {
            fresh.clock.set(makeLocalTime(2024, 12, 14, 12, minute, second));
            fresh.form.Winsock1_DataArrival(kDxSentence);
        }
        std::vector<std::string> printed;
        std::istringstream lines(o.str());
        for (std::string line; std::getline(lines, line);) {
            printed.push_back(line.substr(0, line.find('\t')));
        }
        EXPECT_EQ(printed, c.printed);
    }
}

// The result is a bit set: RAW is 1, and BEST with COUNT gives 48 = 16 + 32. Case does not matter.
// An empty item is refused, so "" and "DX," fail, and a space does not separate tags. DROPPED is
// an event that cannot be chosen.
TEST(EventTags, AListOfTagsOrTheReason) {
    std::string error;
    EXPECT_EQ(parseEventTags("RAW", error), 1u);
    EXPECT_EQ(parseEventTags("count,Best", error), 48u);
    for (const char* bad : {"", "DX,", "DX,FOO", "DROPPED", "DX SPOT"}) {
        // Cleared so that the message of the previous bad list cannot satisfy the check.
        error.clear();
        EXPECT_FALSE(parseEventTags(bad, error)) << bad;
        EXPECT_NE(error.find("not an event tag"), std::string::npos) << bad;
    }
}

TEST(DroppedEventLine, TextOrJsonLikeTheOtherEvents) {
    const ScopedZone zone(kCentralEurope);
    const LocalTime t = makeLocalTime(2024, 12, 14, 9, 0, 5, 20);
    EXPECT_EQ(droppedEventLine(EventLogFormat::kText, t, 16100),
              "DROPPED\t16100 events not printed\n");
    EXPECT_EQ(droppedEventLine(EventLogFormat::kJson, t, 1),
              "{\"event\":\"dropped\",\"time\":\"2024-12-14T09:00:05.020+01:00\","
              "\"text\":\"1 events not printed\"}\n");
}

TEST_F(EventLogTest, SpotPrintedEvenWhenTheSocketFails) {
    winsock2.sendError = SocketError{11001, "Host not found"};
    receiveAt(12, 0, 50);
    // Attached after the first arrival, so the log holds the events of the second alone. BEST and
    // COUNT still come before SPOT, which gives the search below its leading line feed.
    AttachedEventLog log(form, out, false);
    receiveAt(12, 1, 5);
    EXPECT_NE(out.str().find("\nSPOT\tAIS|STN01|JM19HN|161975|227000001|JN60AM|0|1.17|\n"),
              std::string::npos);
    EXPECT_TRUE(winsock2.sent.empty());
}

TEST_F(EventLogTest, RawOnlyWhenAskedFor) {
    for (const bool raw : {false, true}) {
        std::ostringstream o;
        AttachedEventLog log(form, o, raw);
        form.Winsock1_DataArrival("!AIVDM,1,1,,A,x,0*00\r\n");
        EXPECT_EQ(o.str(), raw ? "RAW\t!AIVDM,1,1,,A,x,0*00\n" : "") << raw;
    }
}

TEST_F(EventLogTest, CaptionsSetBeforeAreNotPrintedCountOnlyOnChange) {
    // Empties the count caption before a log listens, so nothing is printed for it.
    form.CBResetSpots.Click();
    AttachedEventLog log(form, out, false);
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
        AttachedEventLog log(form, out, true);
        AttachedEventLog other(form, second, true);
        // Both logs get this event; after the block neither gets the next one, though the form and
        // both streams live on.
        form.Winsock1_DataArrival("junk\r\n");
    }
    form.Winsock1_DataArrival("more\r\n");
    EXPECT_EQ(out.str(), "RAW\tjunk\n");
    EXPECT_EQ(second.str(), "RAW\tjunk\n");
}

}  // namespace
}  // namespace brenlow
