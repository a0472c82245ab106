// The web page's parts without a server: the in-memory data a Form1 on fakes feeds, the
// screening of request heads, and the listen address.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <filesystem>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "outputs/event_log.h"
#include "platform/locale_format.h"
#include "station_log/station_log_recorder.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"
#include "support/scoped_zone.h"
#include "web/web_api.h"
#include "web/web_data.h"
#include "web/web_live.h"
#include "web/web_server.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;

// Builds one datagram as the station receives it: a position report packed into a single sentence
// and ended by CR LF. Latitude comes before longitude, south and west are negative, and a repeat
// above 0 marks a report that came through a repeater, which keeps it out of the direct records.
std::string report(int32_t mmsi, double lat, double lon, int repeat = 0) {
    return test_support::sentence(test_support::positionReport(mmsi, lat, lon, repeat)) + "\r\n";
}

// Runs a whole station on fakes with the web page's data listening to it. The base class is built
// first, so station and clock exist when the members below take them; a test feeds datagrams
// through receive(), moves the fake clock by hand, and asks data what the page would show.
class WebDataTest : public ::testing::Test, protected Form1Fixture {
  protected:
    void SetUp() override {
        // The settings have to be stored before Form_Load, or the form starts without them.
        // MinDistance=300 decides which ships count as DX here: one at about 170 km does not, one
        // at about 476 km does. AllowRepeaters=1 lets the reports with repeat 1 reach the records.
        storeIni(
            "[OPTIONS]\r\nUdpPort=4158\r\nMonitorOnStarup=1\r\nTrace=0\r\nMyStationId=STN01\r\n"
            "MyLocator=JM19HN\r\nMyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=1\r\n");
        form.Form_Load();
    }
    void receive(const std::string& datagram) { station.receive(datagram); }
    // Past the next minute boundary, so a ship heard again is confirmed.
    void nextMinute() { clock.advance(61s); }

    // gtest builds the members before it calls SetUp, so this exists before the form has loaded.
    // The port comes from a function, and it is the same 4158 as UdpPort in the settings above.
    MemoryWebData data{station, [] { return 4158; }};
    // Declared after data because it takes data by reference: members are destroyed in reverse
    // order, so the listening ends while data is still there.
    Station::Listening listening{station, data};
};

TEST_F(WebDataTest, DxNewestFirstAfterATimeAndBounded) {
    receive(report(227006760, 43.2965, 5.3698));
    // Taken before the clock moves, so it is exactly the first ship's reception time. Below it
    // serves as the lower bound that must leave that ship out.
    const LocalTime first = clock.now();
    clock.advance(1s);
    // Counts as a datagram but makes no DX item: the status below tells of three datagrams while
    // dx() holds two ships.
    receive("not a sentence\r\n");
    receive(report(224111222, 36.8123, -2.0456));
    const auto all = data.dx(std::nullopt, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].json.find("\"mmsi\":224111222"), std::string::npos);
    EXPECT_NE(all[1].json.find("\"mmsi\":227006760"), std::string::npos);
    EXPECT_EQ(all[1].time, first);
    // The bound is exclusive: the ship heard at this very time is left out and the one a second
    // later stays. A page can so ask again with the newest time it has and get no item twice.
    EXPECT_EQ(data.dx(first, 10).size(), 1u);
    // The limit cuts a list that would otherwise have two items.
    EXPECT_EQ(data.dx(std::nullopt, 1).size(), 1u);
    EXPECT_TRUE(data.dx(clock.now(), 10).empty());

    const WebStatus s = data.status();
    EXPECT_EQ(s.callsign, "STN01");
    EXPECT_EQ(s.udpPort, 4158);
    EXPECT_EQ(s.datagramsLastMinute, 3);
    EXPECT_EQ(s.lastDatagram, clock.now());
    // The two later datagrams are now exactly 60 seconds old and the first one 61, so the count of
    // 0 also fixes the edge: a datagram a full minute old no longer belongs to the last minute.
    clock.advance(60s);
    EXPECT_EQ(data.status().datagramsLastMinute, 0) << "a minute later";
}

// A time the API gave, handed back as since=, finds nothing newer, however it is written: with
// its own offset, in UTC or in another zone, to a tenth or a thousandth of a second. The
// station runs in a zone an hour or two east of UTC, where an offset read the wrong way round
// would show.
TEST_F(WebDataTest, SinceReadsTheOffsetAndTheFractionAsTheApiWritesThem) {
    // Has to live until the end of the test, since both the times without an offset and the
    // written JSON are read in the zone set here.
    const ScopedZone zone(kCentralEurope);
    clock.advance(250ms);  // 2024-05-01 10:00:00.250 CEST, 08:00:00.250 UTC
    receive(report(227006760, 43.2965, 5.3698));
    // Asks through the whole API, so the parsing of the query is tested along with the filter. The
    // status is checked because a body that is no JSON array also counts as 0 items, and a refused
    // time would then pass in the cases that want 0. The cases write the plus sign as %2B, since a
    // plain + in a query is commonly read as a blank.
    const auto count = [this](const std::string& since) {
        const HttpAnswer answer =
            answerGet(data, QUrl("/api/dx?since=" + QString::fromStdString(since)));
        EXPECT_EQ(answer.status, 200) << since;
        return QJsonDocument::fromJson(answer.body).array().size();
    };
    // An item is expected just where since= lies before the reception at 08:00:00.250 UTC. For
    // example 04:30:00.249-03:30 is 08:00:00.249 UTC, a millisecond earlier, so 1 item. Among the
    // short fractions .3 and .25 are the telling ones: read as 3 or 25 thousandths they would fall
    // before .250 and give 1 instead of 0, while .2 and .24 give 1 either way.
    const struct {
        const char* since;
        qsizetype items;
    } cases[] = {
        // the reception's own time, then a tick either side
        {"2024-05-01T10:00:00.250%2B02:00", 0},
        {"2024-05-01T10:00:00.249%2B02:00", 1},
        {"2024-05-01T10:00:00.251%2B02:00", 0},
        // the same instants in UTC and three and a half hours west of it
        {"2024-05-01T08:00:00.250Z", 0},
        {"2024-05-01T08:00:00.249Z", 1},
        {"2024-05-01T04:30:00.250-03:30", 0},
        {"2024-05-01T04:30:00.249-03:30", 1},
        // an hour east of UTC is an hour earlier than the station's +02:00
        {"2024-05-01T09:00:00.249%2B01:00", 1},
        {"2024-05-01T09:00:00.250%2B01:00", 0},
        // without an offset: the station's own time
        {"2024-05-01T10:00:00.249", 1},
        {"2024-05-01T10:00:00.250", 0},
        // a fraction of one or two digits is tenths or hundredths, not thousandths
        {"2024-05-01T10:00:00.2%2B02:00", 1},
        {"2024-05-01T10:00:00.3%2B02:00", 0},
        {"2024-05-01T10:00:00.24%2B02:00", 1},
        {"2024-05-01T10:00:00.25%2B02:00", 0},
        {"2024-05-01T10:00:00.3", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(count(c.since), c.items) << c.since;
    }
    // What the API writes is the form the first case sent back, three digits and the zone's
    // offset, so a client can return a time unchanged apart from the encoded plus sign.
    const std::string json = data.dx(std::nullopt, 1).front().json;
    EXPECT_NE(json.find("\"time\":\"2024-05-01T10:00:00.250+02:00\""), std::string::npos) << json;
}

// The page shows a ship's known name when its position report names none, and the feeds'
// state beside the log's.
TEST_F(WebDataTest, KnownNamesAndFeedState) {
    // Hands back views of a literal, which outlives the call. An empty view stands for a ship
    // without a known name, and the JSON then has an empty name instead of leaving the key out.
    form.knownShipName = [](int32_t mmsi) {
        return mmsi == 227006760 ? std::string_view("NORTHERN LIGHT") : std::string_view();
    };
    receive(report(227006760, 43.2965, 5.3698));
    receive(report(224111222, 36.8123, -2.0456));
    const auto all = data.dx(std::nullopt, 10);
    ASSERT_EQ(all.size(), 2u);
    // Both ships came at the same clock time, so newest first here means the order of arrival: the
    // first one received is the last in the list.
    EXPECT_NE(all[1].json.find("\"name\":\"NORTHERN LIGHT\""), std::string::npos) << all[1].json;
    EXPECT_NE(all[0].json.find("\"name\":\"\""), std::string::npos) << all[0].json;

    // Without a source of its own the status still has the feeds key, with an empty value. The
    // commas in the searched text make sure it is a whole member of the object.
    const std::string none = statusJson(data);
    EXPECT_NE(none.find(",\"feeds\":\"\","), std::string::npos) << none;
    // Starts from the station's own status and changes one field, so the rest of the answer stays
    // as it was.
    data.statusSource = [this] {
        StationStatus s = station.status();
        s.feeds = "TCP decoder:10110 connected";
        return s;
    };
    const std::string set = statusJson(data);
    EXPECT_NE(set.find(",\"feeds\":\"TCP decoder:10110 connected\","), std::string::npos) << set;
}

// The status names where spots go and tells failing and held-back spots apart from sent ones.
TEST_F(WebDataTest, SpotStateInTheStatus) {
    struct Case {
        SpotState state;
        std::string json;
    };
    // In the state's braces the first flag gives "off" and the second "failing"; with neither set,
    // spots are "on". The reason is told only while spots fail, which is why the third case holds
    // a reason but expects an empty spot_error. Host, count and error are each written under two
    // spellings, and both must carry the same value.
    const std::vector<Case> cases = {
        {{"spots.quorvel.example:7350", false, false, "", 0},
         R"("spots":"on","spot_host":"spots.quorvel.example:7350",)"
         R"("spotHost":"spots.quorvel.example:7350","spots_failed":0,"spotsFailed":0,)"
         R"("spot_error":"","spotError":""})"},
        {{"[::1]:7350", false, true, "Permission denied", 3},
         R"("spots":"failing","spot_host":"[::1]:7350","spotHost":"[::1]:7350",)"
         R"("spots_failed":3,"spotsFailed":3,"spot_error":"Permission denied",)"
         R"("spotError":"Permission denied"})"},
        // back after an outage: the reason is gone, the count stays
        {{"127.0.0.1:7350", false, false, "Permission denied", 3},
         R"("spots":"on","spot_host":"127.0.0.1:7350","spotHost":"127.0.0.1:7350",)"
         R"("spots_failed":3,"spotsFailed":3,"spot_error":"","spotError":""})"},
        {{"127.0.0.1:7350", true, false, "", 0},
         R"("spots":"off","spot_host":"127.0.0.1:7350","spotHost":"127.0.0.1:7350",)"
         R"("spots_failed":0,"spotsFailed":0,"spot_error":"","spotError":""})"},
    };
    for (const Case& c : cases) {
        // Refers to the case of this pass, so it is replaced on the next pass before the status is
        // asked again.
        data.statusSource = [&] {
            StationStatus s = station.status();
            s.spots = c.state;
            return s;
        };
        const std::string json = statusJson(data);
        // Before this run's counts, which close the object (the case's own brace left out).
        std::string tail = ",";
        // Takes the case's text without its last character, the closing brace, so that the two
        // counts can follow. Comparing the end of the answer fixes the order of the members as
        // well as their values.
        tail.append(c.json, 0, c.json.size() - 1);
        // Both counts are 0 because no datagram is received in this test.
        tail += R"(,"datagrams":0,"dx":0})";
        EXPECT_TRUE(json.ends_with(tail)) << json;
    }
}

TEST_F(WebDataTest, RecordsOfTodayAndOfAllTime) {
    // First heard: registered, no record yet.
    receive(report(227006760, 43.2965, 5.3698));
    // A single report makes no record: a ship has to be heard again past the next minute boundary
    // before it is confirmed.
    EXPECT_FALSE(data.records().confirmedAllTime);
    nextMinute();
    receive(report(227006760, 43.2501, 5.3012));
    WebRecords r = data.records();
    // The four records are optional and are read through -> below, so the test has to stop here if
    // one is missing.
    ASSERT_TRUE(r.confirmedToday && r.confirmedAllTime && r.directToday && r.directAllTime);
    EXPECT_NE(r.confirmedToday->json.find("\"mmsi\":227006760"), std::string::npos);
    // Kept as the measure for what follows: the same position a minute later must equal it, and
    // the farther ship must exceed it.
    const int32_t km = r.confirmedAllTime->km;
    // Heard again as far: the newer reception is the record.
    nextMinute();
    receive(report(227006760, 43.2501, 5.3012));
    r = data.records();
    ASSERT_TRUE(r.confirmedToday && r.confirmedAllTime);
    EXPECT_EQ(r.confirmedAllTime->km, km);
    EXPECT_TRUE(r.confirmedAllTime->time == clock.now()) << "a tie: the newer is the record";
    EXPECT_TRUE(r.confirmedToday->time == clock.now());

    // A farther ship through a repeater: confirmed, not direct.
    receive(report(247320160, 44.1023, 9.2417, 1));
    // The ship heard through the repeater goes through the same confirmation as the direct one:
    // one report to register it, another after the minute has turned.
    nextMinute();
    receive(report(247320160, 44.1102, 9.2501, 1));
    r = data.records();
    EXPECT_GT(r.confirmedAllTime->km, km);
    EXPECT_NE(r.confirmedToday->json.find("\"mmsi\":247320160"), std::string::npos);
    // The repeated report is farther and takes the confirmed record, but the direct record stays
    // with the nearer ship, because repeat 1 does not count as direct.
    EXPECT_NE(r.directToday->json.find("\"mmsi\":227006760"), std::string::npos);

    // The next day: today's records are gone until a new one comes; all time stays.
    clock.advance(24h);
    // No datagram has come since the clock moved, so today's records have to be judged against the
    // clock when they are asked for, not cleared by the next report.
    r = data.records();
    EXPECT_FALSE(r.confirmedToday);
    EXPECT_FALSE(r.directToday);
    ASSERT_TRUE(r.confirmedAllTime);
    EXPECT_NE(r.confirmedAllTime->json.find("\"mmsi\":247320160"), std::string::npos);
    // The nearer ship becomes today's best because the day starts empty, though it cannot beat the
    // all-time record. Today's and all time's are therefore compared separately.
    receive(report(227006760, 43.2965, 5.3698));
    nextMinute();
    receive(report(227006760, 43.2501, 5.3012));
    r = data.records();
    ASSERT_TRUE(r.confirmedToday);
    EXPECT_NE(r.confirmedToday->json.find("\"mmsi\":227006760"), std::string::npos)
        << "nearer than all time's, yet today's best";
    EXPECT_NE(r.confirmedAllTime->json.find("\"mmsi\":247320160"), std::string::npos);
}

TEST_F(WebDataTest, RangeIsTheFarthestPerSectorOverTheHoursAsked) {
    // North-east of JM19HN (sector 2: 20-30 degrees): a near ship, then a farther one in the
    // next hour; and one to the south-west.
    receive(report(240000001, 40.9512, 3.5123));  // ~170 km, no DX
    // Makes the near ship exactly an hour old when the others come, which is enough for range(1)
    // to leave it out and range(2) to take it in.
    clock.advance(1h);
    receive(report(227006760, 43.2965, 5.3698));  // ~476 km
    receive(report(224111222, 36.8123, -2.0456));
    std::vector<WebRangePoint> last = data.range(1);
    // A sector without a position has no entry: two ships in two directions give two points, not a
    // full circle.
    ASSERT_EQ(last.size(), 2u);
    // A sector is ten degrees wide and numbered by its first bearing divided by ten, so 20 to 30
    // degrees is sector 2 and 230 to 240 is sector 23. The JSON below multiplies this back to 20
    // and 230.
    EXPECT_EQ(last[0].sector, 2);
    EXPECT_EQ(last[0].mmsi, 227006760);
    // The near ship in the same sector falls outside the hour asked, so it is missing from the
    // count too.
    EXPECT_EQ(last[0].positions, 1);
    EXPECT_EQ(last[1].sector, 23);
    // The API gives each sector by its first bearing, as the openings do.
    const std::string json = answerGet(data, QUrl("/api/range?hours=1")).body.toStdString();
    EXPECT_NE(json.find("{\"sector\":20,"), std::string::npos) << json;
    EXPECT_NE(json.find("{\"sector\":230,"), std::string::npos) << json;
    std::vector<WebRangePoint> two = data.range(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].mmsi, 227006760);
    // The near ship is under MinDistance and no DX, yet it counts for the range. The farthest ship
    // names the sector, while the count adds up both positions.
    EXPECT_EQ(two[0].positions, 2) << "every accepted position counts";
    // 31 days are 744 hours, past the 720 that are asked for next.
    clock.advance(24h * 31);
    EXPECT_TRUE(data.range(720).empty()) << "beyond 30 days";
}

TEST_F(WebDataTest, ARestartedPageStartsFromTheStationLog) {
    // The process id in the name keeps test runs at the same time from writing to one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brenlow-web-seed-" + std::to_string(::getpid()) + ".sqlite"))
                                 .string();
    {
        StationLogRecorder recorder(clock, {path, 0, false, nullptr});
        ASSERT_TRUE(recorder.open());
        // From here the recorder and the in-memory data hear the same receptions, which is what
        // lets the test compare the two at the end.
        form.addObserver(recorder);
        receive(report(227006760, 43.2965, 5.3698));
        receive(report(247320160, 44.1023, 9.2417, 1));
        nextMinute();
        receive(report(227006760, 43.2501, 5.3012));
        receive(report(247320160, 44.1102, 9.2501, 1));
        // The form holds the recorder as an observer, so it is taken off before it goes out of
        // scope at the end of this block. Closing it comes before the log is opened again below.
        form.removeObserver(recorder);
        recorder.close();
    }
    // Another run of the station on the same log: its range comes from the log as it opens.
    Form1Fixture later;
    // Both runs need the same clock: today's records and the hours of the range are reckoned from
    // it, and a different time would make them differ for no other reason.
    later.clock.set(clock.now());
    ASSERT_TRUE(later.station.openLog({path, 0, false, nullptr}));
    MemoryWebData restarted{later.station, [] { return 4158; }};
    // The handle opened here lasts for this statement alone, so seed() has to take over what it
    // needs before it returns.
    restarted.seed(*StationLog::openReadOnly(path));

    const auto heard = data.dx(std::nullopt, 10);
    const auto seeded = restarted.dx(std::nullopt, 10);
    // Two ships with two reports each make four DX items, repeated ones included.
    ASSERT_EQ(heard.size(), 4u);
    ASSERT_EQ(seeded.size(), heard.size());
    int newSquares = 0;
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(seeded[i].time, heard[i].time) << i;
        EXPECT_EQ(seeded[i].km, heard[i].km) << i;
        // The 16 characters are the key and its value: "mmsi" with its quotes is 6, the colon 1
        // and the number 9 digits. Only this part is compared, so other differences between the
        // two texts do not matter here.
        const auto mmsi = heard[i].json.substr(heard[i].json.find("\"mmsi\""), 16);
        EXPECT_NE(seeded[i].json.find(mmsi), std::string::npos) << seeded[i].json;
        // The first reception of a grid square is still the one marked new.
        const bool newSquare = heard[i].json.find("\"new_square\":true") != std::string::npos;
        // Whether a square is new depends on what came before it, so the seeding has to go through
        // the log from the oldest reception on to mark the same items.
        EXPECT_EQ(seeded[i].json.find("\"new_square\":true") != std::string::npos, newSquare)
            << seeded[i].json;
        newSquares += newSquare ? 1 : 0;
    }
    // Each ship stays within one square for both its reports, the first in JN23 and the second in
    // JN44, so two of the four receptions are new ones. The count also shows that the comparison
    // above met both kinds.
    EXPECT_EQ(newSquares, 2);
    EXPECT_EQ(restarted.spots(std::nullopt, 10).size(), data.spots(std::nullopt, 10).size());

    const WebRecords want = data.records();
    const WebRecords got = restarted.records();
    // Walks the four records in pairs, the wanted one beside the one from the restarted page.
    // Pointers keep the records from being copied, so *w is the optional itself and (*w)->km its
    // content.
    for (const auto& [w, g] : {std::pair{&want.confirmedToday, &got.confirmedToday},
                               std::pair{&want.directToday, &got.directToday},
                               std::pair{&want.confirmedAllTime, &got.confirmedAllTime},
                               std::pair{&want.directAllTime, &got.directAllTime}}) {
        // Has to hold before the values are read: the test below looks only at the wanted side and
        // then reads both.
        ASSERT_EQ(w->has_value(), g->has_value());
        if (*w) {
            EXPECT_EQ((*g)->km, (*w)->km);
            EXPECT_EQ((*g)->time, (*w)->time);
        }
    }
    // If all four records were empty on both sides the loop would pass without comparing anything;
    // this one shows there was something to compare.
    ASSERT_TRUE(got.directAllTime);

    const auto wantRange = data.range(24);
    const auto gotRange = restarted.range(24);
    // For the same reason the range must not be empty, or the loop over it would prove nothing.
    ASSERT_FALSE(wantRange.empty());
    ASSERT_EQ(gotRange.size(), wantRange.size());
    for (std::size_t i = 0; i < wantRange.size(); ++i) {
        EXPECT_EQ(gotRange[i].sector, wantRange[i].sector);
        EXPECT_EQ(gotRange[i].km, wantRange[i].km);
        EXPECT_EQ(gotRange[i].mmsi, wantRange[i].mmsi);
        EXPECT_EQ(gotRange[i].positions, wantRange[i].positions);
    }
    // SQLite can keep a journal and a shared-memory file beside the database, named with these
    // endings. Removing a file that is not there does no harm, so it does not matter which of them
    // were left.
    for (const char* end : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path + end);
    }
}

// The map's usual range and open sectors come with the range: null where a sector has no usual,
// and a sector's first bearing once it opens.
TEST_F(WebDataTest, RangeTellsTheUsualAndTheOpenSectors) {
    // Asks the API anew at each call, so the same line shows the state before and after the
    // detector is fed.
    const auto rangeOf = [this] {
        return answerGet(data, QUrl("/api/range?hours=1")).body.toStdString();
    };
    std::string nulls = "\"usual_km\":[null";
    // Starts at 1 because the first null is already in the text: the list has one entry for each
    // of the kRangeSectors sectors, known or not.
    for (int i = 1; i < kRangeSectors; ++i) {
        nulls += ",null";
    }
    EXPECT_NE(rangeOf().find(nulls + "],\"open_sectors\":[]}"), std::string::npos) << rangeOf();

    // Four days of 300 km in sector 4 (40-50 degrees) and 500 km in sector 20, then two ships
    // far beyond in sector 4.
    OpeningDetector& openings = station.openings();
    const auto now = std::chrono::floor<std::chrono::hours>(clock.now());
    // Fills the 96 full hours before the current one, oldest first, and leaves the current hour
    // out. The detector takes the sector by its number here, not by its bearing.
    for (int back = 96; back >= 1; --back) {
        openings.usual().add(now - std::chrono::hours(back), 4, 300);
        openings.usual().add(now - std::chrono::hours(back), 20, 500);
    }
    openings.tick(clock.now());
    const std::string usual = rangeOf();
    // The place in the list is the sector: four nulls for sectors 0 to 3, then the 300 km of
    // sector 4. The 500 followed by a null shows that sector 21 stayed without a usual range.
    EXPECT_NE(usual.find("\"usual_km\":[null,null,null,null,300,null"), std::string::npos) << usual;
    EXPECT_NE(usual.find(",500,null"), std::string::npos) << usual;
    EXPECT_NE(usual.find("\"open_sectors\":[]}"), std::string::npos) << usual;
    // Two different ships at 900 and 950 km, about three times the 300 km usual in this sector.
    // The API then names the sector by its first bearing, 4 times 10 = 40.
    openings.position(clock.now(), 247000001, 4, 900, true);
    openings.position(clock.now(), 247000002, 4, 950, true);
    EXPECT_NE(rangeOf().find("\"open_sectors\":[40]}"), std::string::npos) << rangeOf();
}

// The history's hours as the page charts them: counts, channels and types, a farthest of
// null in an hour without positions, and the usual band or why there is none.
TEST(WebApiAnswers, HistoryHoursAndTheUsualBand) {
    // Answers history() with whatever the test has put in answer and notes the hours it was asked
    // for; the other calls return nothing. This tests the API's own work, reading the query and
    // writing the JSON, apart from any log. The note is mutable because history() is const.
    class HistoryData final : public WebData {
      public:
        WebStatus status() const override { return {}; }
        std::vector<WebItem> dx(std::optional<LocalTime>, std::size_t) const override { return {}; }
        std::vector<WebItem> spots(std::optional<LocalTime>, std::size_t) const override {
            return {};
        }
        WebRecords records() const override { return {}; }
        std::vector<WebRangePoint> range(int) const override { return {}; }
        WebHistory history(int hours) const override {
            asked = hours;
            return answer;
        }
        WebHistory answer;
        mutable int asked = 0;
    };
    HistoryData data;
    HistoryHour heard;
    heard.hour = std::chrono::floor<std::chrono::hours>(makeLocalTime(2026, 12, 17, 18, 0, 0));
    heard.datagrams = 12;
    heard.positions = 9;
    heard.dx = 1;
    heard.farthestKm = 412;
    heard.farthestMmsi = 244123456;
    heard.channelA = 7;
    heard.channelB = 5;
    heard.types = {{1, 8}, {5, 2}};
    HistoryHour quiet;
    // Two hours later, so there is no row for 19:00. The rows simply skip it, while the buckets
    // further down have to show it as a gap.
    quiet.hour = heard.hour + std::chrono::hours(2);
    // Its three datagrams are on neither channel and bring no position. The farthest distance and
    // ship are left at their defaults, which have to come out as null and not as a number.
    quiet.datagrams = 3;
    quiet.channelOther = 3;
    data.answer.hours = {heard, quiet};
    data.answer.usual = FarthestBand{300, 350, 420};

    // An asked of 0 means the data must not have been asked at all: a bad number of hours is
    // refused before history() is called. The upper limit of 8784 is 366 days of 24 hours, so a
    // leap year still fits and one hour more is refused.
    struct Case {
        const char* target;
        int status;
        int asked;
        const char* pattern;  // of the whole body
    };
    // The offset is matched by a pattern because the test sets no zone and so gets that of the
    // machine. No buckets are expected between the rows and the usual band, since the answer has
    // no from and until yet.
    const std::string withBand =
        R"(\{"hours":48,"rows":\[\{"hour":"2026-12-17T18:00:00\.000[-+][0-9]{2}:[0-9]{2}",)"
        R"("datagrams":12,"positions":9,"dx":1,"spots_sent":0,"spots_failed":0,"farthest_km":412,)"
        R"("farthest_mmsi":244123456,"channels":\{"A":7,"B":5,"other":0\},"types":\{"1":8,"5":2\}\},)"
        R"(\{"hour":"2026-12-17T20:00:00\.000[-+][0-9]{2}:[0-9]{2}","datagrams":3,"positions":0,)"
        R"("dx":0,"spots_sent":0,"spots_failed":0,"farthest_km":null,"farthest_mmsi":null,)"
        R"("channels":\{"A":0,"B":0,"other":3\},"types":\{\}\}\],)"
        R"("usual":\{"low_km":300,"median_km":350,"high_km":420\},"usual_note":""\})";
    for (const Case& c : {Case{"/api/history?hours=48", 200, 48, withBand.c_str()},
                          Case{"/api/history?hours=8784", 200, 8784, nullptr},
                          Case{"/api/history?hours=8785", 400, 0, nullptr},
                          Case{"/api/history?hours=0", 400, 0, nullptr},
                          Case{"/api/history?hours=x", 400, 0, nullptr}}) {
        SCOPED_TRACE(c.target);
        // Cleared for each target, or the hours of an earlier good request would still stand there
        // when a bad one is refused.
        data.asked = 0;
        const HttpAnswer answer = answerGet(data, QUrl(c.target));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(data.asked, c.asked);
        if (c.pattern != nullptr) {
            EXPECT_EQ(answer.contentType, "application/json");
            EXPECT_TRUE(std::regex_match(answer.body.toStdString(), std::regex(c.pattern)))
                << answer.body.data();
        }
    }

    // The bars come bucketed by the server, as the window buckets them: an hour each over three
    // hours, the middle one a gap.
    data.answer.from = heard.hour;
    // The end is exclusive: 18:00 plus three hours is 21:00, which gives the bars of 18:00, 19:00
    // and 20:00.
    data.answer.until = heard.hour + std::chrono::hours(3);
    const std::string bars = answerGet(data, QUrl("/api/history?hours=3")).body.toStdString();
    // Searches for a part of the body, where the check above matched all of it. Channels and dx
    // are written with a decimal in the buckets, 7.0, but as whole numbers in the rows. The middle
    // bar has hours_heard 0, which tells an hour without a row from one that was heard but brought
    // no position.
    EXPECT_TRUE(std::regex_search(
        bars, std::regex(
                  R"("bucket_hours":1,"buckets":\[\{"start":"2026-12-17T18:00:00\.000[-+:0-9]+",)"
                  R"("hours_heard":1,"datagrams":12,"channels":\{"A":7\.0,"B":5\.0,"other":0\.0\},)"
                  R"("dx":1\.0,"farthest_km":412\},\{"start":"[^"]+","hours_heard":0,)"
                  R"("datagrams":0,.*"farthest_km":null\},\{"start":"[^"]+","hours_heard":1,)"
                  R"("datagrams":3,"channels":\{"A":0\.0,"B":0\.0,"other":3\.0\},"dx":0\.0,)"
                  R"("farthest_km":null\}\],"usual")")))
        << bars;

    // Replaces the whole answer, so from and until are empty again and the buckets vanish from the
    // body. Without a band, usual is null and the note says why. A request without hours= gets 24.
    data.answer = {{}, {}, {}, std::nullopt, "less than 3 days of history"};
    EXPECT_EQ(answerGet(data, QUrl("/api/history")).body.toStdString(),
              R"({"hours":24,"rows":[],"usual":null,"usual_note":"less than 3 days of history"})");
}

// A station log for one test, removed with its journal files.
struct ScratchLog {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("brenlow-web-history-" + std::to_string(::getpid()) + ".sqlite"))
                           .string();
    // Runs also when a failed assertion leaves the test early. The object is declared before the
    // log is opened, so whatever has the file open is gone by the time it is removed.
    ~ScratchLog() {
        for (const char* end : {"", "-wal", "-shm"}) {
            std::filesystem::remove(path + end);
        }
    }
};

// For targets that answer with a JSON object. A body that is an array or no JSON gives an empty
// object, whose members then read as empty or 0, so the status is checked here with the body in
// the message.
QJsonObject getJson(const WebData& data, const char* target, int status = 200) {
    const HttpAnswer answer = answerGet(data, QUrl(target));
    EXPECT_EQ(answer.status, status) << target << ": " << answer.body.data();
    return QJsonDocument::fromJson(answer.body).object();
}

TEST_F(WebDataTest, HistoryAndOpeningsFromTheStationLog) {
    const ScratchLog scratch;
    const auto now = std::chrono::floor<std::chrono::hours>(clock.now());  // 10:00
    {
        auto log = StationLog::openForWriting(scratch.path, clock.now());
        LogBatch batch;
        // Four days of hours with a farthest of 100 + the hour of the day; the current hour
        // and the one before it have channels and types of their own.
        for (int back = 96; back >= 0; --back) {
            // The reference is good until the next emplace_back, which may move the hours; it is
            // used within this pass alone.
            HistoryHour& h = batch.hours.emplace_back();
            h.hour = now - std::chrono::hours(back);
            h.datagrams = 10;
            h.positions = 4;
            // Runs from 100 to 123 and starts over every 24 rows: 96 hours back gives 100, 73
            // hours back 123, and the current hour 100 + 96 % 24 = 100 again. The hour two back
            // has -1 for no farthest, with ship 0, and is the first row when three hours are asked
            // for.
            h.farthestKm = back == 2 ? -1 : 100 + (96 - back) % 24;
            h.farthestMmsi = back == 2 ? 0 : 227000000 + back;
            h.channelA = 6;
            h.channelB = 3;
            h.channelOther = 1;
            h.types = {{1, 7}, {5, 2}};
        }
        // The last one added is the current hour, so these counts appear in the last row of an
        // answer.
        batch.hours.back().dx = 2;
        batch.hours.back().spotsSent = 1;
        batch.hours.back().spotsFailed = 1;
        // Start, end, first bearing in degrees, farthest km, usual km and number of ships. The
        // second opening has no end because it is still open. The block's end then lets go of the
        // log before the API reads it.
        batch.openings.push_back({clock.now() - 30h, clock.now() - 28h, 40, 1234, 580, 3});
        batch.openings.push_back({clock.now() - 1h, std::nullopt, 350, 900, 600, 2});
        log->write(batch);
    }
    const auto offsetTime = [](std::chrono::local_time<std::chrono::hours> hour) {
        return QString::fromStdString(isoDateTimeOffset(hour));
    };

    // Without a log: no rows, and why there is no band.
    QJsonObject none = getJson(data, "/api/history");
    EXPECT_EQ(none["hours"].toInt(), 24);
    EXPECT_TRUE(none["rows"].toArray().isEmpty());
    EXPECT_TRUE(none["usual"].isNull());
    EXPECT_EQ(none["usual_note"].toString(), "no station log");
    EXPECT_TRUE(getJson(data, "/api/openings")["openings"].toArray().isEmpty());

    // From here on the answers come from the file. Before this, no path was set and the API gave
    // 200 with empty lists; a path that cannot be read gives 503 at the end of the test.
    data.logPath = scratch.path;
    const QJsonObject three = getJson(data, "/api/history?hours=3");
    EXPECT_EQ(three["hours"].toInt(), 3);
    const QJsonArray rows = three["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    // Three hours means the current one and the two before it, oldest first, so row 0 is 08:00 and
    // row 2 is 10:00.
    EXPECT_EQ(rows[0]["hour"].toString(), offsetTime(now - 2h));
    EXPECT_TRUE(rows[0]["farthest_km"].isNull());
    EXPECT_TRUE(rows[0]["farthest_mmsi"].isNull());
    const QJsonObject last = rows[2].toObject();
    EXPECT_EQ(last["hour"].toString(), offsetTime(now));
    EXPECT_EQ(last["datagrams"].toInt(), 10);
    EXPECT_EQ(last["positions"].toInt(), 4);
    EXPECT_EQ(last["dx"].toInt(), 2);
    EXPECT_EQ(last["spots_sent"].toInt(), 1);
    EXPECT_EQ(last["spots_failed"].toInt(), 1);
    EXPECT_EQ(last["farthest_km"].toInt(), 100 + 96 % 24);
    EXPECT_EQ(last["farthest_mmsi"].toInt(), 227000000);
    EXPECT_EQ(last["channels"].toObject(), (QJsonObject{{"A", 6}, {"B", 3}, {"other", 1}}));
    EXPECT_EQ(last["types"].toObject(), (QJsonObject{{"1", 7}, {"5", 2}}));
    // The band of the 96 hours before this one (one without a position): 100..123 km.
    const QJsonObject usual = three["usual"].toObject();
    // Of the 96 hours before the current one, 95 have a farthest: four each of 100 to 123, less
    // one 122. In order, the 24th value is 105, the 48th 111 and the 72nd 117, the quarter, middle
    // and three-quarter points.
    EXPECT_EQ(usual["low_km"].toInt(), 105);
    EXPECT_EQ(usual["median_km"].toInt(), 111);
    EXPECT_EQ(usual["high_km"].toInt(), 117);
    EXPECT_EQ(three["usual_note"].toString(), "");
    EXPECT_EQ(getJson(data, "/api/history")["rows"].toArray().size(), 24);
    // The log holds 97 hours, from 96 back to the current one. Asking for more adds no empty rows.
    EXPECT_EQ(getJson(data, "/api/history?hours=8784")["rows"].toArray().size(), 97);

    // Two days after the log's first hour, it holds too little for a band.
    clock.set(makeLocalTime(2024, 4, 29, 10, 30, 0));
    const QJsonObject late = getJson(data, "/api/history?hours=24");
    // The log also has hours later than this clock, and they are left out: the 24 rows end with
    // the hour the clock is in.
    EXPECT_EQ(late["rows"].toArray().size(), 24);
    EXPECT_TRUE(late["usual"].isNull());
    EXPECT_EQ(late["usual_note"].toString(), "less than 3 days of history");

    // Newest start first. The list does not follow the clock, which now stands two days before the
    // second opening began.
    const QJsonArray openings = getJson(data, "/api/openings")["openings"].toArray();
    ASSERT_EQ(openings.size(), 2);
    const QJsonObject open = openings[0].toObject();
    EXPECT_EQ(open["start"].toString(),
              QString::fromStdString(isoDateTimeOffset(makeLocalTime(2024, 5, 1, 9))));
    EXPECT_TRUE(open["end"].isNull());
    EXPECT_EQ(open["sector"].toInt(), 350);
    EXPECT_EQ(open["compass"].toString(), "N");
    // The farthest distance over the usual one, 900 / 600.
    EXPECT_EQ(open["ratio"].toDouble(), 1.5);
    const QJsonObject closed = openings[1].toObject();
    EXPECT_EQ(closed["end"].toString(),
              QString::fromStdString(isoDateTimeOffset(makeLocalTime(2024, 4, 30, 6))));
    EXPECT_EQ(closed["compass"].toString(), "NE");
    EXPECT_EQ(closed["km"].toInt(), 1234);
    EXPECT_EQ(closed["peak_km"].toInt(), 1234) << "the older name, kept";
    EXPECT_EQ(closed["usual_km"].toInt(), 580);
    // 1234 / 580 is 2.1276, written with two decimals.
    EXPECT_EQ(closed["ratio"].toDouble(), 2.13);
    EXPECT_EQ(closed["ships"].toInt(), 3);
    // The day is compared with an opening's start. The first opening began on 30 April and drops
    // out here; the other began on 1 May and drops out with the next day, although it has not
    // ended.
    EXPECT_EQ(getJson(data, "/api/openings?since=2024-05-01")["openings"].toArray().size(), 1);
    EXPECT_EQ(getJson(data, "/api/openings?since=2024-05-02")["openings"].toArray().size(), 0);

    // An empty value is refused and not taken for a missing one, which would get the default. The
    // 30th of February has the right form but is no day, and since= takes a date alone here,
    // unlike /api/dx, which takes a time.
    for (const char* bad : {"/api/history?hours=0", "/api/history?hours=8785",
                            "/api/history?hours=", "/api/history?hours=1.5",
                            "/api/history?hours=abc", "/api/openings?since=2024-02-30",
                            "/api/openings?since=2024-05-01T00:00:00", "/api/openings?since="}) {
        EXPECT_EQ(answerGet(data, QUrl(bad)).status, 400) << bad;
    }
    // A log that cannot be read is said, not hidden.
    data.logPath = scratch.path + ".missing";
    EXPECT_EQ(answerGet(data, QUrl("/api/history")).status, 503);
    EXPECT_EQ(answerGet(data, QUrl("/api/openings")).status, 503);
}

// A day on which the clocks change gives each hour its own offset, as every other time of the
// API has it.
TEST_F(WebDataTest, HistoryHoursCarryTheOffsetOfTheirOwnHour) {
    const ScopedZone zone(kCentralEurope);
    const ScratchLog scratch;
    std::vector<std::chrono::local_time<std::chrono::hours>> hours;
    // Three days around each change of 2026, on 29 March and 25 October. The hours are counted on
    // in local time without regard to the change, so 02:00 on 29 March is among them though the
    // clocks skip it, and 02:00 on 25 October is there once though it comes twice.
    for (const auto first : {makeLocalTime(2026, 3, 28), makeLocalTime(2026, 10, 24)}) {
        for (int h = 0; h < 72; ++h) {
            hours.push_back(std::chrono::floor<std::chrono::hours>(first) + std::chrono::hours(h));
        }
    }
    {
        auto log = StationLog::openForWriting(scratch.path, clock.now());
        LogBatch batch;
        for (const auto hour : hours) {
            batch.hours.emplace_back().hour = hour;
            batch.hours.back().datagrams = 1;
        }
        log->write(batch);
    }
    // Just after the last hour written, 23:00 on 26 October. The 8784 hours asked for reach back
    // past March, so both spans must be in one answer: 144 rows.
    clock.set(makeLocalTime(2026, 10, 27, 0, 30, 0));
    data.logPath = scratch.path;
    const QJsonArray rows = getJson(data, "/api/history?hours=8784")["rows"].toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(hours.size()));
    for (std::size_t i = 0; i < hours.size(); ++i) {
        EXPECT_EQ(rows[static_cast<qsizetype>(i)]["hour"].toString().toStdString(),
                  isoDateTimeOffset(hours[i]));
    }
    // The loop above compares with the function that writes the offsets, so an error there would
    // show on neither side. These two times are written out: winter time before the change and
    // summer time after it.
    EXPECT_EQ(rows[0]["hour"].toString(), "2026-03-28T00:00:00.000+01:00");
    EXPECT_EQ(rows[71]["hour"].toString(), "2026-03-30T23:00:00.000+02:00");
}

TEST(WebRequestScreening, HeadsAndTheirLimits) {
    const std::string ok = "GET / HTTP/1.1\r\nHost: x\r\n";
    // The fixed parts are 5 and 9 characters, 14 in all, which leaves 4082 for the path and makes
    // the line exactly 4096 without its end.
    const std::string line4096 = "GET /" + std::string(4096 - 14, 'a') + " HTTP/1.1";
    ASSERT_EQ(line4096.size(), 4096u);
    struct Case {
        const char* name;
        std::string head;
        int status;
    };
    // A status of 0 means nothing is wrong so far, for a whole head as for the start of one. The
    // limits are tried at the last size that passes and beyond it. For the head of 16384, "X: "
    // and the two line ends take 7 bytes besides the first lines. Texts with a zero byte are given
    // their length, since they would otherwise end at that byte. A Content-Length is accepted only
    // as 0 here.
    const std::vector<Case> cases = {
        // incomplete but fine so far
        {"empty", "", 0},
        {"method only", "GE", 0},
        {"request line", "GET / HTTP/1.1\r\n", 0},
        {"whole head", ok + "\r\n", 0},
        {"leading blank line", "\r\n" + ok + "\r\n", 0},
        {"header value with tab", ok + "X: a\tb\r\n\r\n", 0},
        {"zero length", ok + "Content-Length: 0\r\n\r\n", 0},
        // request line: longest, longest+
        {"request line 4096", line4096 + "\r\n", 0},
        {"request line 4097", "GET /a" + line4096.substr(5) + "\r\n", 414},
        {"unended request line 4097", std::string(4097, 'G'), 414},
        // head: longest, longest+
        {"head 16384", ok + "X: " + std::string(16384 - ok.size() - 7, 'a') + "\r\n\r\n", 0},
        {"head 16385", ok + "X: " + std::string(16384 - ok.size() - 6, 'a') + "\r\n\r\n", 431},
        // refused
        {"post", "POST / HTTP/1.1\r\n", 405},
        {"lower-case get", "get / HTTP/1.1\r\n", 405},
        {"two blanks", "GET  / HTTP/1.1\r\n", 400},
        {"no target", "GET HTTP/1.1\r\n", 400},
        {"http/0.9", "GET /\r\n", 400},
        {"nul in header", ok + std::string("X: a\0b\r\n", 8), 400},
        {"header name with blank", ok + "X Y: 1\r\n", 400},
        {"empty header name", ok + ": 1\r\n", 400},
        {"content length", ok + "content-length: 1\r\n", 400},
        // a bare LF ends a line too
        {"bare LF head", "GET / HTTP/1.1\nHost: x\n\n", 0},
        {"bare LF leading blank line", "\nGET / HTTP/1.1\n", 0},
        {"bare LF version", "GET / HTTP/9.9\nHost: x\n\n", 400},
        {"bare LF nul", std::string("GET / HTTP/1.1\nHost: x\0y\n\n", 26), 400},
        {"bare CR", "GET / HTTP/1.1\rHost: x\r\n", 400},
        {"bare LF head 16385", "GET / HTTP/1.1\nX: " + std::string(16384 - 18, 'a') + "\n\n", 431},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenRequestHead(c.head), c.status) << c.name;
    }
}

// Requests one after another on a connection: each head ends where its blank line does, and is
// read as the server uses it.
TEST(WebRequestScreening, HeadsOneAfterAnother) {
    // Opens with a blank line, which is passed over but counts toward the length. The odd blanks
    // and mixed case are there for the header checks below.
    const std::string first =
        "\r\nGET /api/dx?since=x HTTP/1.1\r\nHost: Pi.Lan:8158\r\nConnection:  Upgrade, "
        "keep-alive \r\nUpgrade: WebSocket\r\n\r\n";
    const std::string second = "GET / HTTP/1.0\nHost: x\n\n";
    RequestHead head;
    // Two requests arrive in one piece. The length returned must end with the first, since the
    // rest is where the next request is read from.
    HeadScreening screened = screenRequest(first + second, &head);
    EXPECT_EQ(screened.status, 0);
    EXPECT_EQ(screened.length, first.size());
    EXPECT_EQ(head.target, "/api/dx?since=x");
    EXPECT_EQ(head.version, "HTTP/1.1");
    // A header is found whatever the case of its name, while its value keeps its own case.
    EXPECT_EQ(head.header("HOST"), "Pi.Lan:8158");
    // Connection holds a list: it is split at the commas, the blanks around an entry are dropped,
    // and the case is ignored.
    EXPECT_TRUE(head.hasToken("connection", "upgrade"));
    EXPECT_TRUE(head.hasToken("upgrade", "websocket"));
    EXPECT_FALSE(head.hasToken("connection", "close"));
    EXPECT_TRUE(head.keepsOpen());
    // Tries every shorter start of the request. The length stays 0 until the very last byte is
    // there, so a caller can tell an unfinished head from a whole one by it.
    for (std::size_t cut = 0; cut < first.size(); ++cut) {
        EXPECT_EQ(screenRequest(first.substr(0, cut)).length, 0u) << "not all there at " << cut;
    }
    // Starts from an empty head so that nothing read from the first request can answer for the
    // second.
    head = {};
    screened = screenRequest(second, &head);
    EXPECT_EQ(screened.length, second.size());
    EXPECT_FALSE(head.keepsOpen()) << "HTTP/1.0 closes unless asked";
    EXPECT_EQ(screenRequest("GET / HTTP/1.1\r\nHost: a\r\nhost: b\r\n\r\n", &head).status, 400)
        << "two Hosts";
}

TEST(WebRequestScreening, HostNames) {
    // The name comes back in lower case, without the port, the brackets of an IPv6 address or a
    // dot at the end, so different spellings of one host compare equal. No value means the text is
    // no host: an empty name, a port with a letter in it, an unclosed bracket, or text after the
    // bracket that is no port.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"127.0.0.1:8158", "127.0.0.1"}, {"LOCALHOST", "localhost"}, {"pi.lan.:80", "pi.lan"},
        {"[::1]:8158", "::1"},           {"[::1]", "::1"},           {"", std::nullopt},
        {":80", std::nullopt},           {"x:8o", std::nullopt},     {"[::1", std::nullopt},
        {"[::1]x", std::nullopt},        {"a b", std::nullopt},      {"a/b", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(hostName(text), want) << text;
    }
}

// A log can hold numbers JSON cannot write: every answer stays JSON.
TEST(WebApiAnswers, NonFiniteNumbersAreNull) {
    class InfiniteData final : public WebData {
      public:
        InfiniteData() {
            // Set before the JSON is written, since the event below takes its time from the item.
            item_.time = makeLocalTime(2024, 5, 1, 10, 0, 0);
            const double inf = std::numeric_limits<double>::infinity();
            // Infinity, minus infinity and not-a-number take the place of ordinary figures. JSON
            // has no way to write any of the three, and one of them printed as it is would spoil
            // the whole answer for a reader.
            appendDxEventJson(item_.json, {item_.time, 227006760, 1, 0, "A", inf, -inf, "JM19HN",
                                           512, std::nan(""), "", false, "", "", std::nullopt});
        }
        WebStatus status() const override { return {}; }
        std::vector<WebItem> dx(std::optional<LocalTime>, std::size_t) const override {
            return {item_};
        }
        std::vector<WebItem> spots(std::optional<LocalTime>, std::size_t) const override {
            return {};
        }
        WebRecords records() const override { return {item_, item_, item_, item_}; }
        std::vector<WebRangePoint> range(int) const override {
            const double inf = std::numeric_limits<double>::infinity();
            return {WebRangePoint{3, 512, inf, -inf, 227006760, item_.time, 7}};
        }

      private:
        WebItem item_;
    };
    const InfiniteData data;
    for (const char* target : {"/api/dx", "/api/records", "/api/range"}) {
        const HttpAnswer answer = answerGet(data, QUrl(target));
        QJsonParseError error{};
        QJsonDocument::fromJson(answer.body, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << target << ": " << answer.body.data();
        // The answer would also parse if the figures were simply dropped, so null has to appear in
        // it.
        EXPECT_TRUE(answer.body.contains("null")) << target;
    }
}

// What a live client may send: control frames, answered; anything else ends it at once, and
// never more than one control frame is held, however the bytes come.
TEST(WebLiveInput, ControlFramesOnly) {
    // Builds a client's WebSocket frame. The first byte carries the final bit and the opcode, the
    // second the mask bit and the length, so a payload must stay under 126 bytes. A masked payload
    // is combined with the key 1, 2, 3, 4 by exclusive or: "hi" goes out as "ik". Turning the mask
    // off makes a frame that a server has to refuse from a client.
    const auto frame = [](int first, std::string_view payload, bool masked = true) {
        std::string out = {static_cast<char>(first),
                           static_cast<char>((masked ? 0x80 : 0) | payload.size())};
        if (masked) {
            out += std::string("\x01\x02\x03\x04", 4);
        }
        for (std::size_t i = 0; i < payload.size(); ++i) {
            out += masked ? static_cast<char>(payload[i] ^ (1 + i % 4)) : payload[i];
        }
        return out;
    };
    using V = LiveInput::Verdict;
    std::string pong;
    // A ping is answered by a pong with the same payload, and a close by a close with the same
    // code. The server's own frames carry no mask.
    appendLiveFrame(pong, 0xA, "hi");
    std::string echo;
    appendLiveFrame(echo, 0x8, std::string("\x03\xe8", 2));
    struct Case {
        const char* name;
        std::string bytes;
        V verdict;
        std::string reply;  // "*": a close of the server's own
    };
    // A pong needs no answer, so two pings around one give two replies. A ping cut off after 5 of
    // its 8 bytes leaves things open and waiting. The ping that is too long is refused on its
    // first four bytes, which announce 126 bytes where a control frame may have 125. A close may
    // have no code at all, but not half of one.
    const std::vector<Case> cases = {
        {"ping", frame(0x89, "hi"), V::Open, pong},
        {"two pings and a pong", frame(0x89, "hi") + frame(0x8A, "x") + frame(0x89, "hi"), V::Open,
         pong + pong},
        {"ping begun", frame(0x89, "hi").substr(0, 5), V::Open, ""},
        {"close", frame(0x88, std::string("\x03\xe8", 2)), V::Closed, echo},
        {"close without a code", frame(0x88, ""), V::Closed, std::string("\x88\x00", 2)},
        {"text", frame(0x81, "hi"), V::Refused, "*"},
        {"binary", frame(0x82, "hi"), V::Refused, "*"},
        {"text begun", frame(0x01, "h"), V::Refused, "*"},
        {"a data frame's first two bytes", frame(0x81, "hi").substr(0, 2), V::Refused, "*"},
        {"continuation", frame(0x80, "hi"), V::Refused, "*"},
        {"unmasked", frame(0x89, "hi", false), V::Refused, "*"},
        {"reserved bit", frame(0xC9, "hi"), V::Refused, "*"},
        {"reserved opcode", frame(0x8B, "hi"), V::Refused, "*"},
        {"ping not final", frame(0x09, "hi"), V::Refused, "*"},
        {"ping too long", std::string("\x89\xfe\x00\x7e", 4), V::Refused, "*"},
        {"close of one byte", frame(0x88, "x"), V::Refused, "*"},
    };
    for (const Case& c : cases) {
        // Each case is fed in one piece and then byte by byte; the first step is larger than the
        // text, so the loop below runs once. Both ways must give the same verdict and the same
        // replies.
        for (const std::size_t step : {c.bytes.size() + 1, std::size_t{1}}) {
            LiveInput input;
            std::string reply;
            V verdict = V::Open;
            for (std::size_t at = 0; at < c.bytes.size(); at += step) {
                // Goes on feeding after the input has ended, so the last verdict shows that later
                // bytes change nothing, and the reply that no second answer was added.
                verdict = input.take(std::string_view(c.bytes).substr(at, step), reply);
            }
            EXPECT_EQ(verdict, c.verdict) << c.name << " by " << step;
            if (c.reply == "*") {
                // A final close frame with two bytes of payload, which is a code without a text.
                EXPECT_EQ(reply.substr(0, 2), std::string("\x88\x02", 2)) << c.name;
            } else {
                EXPECT_EQ(reply, c.reply) << c.name << " by " << step;
            }
            EXPECT_LE(input.buffered(), LiveInput::kMaxFrame);
            if (verdict != V::Open) {
                std::string more;
                // A ping that would be answered on an open connection gets neither a reply nor
                // another verdict once the input has ended.
                EXPECT_EQ(input.take(frame(0x89, "hi"), more), verdict) << "it stays ended";
                EXPECT_EQ(more, "");
            }
        }
    }
    // A WebSocket client checks this answer against the key it sent and gives up the connection if
    // it differs, so it must match to the last character.
    EXPECT_EQ(liveAcceptKey("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}

TEST(WebListenAddress, Forms) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        int port;
    };
    // The port has to be plain digits from 1 to 65535, so 0, a plus sign and a trailing letter are
    // refused. An IPv6 address needs its brackets, as its colons could not be told from the one
    // before the port, and an IPv4 address may not have them. Of names only localhost is taken, as
    // 127.0.0.1.
    const Case cases[] = {
        {"127.0.0.1:8158", "127.0.0.1", 8158},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"localhost:1", "127.0.0.1", 1},
        {"[::1]:65535", "::1", 65535},
        {"[::]:8158", "::", 8158},
        {"127.0.0.1:0", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:+80", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {"127.0.0.1", nullptr, 0},
        {":8158", nullptr, 0},
        {"::1:8158", nullptr, 0},
        {"[127.0.0.1]:8158", nullptr, 0},
        {"example.org:8158", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto where = parseListenAddress(c.text);
        if (c.address == nullptr) {
            EXPECT_FALSE(where) << c.text;
            // A refused text has no address or port to compare; the 0 in its case is just a
            // filler.
            continue;
        }
        // Stops the test if there is no address, since the next lines read it.
        ASSERT_TRUE(where) << c.text;
        EXPECT_EQ(where->address.toString().toStdString(), c.address) << c.text;
        EXPECT_EQ(where->port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace brenlow
