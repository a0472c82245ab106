#include "station/live_map_data.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "station_log/station_log_recorder.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Ship 227000001 at JN60AM, 808 km from JM19HN; the same ship about 100 km away, on B.
const std::string kDxSentence = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n";
const std::string kNearSentence = "!AIVDM,1,1,,B,13HNvh@P1V0<UbPG;QD3Q?v00000,0*51\r\n";

struct LiveMapDataTest : Form1Fixture, ::testing::Test {
    LiveMapDataTest() {
        form.programVersion = "1.17";
        form.TBCallsign.setText("STN01");
        form.TBLocator.setText("JM19HN");
        form.CBQRG.setListIndex(2);
        form.CBDistance.setListIndex(0);
        at(12, 0, 50);
        form.addObserver(map);
        map.setRange(&station.range());
        map.setNames(&station.names());
    }
    ~LiveMapDataTest() override { form.removeObserver(map); }
    void at(int hour, int minute, int second) {
        clock.set(makeLocalTime(2024, 12, 14, hour, minute, second));
    }
    MapScene scene(seconds span) const { return map.scene({span, clock.now(), "JM19HN"}); }

    LiveMapData map{clock};
};

// What the log kept comes back after a restart: the dots (the range is the station's, seeded
// as its log opens), and nothing from a log that is not there.
TEST_F(LiveMapDataTest, MapIsFilledFromTheStationLog) {
    char folder[] = "/tmp/brenlow-map-log-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/brenlow.sqlite";
    {
        StationLogSettings settings;
        settings.path = path;
        StationLogRecorder recorder(clock, settings);
        ASSERT_TRUE(recorder.open());
        form.addObserver(recorder);
        form.Winsock1_DataArrival(kDxSentence);
        at(12, 1, 5);
        form.Winsock1_DataArrival(kDxSentence);
        at(12, 20, 0);
        form.Winsock1_DataArrival(kNearSentence);
        form.removeObserver(recorder);
        recorder.close();
    }
    LiveMapData restarted{clock};
    EXPECT_EQ(loadMapFromLog(restarted, path, clock.now()), 2u);
    const MapScene s = restarted.scene({hours(1), clock.now(), "JM19HN"});
    ASSERT_EQ(s.dots.size(), 2u);
    EXPECT_EQ(s.dots[0].mmsi, 227000001);
    EXPECT_EQ(s.dots[0].locator, "JN60AM");
    EXPECT_EQ(s.dots[0].km, 808);
    EXPECT_EQ(s.dots[0].mark, " (*)");
    EXPECT_DOUBLE_EQ(s.dots[0].ageSeconds, 19 * 60 + 10);
    EXPECT_TRUE(s.dots[1].spotted);
    EXPECT_TRUE(s.dots[1].bestConfirmed);
    EXPECT_TRUE(s.range.empty()) << "no station's range given";

    LiveMapData none{clock};
    EXPECT_EQ(loadMapFromLog(none, std::string(folder) + "/missing.sqlite", clock.now()), 0u);
    EXPECT_FALSE(std::filesystem::exists(std::string(folder) + "/missing.sqlite"));
    std::filesystem::remove_all(folder);
}

TEST_F(LiveMapDataTest, DxBecomesADotAndWidensTheRange) {
    // The position report names no ship: the dot shows the name heard in static data.
    for (const std::string& part :
         test_support::staticDataSentences(227000001, "HEARD IN STATIC DATA")) {
        station.receive(part + "\r\n");
    }
    int changes = 0;
    map.changed = [&] { ++changes; };
    form.Winsock1_DataArrival(kDxSentence);  // first heard
    at(12, 1, 5);
    form.Winsock1_DataArrival(kDxSentence);  // spotted
    winsock2.sendError = SocketError{10065, "No route to host"};
    at(12, 20, 0);
    form.Winsock1_DataArrival(kNearSentence);  // no DX: range only
    EXPECT_GT(changes, 0);

    const MapScene s = scene(hours(1));
    EXPECT_EQ(s.stationLocator, "JM19HN");
    EXPECT_NEAR(s.stationLatitude, 39.5625, 1e-9);
    ASSERT_EQ(s.dots.size(), 2u);
    const MapDot& first = s.dots[0];
    EXPECT_EQ(first.mmsi, 227000001);
    EXPECT_EQ(first.name, "HEARD IN STATIC DATA");
    EXPECT_EQ(first.locator, "JN60AM");
    EXPECT_EQ(first.km, 808);
    EXPECT_NEAR(first.bearing, 79.4117, 0.0005);
    EXPECT_EQ(first.mark, " (*)");
    EXPECT_EQ(first.timeText, "14/Dec/2024 12:00:50");
    EXPECT_DOUBLE_EQ(first.ageSeconds, 19 * 60 + 10);
    EXPECT_FALSE(first.spotted);
    EXPECT_EQ(s.dots[1].mark, "");
    EXPECT_TRUE(s.dots[1].spotted);
    // The position is the ship's own, not its locator's centre.
    EXPECT_NEAR(first.latitude, 40.5, 0.5);
    EXPECT_NEAR(first.longitude, 13.0, 1.0);

    // The DX is the farthest in its sector (70 to 80 degrees); the nearby position does not
    // shorten it.
    ASSERT_EQ(s.range.size(), std::size_t(kMapSectors));
    EXPECT_EQ(s.range[7].km, 808);
    for (int sector = 0; sector < kMapSectors; ++sector) {
        if (sector != 7 && s.range[sector].km > 0) {
            EXPECT_LT(s.range[sector].km, 300) << sector;
        }
    }
}

TEST_F(LiveMapDataTest, PeriodChoosesWhatIsShown) {
    form.Winsock1_DataArrival(kDxSentence);
    at(14, 30, 0);  // two and a half hours later
    struct Case {
        const char* name;
        seconds span;
        std::size_t dots;
        bool range;
    } const cases[] = {
        {"last hour", hours(1), 0, false},
        {"the hour of the reception, only partly in the period", hours(2) + minutes(45), 1, true},
        {"24 hours", hours(24), 1, true},
        {"all", seconds(0), 1, true},
    };
    for (const Case& c : cases) {
        const MapScene s = scene(c.span);
        EXPECT_EQ(s.dots.size(), c.dots) << c.name;
        EXPECT_EQ(!s.range.empty(), c.range) << c.name;
    }
}

TEST_F(LiveMapDataTest, LatestRecordHolderIsHighlighted) {
    auto dot = [](int32_t mmsi) {
        MapDot d;
        d.mmsi = mmsi;
        return d;
    };
    const LocalTime t0 = clock.now();
    map.addReception(t0 - minutes(50), dot(1), true, true);
    map.addReception(t0 - minutes(40), dot(2), false, false);
    map.addReception(t0 - minutes(30), dot(3), true, false);  // a new confirmed record
    // One from the log, older than all: it goes to its place in time.
    map.addReception(t0 - hours(3), dot(4), true, true);

    const MapScene lastHour = scene(hours(1));
    ASSERT_EQ(lastHour.dots.size(), 3u);
    EXPECT_EQ(lastHour.dots[0].mmsi, 1);
    EXPECT_TRUE(lastHour.dots[0].bestDirect);
    EXPECT_FALSE(lastHour.dots[0].bestConfirmed);
    EXPECT_FALSE(lastHour.dots[1].bestConfirmed || lastHour.dots[1].bestDirect);
    EXPECT_TRUE(lastHour.dots[2].bestConfirmed);

    const MapScene all = scene(seconds(0));
    ASSERT_EQ(all.dots.size(), 4u);
    EXPECT_EQ(all.dots[0].mmsi, 4);
    EXPECT_FALSE(all.dots[0].bestDirect);  // dot 1 set the direct record after it
    EXPECT_TRUE(all.dots[1].bestDirect);
}

// The map keeps the newest kMaxDots in time order, whatever order they come in: a full ring
// drops its oldest for a newer one, places one from the past among the rest, and keeps none
// older than all it holds.
TEST_F(LiveMapDataTest, KeepsTheNewestInTimeOrderWhenFull) {
    const LocalTime t0 = clock.now() - std::chrono::hours(20);
    const auto dotOf = [](int32_t mmsi) {
        MapDot dot;
        dot.mmsi = mmsi;
        return dot;
    };
    const int32_t n = int32_t(LiveMapData::kMaxDots);
    for (int32_t i = 0; i < n + 10; ++i) {
        map.addReception(t0 + std::chrono::milliseconds(100 * i), dotOf(i), false, false);
    }
    map.addReception(t0 + std::chrono::milliseconds(100 * 50) + std::chrono::milliseconds(50),
                     dotOf(-1), false, false);      // from the past, among those kept
    map.addReception(t0, dotOf(-2), false, false);  // older than all kept
    ASSERT_EQ(map.receptionCount(), LiveMapData::kMaxDots);
    const MapScene all = map.scene({seconds(0), clock.now(), "JM19HN"});
    ASSERT_EQ(all.dots.size(), LiveMapData::kMaxDots);
    EXPECT_EQ(all.dots.front().mmsi, 11) << "the oldest went, one for each kept";
    EXPECT_EQ(all.dots[50 - 11 + 1].mmsi, -1);
    EXPECT_EQ(all.dots.back().mmsi, n + 9);
    EXPECT_TRUE(std::is_sorted(all.dots.begin(), all.dots.end(),
                               [](const MapDot& a, const MapDot& b) { return a.time < b.time; }));
    // The period's first is found by halves: the last second holds its start and ten after.
    const MapScene last =
        map.scene({seconds(1), t0 + std::chrono::milliseconds(100 * (n + 9)), "JM19HN"});
    ASSERT_EQ(last.dots.size(), 11u);
    EXPECT_EQ(last.dots.front().mmsi, n - 1);
}

// A start shades its sector until its end; the usual range shows only once it is known.
TEST_F(LiveMapDataTest, OpeningsAndTheUsualRangeReachTheScene) {
    int changes = 0;
    map.changed = [&changes] { ++changes; };
    OpeningEvent e;
    e.sector = 40;
    e.km = 1200;
    e.ratio = 2.4;
    map.opening(e);
    e.sector = 350;
    map.opening(e);
    MapScene s = scene(hours(1));
    ASSERT_EQ(s.openings.size(), 2u);
    EXPECT_EQ(s.openings[0].sector, 4);
    EXPECT_DOUBLE_EQ(s.openings[0].km, 1200);
    EXPECT_EQ(s.openings[1].sector, 35);
    e.started = false;
    map.opening(e);
    s = scene(hours(1));
    ASSERT_EQ(s.openings.size(), 1u);
    EXPECT_EQ(s.openings[0].sector, 4);
    EXPECT_EQ(changes, 3);
    EXPECT_TRUE(s.usualKm.empty());

    UsualRange usual;
    map.setUsualRange(&usual);
    const auto now = std::chrono::floor<hours>(clock.now());
    for (const auto& [historyHours, known] : {std::pair{24, false}, std::pair{96, true}}) {
        for (int h = 1; h <= historyHours; ++h) {
            usual.add(now - hours(h), 7, 500);
        }
        usual.advance(clock.now());
        s = scene(hours(1));
        EXPECT_EQ(s.usualKm.size(), known ? std::size_t(kMapSectors) : 0u) << historyHours;
        if (known) {
            EXPECT_EQ(s.usualKm[7], 500);
            EXPECT_EQ(s.usualKm[8], -1);
        }
    }
    map.setUsualRange(nullptr);
    map.changed = nullptr;
}

TEST_F(LiveMapDataTest, UnusableStationLocatorPutsTheCentreAtZero) {
    const MapScene s = map.scene({hours(1), clock.now(), "JM1"});
    EXPECT_EQ(s.stationLatitude, 0);
    EXPECT_EQ(s.stationLongitude, 0);
    EXPECT_EQ(s.stationLocator, "");
}

TEST(RangeSectorTest, TenDegreesEach) {
    const struct {
        double bearing;
        int sector;
    } cases[] = {{0, 0},       {9.999, 0}, {10, 1},    {79.41, 7}, {180, 18},
                 {359.99, 35}, {360, 0},   {-0.5, 35}, {725, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rangeSector(c.bearing), c.sector) << c.bearing;
    }
}

}  // namespace
}  // namespace brenlow

namespace brenlow {
namespace {

// The frames follow the window's records, and the map loaded from the log frames what the
// live map framed: after "< Reset" none until a DX sets one, a record set by a position that
// is no dot frames none, and of two equal receptions the newer holds it.
TEST_F(LiveMapDataTest, FramesFollowTheWindowsRecords) {
    const auto framed = [this](seconds span) {
        std::string which;
        for (const MapDot& d : scene(span).dots) {
            which += d.bestConfirmed ? "C" : ".";
        }
        return which;
    };
    form.Winsock1_DataArrival(kDxSentence);  // first heard: no record
    EXPECT_EQ(framed(hours(1)), ".");
    at(12, 1, 5);
    form.Winsock1_DataArrival(kDxSentence);  // confirmed: the record
    EXPECT_EQ(form.LBestDX.caption().empty(), false);
    EXPECT_EQ(framed(hours(1)), ".C");
    at(12, 2, 5);
    form.Winsock1_DataArrival(kDxSentence);  // as far: the newer holds it
    EXPECT_EQ(framed(hours(1)), "..C");
    form.CBResetDx_Click();
    EXPECT_EQ(form.LBestDX.caption(), "...");
    EXPECT_EQ(framed(hours(1)), "...") << "after a reset";
    at(12, 20, 0);
    form.Winsock1_DataArrival(kNearSentence);  // a nearby record, no dot
    EXPECT_EQ(framed(hours(1)), "...");
    const std::string nearbyRecord = form.LBestDX.caption();
    EXPECT_NE(nearbyRecord, "...");
    at(12, 40, 0);
    form.Winsock1_DataArrival(kDxSentence);  // far again: framed only if it set the record
    EXPECT_EQ(framed(hours(1)), form.LBestDX.caption() != nearbyRecord ? "...C" : "....");
}

TEST_F(LiveMapDataTest, MapFromTheLogFramesAsTheLiveMapDid) {
    char folder[] = "/tmp/brenlow-map-frames-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/brenlow.sqlite";
    ASSERT_TRUE(station.openLog({path, 400, false, {}}));
    for (int minute : {0, 1, 2}) {
        at(12, minute, 5);
        form.Winsock1_DataArrival(kDxSentence);
    }
    station.closeLog();
    LiveMapData restarted{clock};
    EXPECT_EQ(loadMapFromLog(restarted, path, clock.now()), 3u);
    for (seconds span : {seconds(hours(24)), seconds(0)}) {
        const MapScene live = scene(span);
        const MapScene loaded = restarted.scene({span, clock.now(), "JM19HN"});
        ASSERT_EQ(live.dots.size(), loaded.dots.size());
        for (std::size_t i = 0; i < live.dots.size(); ++i) {
            EXPECT_EQ(live.dots[i].bestConfirmed, loaded.dots[i].bestConfirmed) << i;
            EXPECT_EQ(live.dots[i].bestDirect, loaded.dots[i].bestDirect) << i;
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brenlow
