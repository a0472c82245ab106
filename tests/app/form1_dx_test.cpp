/*
 * Drives a whole Form1 with raw datagrams or button clicks and checks what comes out: panes,
 * captions, dialogs, trace text, spots handed to the socket and events sent to observers. The
 * clock, dialogs, sockets and files come from the fixture, so each test sets the time and any
 * socket error before it feeds a sentence. Many tests rely on the same sequence: the first
 * reception of a ship is only marked (*), and a second one seconds later confirms it and makes a
 * spot.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ais/sentence.h"
#include "app/form1.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

struct Form1DxTest : Form1Fixture, ::testing::Test {
    Form1DxTest() { clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0)); }
    // Writes straight into the form's records, without a sentence or a decoder, so distance and
    // repeat count can be chosen freely. The time shown later is the fixture's 09:00:00.
    void confirmedReception(int32_t mmsi, int16_t km, int16_t rep) {
        Reception r;
        r.mmsi = mmsi;
        formatMmsiText(mmsi, r.mmsiText);
        r.distanceKm = km;
        r.repeatIndicator = rep;
        r.shipLocator = "JN45AA";
        form.dxRecords.update(r, 300);
    }
};

TEST_F(Form1DxTest, BestDxClickShowsTheDirectRecord) {
    form.LBestDX.Click();
    confirmedReception(227000001, 120, 0);
    form.LBestDX.Click();
    // The relayed ship is farther, so it takes the best confirmed distance to 250 km, while the
    // dialog keeps showing the direct 120 km.
    confirmedReception(227000002, 250, 1);  // relayed: the direct record stays
    form.LBestDX.Click();
    EXPECT_THAT(dialogs.shown,
                ElementsAre("No ships received except via repeater",
                            "Best direct DX: 120 km with MMSI=227000001 at 12/14/24 09:00:00",
                            "Best direct DX: 120 km with MMSI=227000001 at 12/14/24 09:00:00"));
    EXPECT_EQ(form.dxRecords.bestConfirmedKm, 250);
}

TEST_F(Form1DxTest, ResetDxClick) {
    // Four dots are the caption at the start and three the caption after a reset, which tells the
    // two states apart.
    EXPECT_EQ(form.LBestDX.caption(), "....");
    confirmedReception(227000001, 120, 0);
    form.CBResetDx.Click();
    EXPECT_EQ(form.LBestDX.caption(), "...");
    // The reset clears the direct record too, so the dialog is back to its text for no ships.
    form.LBestDX.Click();
    EXPECT_THAT(dialogs.shown, ElementsAre("No ships received except via repeater"));
}

// Ship 227000001 at JN60AM, 808 km from JM19HN, on channel A.
const std::string kDxSentence = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n";

// A station set up to evaluate datagrams; one per test, or one per case of a table.
struct DatagramStation : Form1Fixture {
    DatagramStation() {
        clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0));
        form.programVersion = "1.17";
        form.TBCallsign.setText("STN01");
        form.TBLocator.setText("JM19HN");
        form.CBQRG.setListIndex(2);
        form.CBDistance.setListIndex(0);
        fs.directories.insert(kFolder);
        form.trace.setDataFolder(kFolder);
    }
    void at(int hour, int minute, int second) {
        clock.set(makeLocalTime(2024, 12, 14, hour, minute, second));
    }
};

struct Form1DatagramTest : DatagramStation, ::testing::Test {};

TEST_F(Form1DatagramTest, EveryDatagramRefreshesLastFrameTime) {
    for (const std::string& d : {kDxSentence, std::string("junk")}) {
        // The step forward makes sure that a time left over from the previous datagram would not
        // match. "junk" holds no sentence and must still move lastFrameTime.
        clock.advance(std::chrono::seconds(7));
        form.Winsock1_DataArrival(d);
        EXPECT_EQ(form.lastFrameTime, clock.now());
    }
}

TEST_F(Form1DatagramTest, ResetSpotsClick) {
    at(12, 0, 50);
    form.Winsock1_DataArrival(kDxSentence);
    // Confirms the ship heard 15 seconds before, which makes the one spot that the reset then has
    // to clear.
    at(12, 1, 5);
    form.Winsock1_DataArrival(kDxSentence);
    ASSERT_EQ(form.spotsSent(), 1);
    at(13, 30, 0);
    form.CBResetSpots.Click();
    EXPECT_EQ(form.spotsSent(), 0);
    EXPECT_EQ(form.spotsSince, clock.now());
    EXPECT_EQ(form.LNumSpots.caption(), "");
}

TEST_F(Form1DatagramTest, DecoderMadeOnFirstMessage) {
    // No AIS message is found in this datagram, so the form must come through it with a null
    // decoder.
    form.Winsock1_DataArrival("junk\r\n");
    EXPECT_EQ(form.decoder, nullptr);
    form.Winsock1_DataArrival(kDxSentence);
    ASSERT_NE(form.decoder, nullptr);
    EXPECT_EQ(form.decoder->MMSI(), 227000001);
}

TEST_F(Form1DatagramTest, FailingSendStillCountsAndListsTheSpot) {
    // Set before both receptions, though only the second one sends anything.
    winsock2.sendError = SocketError{11001, "Host not found"};
    form.CBTrace.setValue(1);
    at(12, 0, 50);
    form.Winsock1_DataArrival(kDxSentence);
    at(12, 1, 5);
    form.Winsock1_DataArrival(kDxSentence);

    EXPECT_EQ(form.spotsSent(), 1);
    EXPECT_TRUE(winsock2.sent.empty());
    EXPECT_EQ(form.TBSpots.text(),
              "\r\n14/Dec/2024 12:01:05 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN");
    // Starts after the time stamp of its own line, while the two lines that follow are matched
    // with theirs. All carry 12:01:05.000, since the clock stands still during one datagram.
    const std::string sending =
        "    Sending spot 1 to QUORVEL: OMID=STN01,OMLOC=JM19HN,QRG=161975,TXID=227000001,"
        "TXLOC=JN60AM,TXNAME=,REP=0,VER=1.17\r\n";
    const std::string stamp = "14/12/2024 12:01:05.000 ";
    EXPECT_NE(
        traceText().find(sending + stamp + "    ** SendSpot Error 11001 - Host not found\r\n" +
                         stamp + "    Spot Sent via UDP\r\n"),
        std::string::npos);
    // The reference moved as after any spot: the next reception is within the quiet time.
    at(12, 2, 0);
    form.Winsock1_DataArrival(kDxSentence);
    EXPECT_TRUE(form.TBDX.text().ends_with(" (T<15)"));
}

TEST_F(Form1DatagramTest, StationLocatorTooShortToMeasureFromSpoilsOnlyThatMessage) {
    form.CBTrace.setValue(1);
    // Long enough to be set as text but too short to give a position, so the distance cannot be
    // worked out and the message ends in the error line.
    form.TBLocator.setText("JM1");
    form.Winsock1_DataArrival(kDxSentence);
    const std::string text = traceText();
    EXPECT_NE(text.find(" ** Error in PARSE_MESSAGE: "), std::string::npos);
    // The first 24 characters of the trace are a stamp such as "14/12/2024 09:00:00.000 ". The
    // clock does not move, so the last line carries the same one, and the closing line is written
    // even after the error.
    EXPECT_TRUE(text.ends_with("    Despues del Select\r\n" + text.substr(0, 24) +
                               "Sale de PARSE_MESSAGE\r\n"));
    EXPECT_EQ(form.TBDX.text(), "");

    form.TBLocator.setText("JM19HN");
    form.Winsock1_DataArrival(kDxSentence);
    // The mark (*) means first heard: the message that failed left no trace of the ship in the
    // evaluation.
    EXPECT_TRUE(form.TBDX.text().ends_with("(808 km) away from JM19HN (*)"));
}

TEST_F(Form1DatagramTest, DistanceLimitIsInclusive) {
    const struct {
        const char* name;
        // 600000 units make a degree, so 23987460 is 39.9791 degrees north and -96225060 is
        // 160.3751 degrees west.
        int32_t lat, lon;  // 1/10000 minute, as sent
        const char* traced;
        bool dx;
    } cases[] = {
        {"exactly 11000 km", 23987460, -96225060, " Loc=AM99TX Km=11000\r\n", true},
        {"11001 km", 23962500, -96124980, " Loc=AM99VW Km=11001 ** Too long distance **\r\n",
         false},
    };
    form.CBTrace.setValue(1);
    for (const auto& c : cases) {
        // Trace and pane are emptied for every row; otherwise the second row would find the DX
        // line of the first and fail.
        fs.files.clear();
        form.TBDX.setText("");
        // Type 1 keeps the longitude in 28 bits from bit 61 and the latitude in 27 bits from bit
        // 89.
        const std::string payload = test_support::message(1, 235000004, 168)
                                        .put(61, 28, c.lon)
                                        .put(89, 27, c.lat)
                                        .payload();
        const std::string body = "!AIVDM,1,1,,A," + payload + ",0*00";
        // The two zeros only hold the place of the sum. NMEA_CHECKSUM is given the sentence with
        // them, and they are then cut off and replaced by its result.
        form.Winsock1_DataArrival(body.substr(0, body.size() - 2) + modAIS::NMEA_CHECKSUM(body) +
                                  "\r\n");
        EXPECT_NE(traceText().find(c.traced), std::string::npos) << c.name << "\n" << traceText();
        EXPECT_EQ(form.TBDX.text().empty(), !c.dx) << c.name;
    }
}

TEST_F(Form1DatagramTest, PanesEmptiedPastTwentyThousandCharacters) {
    // One character past the limit. Each pane is emptied before the new text is added, so it ends
    // up holding just that text with its leading line break.
    form.TBLog.setText(std::string(20001, 'x'));
    form.TBDX.setText(std::string(20001, 'x'));
    at(12, 0, 50);
    form.Winsock1_DataArrival(kDxSentence);
    EXPECT_EQ(form.TBLog.text(), "\r\n" + kDxSentence.substr(0, kDxSentence.size() - 2));
    EXPECT_EQ(form.TBDX.text(),
              "\r\n14/Dec/2024 12:00:50 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN"
              " (*)");
}

// What the observers hear of each position, in order.
struct DecisionRecorder : StationEvents {
    // The strings are kept by value because the event offers views and pointers, and the test
    // reads them long after the call has returned.
    struct Heard {
        DxOutcome outcome;
        std::string refusal;
        int32_t mmsi;
        std::string locator;
        int16_t km;
        double bearing;
        std::string channel;
        std::string mark;
        bool spot;
        std::string spotDatagram;
        std::string dxLine;
    };
    std::vector<Heard> heard;
    std::vector<std::string> spots;  // "sent|datagram" of every spot handed to the socket

    void reception(const ReceptionEvent& e) override {
        const DxDecision& d = e.decision;
        const SpotOutcome* spot = e.spot;
        const std::string_view dxLine = e.dxLine;
        const Reception& r = d.reception;
        // The values must stand in the order of Heard's members. A null spot means that the
        // reception made none, and its datagram is then recorded as empty.
        heard.push_back({d.outcome, std::string(d.refusal), r.mmsi, r.shipLocator, r.distanceKm,
                         d.bearingDegrees(), r.channel, std::string(d.mark()), spot != nullptr,
                         spot != nullptr ? spot->datagram : "", std::string(dxLine)});
    }
    // Called apart from reception(), and for a failed send as well, so the prefix is what tells
    // the two results apart.
    void spot(const SpotOutcome& s) override {
        spots.push_back((s.sent ? "sent|" : "failed|") + s.datagram);
    }
};

// The same ship about 100 km from JM19HN, on channel B: inside the minimum distance.
const std::string kNearSentence = "!AIVDM,1,1,,B,13HNvh@P1V0<UbPG;QD3Q?v00000,0*51\r\n";
// The same ship where kDxSentence puts it, relayed once.
const std::string kRelayedSentence = "!AIVDM,1,1,,A,1CHNvh@P1V0o1O0G;QD3Q?v00000,0*58\r\n";

TEST_F(Form1DatagramTest, ObserversHearEveryPositionDecided) {
    DecisionRecorder recorder;
    form.addObserver(recorder);
    at(12, 0, 50);
    form.Winsock1_DataArrival(kDxSentence);  // first heard
    at(12, 1, 5);
    winsock2.sendError = SocketError{10065, "No route to host"};
    form.Winsock1_DataArrival(kDxSentence);       // spotted, but the send fails
    form.Winsock1_DataArrival("junk\r\n");        // no message at all: nothing heard
    form.Winsock1_DataArrival(kRelayedSentence);  // refused without "Allow repeaters"
    form.Winsock1_DataArrival(kNearSentence);
    // The form holds on to a registered observer, so it is removed before the recorder goes out of
    // scope. The datagram after this still reaches the pane but not the recorder.
    form.removeObserver(recorder);
    form.Winsock1_DataArrival(kDxSentence);

    // Six datagrams were fed: the junk one has no position and the last came after the removal,
    // which leaves four.
    ASSERT_EQ(recorder.heard.size(), 4u);
    const auto& first = recorder.heard[0];
    EXPECT_EQ(first.outcome, DxOutcome::kDx);
    EXPECT_EQ(first.mmsi, 227000001);
    EXPECT_EQ(first.locator, "JN60AM");
    EXPECT_EQ(first.km, 808);
    EXPECT_NEAR(first.bearing, 79.4117, 0.0005);
    EXPECT_EQ(first.channel, "A");
    EXPECT_EQ(first.mark, " (*)");
    EXPECT_FALSE(first.spot);
    EXPECT_EQ(first.dxLine,
              "14/Dec/2024 12:00:50 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN (*)");

    // The second reception confirms the ship, so the mark is gone and the event carries a spot,
    // although the socket refused to send it.
    const auto& spotted = recorder.heard[1];
    EXPECT_EQ(spotted.outcome, DxOutcome::kDx);
    EXPECT_EQ(spotted.mark, "");
    EXPECT_TRUE(spotted.spot);
    EXPECT_EQ(spotted.spotDatagram, "AIS|STN01|JM19HN|161975|227000001|JN60AM|0|1.17|");
    EXPECT_THAT(recorder.spots,
                ElementsAre("failed|AIS|STN01|JM19HN|161975|227000001|JN60AM|0|1.17|"));

    // A refused message is not located, so both its locator and its DX line stay empty.
    const auto& refused = recorder.heard[2];
    EXPECT_EQ(refused.outcome, DxOutcome::kRefused);
    EXPECT_EQ(refused.refusal, " ** Received via 1 repeater **");
    EXPECT_EQ(refused.locator, "");
    EXPECT_EQ(refused.dxLine, "");

    // Within the minimum distance there is an outcome but no line for the pane.
    const auto& nearby = recorder.heard[3];
    EXPECT_EQ(nearby.outcome, DxOutcome::kNearby);
    EXPECT_EQ(nearby.channel, "B");
    EXPECT_EQ(nearby.mark, "");
    EXPECT_EQ(nearby.dxLine, "");
    // The pane shows what the observers heard; the ship, no DX any more, starts afresh.
    EXPECT_EQ(form.TBDX.text(), "\r\n" + first.dxLine + "\r\n" + spotted.dxLine +
                                    "\r\n14/Dec/2024 12:01:05 - 227000001 in JN60AM. 436 NM "
                                    "(808 km) away from JM19HN (*)");
}

// The names the decoded messages carry, as the observers hear them.
struct NameRecorder : StationEvents {
    // Holds every call in order, so a name reported twice for one message would show up as a
    // second entry.
    std::vector<std::pair<int32_t, std::string>> names;
    void shipName(int32_t mmsi, std::string_view name) override {
        names.emplace_back(mmsi, std::string(name));
    }
};

TEST_F(Form1DatagramTest, ObserversHearTheNameEachMessageCarries) {
    using test_support::message;
    // The offset is the bit where the name starts in that type, and the message is cut or altered
    // afterwards as a row needs.
    const auto named = [](int type, std::size_t bits, std::size_t at, std::string_view name) {
        return message(type, 235009000, bits).text(at, name).payload();
    };
    const std::string partB = message(24, 235009000, 168).put(38, 2, 1).payload();
    // Bits 36-41 outside the armour read as zeros, as the decoder reads them: part A, its
    // name's first character losing its top two bits.
    std::string unarmouredPart = named(24, 168, 40, "SEA SPRITE");
    // The seventh character holds the part number and the first two bits of the name. 'S' is 19,
    // or 010011 in six bits; without its top two bits 000011 is left, which is 3, or 'C'.
    unarmouredPart[6] = '\\';
    struct Case {
        const char* name;
        std::string payload;
        std::string heard;  // empty: nothing heard
    };
    // In order: the decoder keeps part A's name while part B and what follows are decoded.
    const Case cases[] = {
        {"type 24 part A", named(24, 168, 40, "SEA SPRITE"), "SEA SPRITE"},
        {"type 24 part B", partB, ""},
        {"part B cut after its part number", partB.substr(0, 7), ""},
        {"part A cut inside its name's first character", named(24, 168, 40, "X").substr(0, 7), "A"},
        {"type 24 ending before its part number", named(24, 168, 40, "X").substr(0, 6), ""},
        {"part number outside the armour", unarmouredPart, "CEA SPRITE"},
        {"type 5", named(5, 424, 112, "NORTHERN LIGHT"), "NORTHERN LIGHT"},
        {"type 19", named(19, 312, 143, "CLASS B EXT"), "CLASS B EXT"},
        {"type 21", named(21, 272, 43, "EAST CARDINAL"), "EAST CARDINAL"},
        {"position report", test_support::positionReport(235009000, 43, 5).payload(), ""},
    };
    NameRecorder recorder;
    form.addObserver(recorder);
    for (const Case& c : cases) {
        recorder.names.clear();
        form.Winsock1_DataArrival(test_support::sentence(c.payload, 0) + "\r\n");
        // An empty list asks for no call at all, which is stricter than a call with an empty name.
        std::vector<std::pair<int32_t, std::string>> expected;
        if (!c.heard.empty()) {
            expected.emplace_back(235009000, c.heard);
        }
        EXPECT_EQ(recorder.names, expected) << c.name << ": " << c.payload;
    }
    form.removeObserver(recorder);
}

TEST_F(Form1DatagramTest, SpotIsCountedShownAndListed) {
    // The caption counts from this moment, so it is set to a known time before the first
    // reception.
    form.spotsSince = clock.now();
    at(12, 0, 50);
    form.Winsock1_DataArrival(kDxSentence);
    at(12, 1, 5);
    form.Winsock1_DataArrival(kDxSentence);
    EXPECT_EQ(form.spotsSent(), 1);
    EXPECT_EQ(form.LNumSpots.caption(), "1 spots sent since 12/14/24 09:00:00");
    EXPECT_EQ(form.TBSpots.text(),
              "\r\n14/Dec/2024 12:01:05 - 227000001 in JN60AM. 436 NM (808 km) away from JM19HN");
    // The caret stands behind the last character, so the pane shows its newest line.
    EXPECT_EQ(form.TBSpots.caret(), form.TBSpots.text().size());
    EXPECT_EQ(form.LBestDX.caption(),
              "Best confirmed DX: 436 NM (808 km) on 14/Dec/2024 12:01:05 (MMSI=227000001 in "
              "JN60AM)");

    // Counting starts again from a reset; the pane keeps its lines.
    at(12, 30, 0);
    form.CBResetSpots.Click();
    at(12, 31, 0);
    // One reception is enough here: the reset clears the count but not what is known of the ship,
    // and the last spot is nearly 30 minutes old.
    form.Winsock1_DataArrival(kDxSentence);
    EXPECT_EQ(form.LNumSpots.caption(), "1 spots sent since 12/14/24 12:30:00");
    EXPECT_TRUE(form.TBSpots.text().starts_with("\r\n14/Dec/2024 12:01:05 - 227000001"));
    EXPECT_TRUE(
        form.TBSpots.text().ends_with("\r\n14/Dec/2024 12:31:00 - 227000001 in JN60AM. "
                                      "436 NM (808 km) away from JM19HN"));
}

// A position report names no ship: its spot carries the name heard in static data only when
// the station asks for it, and a name the message carries always wins.
TEST(Form1SpotNamesTest, SpotTakesTheKnownNameOnlyWhenAsked) {
    struct Case {
        bool spotKnownNames;
        const char* known;
        const char* expectedEnd;
    };
    const Case cases[] = {
        {false, "NORTHERN LIGHT", "|0|1.17|"},
        {true, "NORTHERN LIGHT", "|0|1.17|NORTHERN LIGHT"},
        {true, "", "|0|1.17|"},
    };
    for (const Case& c : cases) {
        // A station for each row, because a ship already heard or spotted in an earlier row would
        // change when the spot is sent.
        DatagramStation fixture;
        Form1& f = fixture.form;
        f.spotKnownNames = c.spotKnownNames;
        // The callback hands out a view into this string, so the string must outlive every
        // datagram fed below.
        const std::string known = c.known;
        f.knownShipName = [&known](int32_t mmsi) {
            return mmsi == 227000001 ? std::string_view(known) : std::string_view();
        };
        fixture.at(12, 0, 50);
        f.Winsock1_DataArrival(kDxSentence);
        fixture.at(12, 1, 5);
        f.Winsock1_DataArrival(kDxSentence);
        // Stops the test when there is no spot, before the first element is read.
        ASSERT_EQ(fixture.winsock2.sent.size(), 1u);
        const std::string& spot = fixture.winsock2.sent[0];
        // The tail holds the repeat count, the version and then the name, so an unnamed spot ends
        // in the bar after 1.17.
        EXPECT_EQ(spot.substr(spot.rfind("|0|1.17|")), c.expectedEnd) << spot;
        // The lookup gives the known name in the first row too: spotKnownNames decides only what
        // goes into the spot.
        EXPECT_EQ(f.shipNameOf(f.dxEvaluation.decision().reception), c.known);
    }
}

}  // namespace
}  // namespace brenlow
