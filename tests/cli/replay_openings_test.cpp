// Openings through brenlow-replay: a month of simulated traffic builds the station's usual
// range, and a burst of far DX on the last day opens (and closes) the right sector, also when
// the month is in the station log and only the last day is replayed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/run_tool.h"
#include "dx/openings.h"
#include "geo/azimuthal.h"
#include "geo/distance.h"
#include "geo/locator.h"
#include "station_log/log_time.h"
#include "station_log/station_log.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

const std::string kReplay = BRENLOW_BINARY_DIR "/src/cli/brenlow-replay";
constexpr const char* kStation = "JM19HN";

struct Point {
    double lat;
    double lon;
};

// The point `km` from the station's locator at `bearing` degrees, on a sphere.
Point away(double bearing, double km) {
    constexpr double kPi = 3.14159265358979323846;
    const double lat1 = LocatorLatitude(kStation) * kPi / 180;
    const double lon1 = LocatorLongitude(kStation) * kPi / 180;
    const double d = km / 6371.0;
    const double b = bearing * kPi / 180;
    const double lat2 =
        std::asin(std::sin(lat1) * std::cos(d) + std::cos(lat1) * std::sin(d) * std::cos(b));
    const double lon2 = lon1 + std::atan2(std::sin(b) * std::sin(d) * std::cos(lat1),
                                          std::cos(d) - std::sin(lat1) * std::sin(lat2));
    return {lat2 * 180 / kPi, lon2 * 180 / kPi};
}

int sectorOf(Point p) {
    return rangeSector(LocatorBearingDeg(kStation, LocatorFromLatLon(p.lat, p.lon))) * 10;
}

// Day 0 is 1 November 2026.
std::string stamp(int day, int hour, int minute) {
    using namespace std::chrono;
    const year_month_day date{sys_days{2026y / November / 1} + days{day}};
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:00", int{date.year()},
                  unsigned{date.month()}, unsigned{date.day()}, hour, minute);
    return buf;
}

// The number after "key": in a JSON line; -1 when missing.
double number(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    return at == std::string::npos ? -1 : std::atof(json.c_str() + at + key.size() + 3);
}

std::string line(int day, int hour, int minute, int32_t mmsi, Point p) {
    return stamp(day, hour, minute) + "\t" +
           test_support::sentence(test_support::positionReport(mmsi, p.lat, p.lon)) + "\n";
}

// Every third hour of `days` days from day `first`, a new ship 400 km away at each bearing.
std::string month(int first, int days, const std::vector<double>& bearings = {45}) {
    std::string in;
    for (int d = first; d < first + days; ++d) {
        for (int h = 0; h < 24; h += 3) {
            for (std::size_t b = 0; b < bearings.size(); ++b) {
                in += line(d, h, 7 + static_cast<int>(b),
                           227100000 + static_cast<int32_t>(b) * 1000 + d * 24 + h,
                           away(bearings[b], 390 + 10 * (d % 3)));
            }
        }
    }
    return in;
}

// From 12:00 of `day`, a reception every ten minutes for two hours of the `ships` in turn,
// 1000-1110 km to the north-east; then a quiet ship nearby at 16:00, so the replay's clock
// passes the hour after the last far one.
std::string burst(int day, const std::vector<int32_t>& ships,
                  const std::vector<double>& bearings = {45}) {
    std::string in;
    for (int i = 0; i < 12; ++i) {
        for (std::size_t b = 0; b < bearings.size(); ++b) {
            in += line(
                day, 12 + i / 6, (i % 6) * 10 + static_cast<int>(b),
                ships[static_cast<std::size_t>(i) % ships.size()] + static_cast<int32_t>(b) * 1000,
                away(bearings[b], 1000 + 10 * i));
        }
    }
    in += line(day, 16, 0, 227999999, away(200, 50));
    return in;
}

std::vector<std::string> openingLines(const std::string& out) {
    return linesWith(out, "\"event\":\"opening");
}

class ReplayOpenings : public testing::Test {
  protected:
    std::string dir;
    void SetUp() override {
        char path[] = "/tmp/brenlow-openings-XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        dir = path;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    ToolRun replay(const std::string& input, const std::string& log = {}) {
        std::vector<std::string> args = {"--callsign", "STN01",   "--locator",          kStation,
                                         "--json",     "--start", "2026-11-01T00:00:00"};
        if (!log.empty()) {
            args.push_back("--log");
            args.push_back(log);
        }
        return runTool(kReplay, args, input);
    }
};

TEST_F(ReplayOpenings, HistoriesTable) {
    const int ne = sectorOf(away(45, 1000));
    const int se = sectorOf(away(135, 1000));
    const std::string start = "\"event\":\"opening\",";
    const std::string end = "\"event\":\"opening-end\",";
    const std::vector<int32_t> three = {227200001, 227200002, 227200003};
    struct Expected {
        std::string piece;  // a piece of the event
        int sector;
    };
    const struct {
        const char* what;
        std::string input;
        std::vector<Expected> expected;  // each opening event, in order
    } cases[] = {
        {"a steady month", month(0, 31), {}},
        {"a month, then three ships at 2.5-2.8x on day 31",
         month(0, 30) + burst(30, three),
         {{start + "\"time\":\"2026-12-01T12:10:00.000", ne},
          {end + "\"time\":\"2026-12-01T16:00:00.000", ne}}},
        {"a month, then one far ship again and again", month(0, 30) + burst(30, {227200001}), {}},
        {"two days, then the three ships", month(0, 2) + burst(2, three), {}},
        // The sector never heard anything: it has no usual to be beaten.
        {"a month to the north-east, then the ships to the south-east",
         month(0, 30) + burst(30, three, {135}),
         {}},
        {"a month in two sectors, then both open at once",
         month(0, 30, {45, 135}) + burst(30, three, {45, 135}),
         {{start + "\"time\":\"2026-12-01T12:10:00.000", ne},
          {start + "\"time\":\"2026-12-01T12:11:00.000", se},
          {end + "\"time\":\"2026-12-01T16:00:00.000", ne},
          {end + "\"time\":\"2026-12-01T16:00:00.000", se}}},
    };
    for (const auto& c : cases) {
        const ToolRun run = replay(c.input);
        ASSERT_EQ(run.exitStatus, 0) << c.what << run.err;
        const std::vector<std::string> got = openingLines(run.out);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what << "\n" << run.out.substr(0, 2000);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_NE(got[i].find(c.expected[i].piece), std::string::npos) << c.what << "\n"
                                                                           << got[i];
            // Distances are measured between locators: a few km either way.
            EXPECT_NEAR(number(got[i], "usual_km"), 400, 10) << got[i];
            const bool started = got[i].find(start) != std::string::npos;
            EXPECT_EQ(number(got[i], "ships"), started ? 2 : 3) << got[i];
            EXPECT_EQ(number(got[i], "sector"), c.expected[i].sector) << got[i];
        }
    }
}

TEST_F(ReplayOpenings, TheMonthInTheLogIsTheUsualOfALaterReplay) {
    const std::string log = dir + "/station.sqlite";
    const ToolRun first = replay(month(0, 30), log);
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_TRUE(openingLines(first.out).empty());

    const ToolRun day = replay(burst(30, {227200001, 227200002}), log);
    ASSERT_EQ(day.exitStatus, 0) << day.err;
    const std::vector<std::string> got = openingLines(day.out);
    ASSERT_EQ(got.size(), 2u) << day.out.substr(0, 2000);
    EXPECT_NE(got[0].find("\"event\":\"opening\""), std::string::npos) << got[0];
    EXPECT_NEAR(number(got[0], "usual_km"), 400, 10) << got[0];
    EXPECT_NEAR(number(got[0], "ratio"), 2.5, 0.1) << got[0];
    EXPECT_EQ(number(got[0], "ships"), 2) << got[0];
    EXPECT_NE(got[1].find("\"event\":\"opening-end\""), std::string::npos) << got[1];
}

// The text after "key":" up to the next quote.
std::string text(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":\"");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + key.size() + 4;
    return json.substr(from, json.find('"', from) - from);
}

// "2026-12-01T12:10:00.000" as the log writes it.
std::string logTime(const std::string& eventTime) {
    std::string t = eventTime.substr(0, 19);
    if (t.size() == 19) {
        t[10] = ' ';
    }
    return t;
}

TEST_F(ReplayOpenings, OpeningsAreKeptInTheLogAndListedNewestFirst) {
    const std::string log = dir + "/station.sqlite";
    // The first burst ends (the quiet ship passes the hour); the second is open when the
    // replay ends, which ends it in the log at the last time heard.
    std::string second = burst(31, {227200004, 227200005});
    second.erase(second.rfind('\n', second.size() - 2) + 1);
    const ToolRun run =
        replay(month(0, 30) + burst(30, {227200001, 227200002, 227200003}) + second, log);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> events = openingLines(run.out);
    ASSERT_EQ(events.size(), 3u) << run.out.substr(0, 2000);

    const std::unique_ptr<StationLog> kept = StationLog::openReadOnly(log);
    const std::vector<OpeningRow> rows = kept->openings("", "", 10);
    ASSERT_EQ(rows.size(), 2u);
    const OpeningRow& first = rows[1];
    EXPECT_EQ(logTimeText(first.start), logTime(text(events[0], "time")));
    ASSERT_TRUE(first.end);
    EXPECT_EQ(logTimeText(*first.end), logTime(text(events[1], "time")));
    EXPECT_EQ(first.sector, number(events[0], "sector"));
    EXPECT_EQ(first.usualKm, number(events[0], "usual_km"));
    EXPECT_EQ(first.peakKm, number(events[1], "km"));
    EXPECT_EQ(first.ships, 3);
    const OpeningRow& last = rows[0];
    EXPECT_EQ(logTimeText(last.start), logTime(text(events[2], "time")));
    ASSERT_TRUE(last.end);
    EXPECT_EQ(logTimeText(*last.end), "2026-12-02 13:50:00");
    EXPECT_GE(last.peakKm, number(events[2], "km"));
    EXPECT_EQ(last.ships, 2);
    EXPECT_EQ(kept->openings("2026-12-02", "", 10).size(), 1u);

    // brenlow-log lists them, one line each, as the OPENING line names the sector.
    const std::string tool = BRENLOW_BINARY_DIR "/src/log_tool/brenlow-log";
    const ToolRun listed = runTool(tool, {"--db", log, "openings"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    char expected[200];
    std::snprintf(expected, sizeof expected,
                  "2026-12-01 12:10:00  2026-12-01 16:00:00  NE 40-50 deg   %7d  %8d  %5s  "
                  "    3\n",
                  first.peakKm, first.usualKm,
                  ratioText(static_cast<double>(first.peakKm) / first.usualKm).c_str());
    EXPECT_EQ(listed.out.substr(0, 5), "start");
    EXPECT_NE(listed.out.find(std::string("\n") + expected), std::string::npos) << listed.out;
    EXPECT_LT(listed.out.find("\n2026-12-02 12:10:00  2026-12-02 13:50:00  NE 40-50 deg "),
              listed.out.find(expected));
    const struct {
        std::vector<std::string> options;
        std::size_t lines;
        const char* last;
    } listings[] = {
        {{"--since", "2026-12-02"}, 2, "2026-12-02 12:10:00"},
        {{"--until", "2026-12-01"}, 2, "2026-12-01 12:10:00"},
        {{"--since", "2026-12-01", "--until", "2026-12-02"}, 3, "2026-12-01 12:10:00"},
        {{"--until", "2026-11-30"}, 2, "(no openings in these days)"},
    };
    for (const auto& l : listings) {
        std::vector<std::string> args = {"--db", log, "openings"};
        args.insert(args.end(), l.options.begin(), l.options.end());
        const ToolRun r = runTool(tool, args);
        EXPECT_EQ(r.exitStatus, 0) << r.err;
        const std::size_t lines =
            static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
        EXPECT_EQ(lines, l.lines) << r.out;
        const std::size_t lastLine = r.out.rfind('\n', r.out.size() - 2) + 1;
        EXPECT_EQ(r.out.substr(lastLine, std::string_view(l.last).size()), l.last) << r.out;
    }
}

TEST_F(ReplayOpenings, TextLinesBesideTheOthers) {
    const ToolRun run = runTool(
        kReplay, {"--callsign", "STN01", "--locator", kStation, "--start", "2026-11-01T00:00:00"},
        month(0, 30) + burst(30, {227200001, 227200002}));
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // After the DX line that showed it, the line of the sector and its figures.
    const std::size_t at = run.out.find("\nOPENING\tNE 40-50 deg: 10");
    ASSERT_NE(at, std::string::npos) << run.out.substr(0, 1000);
    const std::size_t before = run.out.rfind('\n', at - 1);
    EXPECT_EQ(run.out.substr(before + 1, 3), "DX\t");
    EXPECT_NE(run.out.find("\nOPENING END\tNE 40-50 deg: peak 11"), std::string::npos);
    EXPECT_NE(run.out.find(" 2 ships\n", at), std::string::npos);
}

}  // namespace
}  // namespace brenlow
