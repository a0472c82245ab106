#include "dx/openings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace brenlow {
namespace {

using namespace std::chrono_literals;

LocalTime day(int n, int hour = 0, int minute = 0) {
    return makeLocalTime(2026, 1, 1) + std::chrono::days(n) + std::chrono::hours(hour) +
           std::chrono::minutes(minute);
}

// What the detector told, one word group an event.
std::string told(const OpeningEvent& e) {
    std::string s = e.started ? "start " : "end ";
    s += std::to_string(e.sector) + " km" + std::to_string(e.km) + " usual" +
         std::to_string(e.usualKm) + " " + ratioText(e.ratio) + " ships" + std::to_string(e.ships);
    return s;
}

struct Burst {
    int sectorIndex;
    std::vector<int32_t> ships;  // one reception each, ten minutes apart, in turn
    int32_t km;
    int receptions;
};

// `historyDays` days of ordinary traffic (a ship every third hour in each of `usualSectors`,
// 390, 400 or 410 km: a usual of 400), then on the next day from 12:00 the bursts, then two quiet
// hours.
struct HistoryCase {
    const char* what;
    int historyDays;
    std::vector<int> usualSectors;
    std::vector<Burst> bursts;
    std::vector<std::string> expected;
    const char* statusDuring;
};

class OpeningsTable : public testing::TestWithParam<HistoryCase> {};

TEST_P(OpeningsTable, StartsAndEndsAsTheHistoryShows) {
    const HistoryCase& c = GetParam();
    std::vector<std::string> events;
    OpeningDetector detector([&events](const OpeningEvent& e) { events.push_back(told(e)); });
    for (int d = 0; d < c.historyDays; ++d) {
        for (int h = 0; h < 24; h += 3) {
            for (int s : c.usualSectors) {
                detector.position(day(d, h, 7), 1000 + s, s, 390 + 10 * (d % 3), true);
            }
        }
    }
    const int burstDay = c.historyDays;
    std::string status;
    for (int i = 0; i < 12; ++i) {
        for (const Burst& b : c.bursts) {
            if (i < b.receptions) {
                const int32_t ship = b.ships[static_cast<std::size_t>(i) % b.ships.size()];
                detector.position(day(burstDay, 12, 10 * i), ship, b.sectorIndex, b.km + 10 * i,
                                  true);
            }
        }
        if (i == 5) {
            status = detector.statusText();
        }
    }
    detector.tick(day(burstDay, 14, 0));
    detector.tick(day(burstDay, 15, 0));
    EXPECT_EQ(events, c.expected) << c.what;
    EXPECT_EQ(status, c.statusDuring) << c.what;
    EXPECT_TRUE(detector.open().empty()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Histories, OpeningsTable,
    testing::Values(
        HistoryCase{"a steady station", 30, {4}, {{4, {11, 12}, 420, 12}}, {}, "Opening: none"},
        HistoryCase{"three ships at 2-3x the usual in one sector",
                    30,
                    {4, 20},
                    {{4, {11, 12, 13}, 900, 12}},
                    {"start 40 km910 usual400 2.3x ships2", "end 40 km1010 usual400 2.5x ships3"},
                    "Opening: NE 2.4x"},
        HistoryCase{"one bogus far position, heard again and again",
                    30,
                    {4},
                    {{4, {11}, 5000, 12}},
                    {},
                    "Opening: none"},
        HistoryCase{"far ships in a sector the station never hears",
                    30,
                    {4},
                    {{20, {11, 12}, 2000, 12}},
                    {},
                    "Opening: none"},
        HistoryCase{"two sectors at once",
                    30,
                    {4, 22},
                    {{4, {11, 12}, 900, 12}, {22, {21, 22}, 1300, 6}},
                    {"start 40 km910 usual400 2.3x ships2", "start 220 km1310 usual400 3.3x ships2",
                     "end 220 km1350 usual400 3.4x ships2", "end 40 km1010 usual400 2.5x ships2"},
                    "Opening: SW 3.4x, NE 2.4x"},
        HistoryCase{"under three days of history",
                    2,
                    {4},
                    {{4, {11, 12}, 900, 12}},
                    {},
                    "Opening: no usual range yet (2 of 3 days of history)"}),
    [](const testing::TestParamInfo<HistoryCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// The rules' exact edges, in whole minutes as a replay gives them. Before minute 0 (day 30,
// 12:00) sector 4 heard a ship at 400 km every third hour for `historyHours`; then the steps:
// a DX in sector 4, or only the clock's tick where km is 0.
struct EdgeStep {
    int minute;
    int32_t mmsi;
    int32_t km;
};
struct EdgeCase {
    const char* what;
    int historyHours;
    std::vector<EdgeStep> steps;
    std::vector<std::string> expected;  // "minute: event"
};

void PrintTo(const EdgeCase& c, std::ostream* os) {
    *os << c.what;
}

class OpeningEdges : public testing::TestWithParam<EdgeCase> {};

TEST_P(OpeningEdges, HoldAtTheirExactBoundary) {
    const EdgeCase& c = GetParam();
    const LocalTime base = day(30, 12);
    std::vector<std::string> events;
    OpeningDetector detector([&](const OpeningEvent& e) {
        const auto minute = std::chrono::duration_cast<std::chrono::minutes>(e.time - base);
        events.push_back(std::to_string(minute.count()) + ": " + told(e));
    });
    for (int h = c.historyHours; h > 0; h -= 3) {
        detector.position(base - std::chrono::hours(h), 1000 + h, 4, 400, true);
    }
    for (const EdgeStep& step : c.steps) {
        const LocalTime t = base + std::chrono::minutes(step.minute);
        if (step.km == 0) {
            detector.tick(t);
        } else {
            detector.position(t, step.mmsi, 4, step.km, true);
        }
    }
    EXPECT_EQ(events, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, OpeningEdges,
    testing::Values(
        // Two ships within 60 minutes: a reception exactly an hour old has left the window, as
        // "the last 60 minutes" reads (an hour ago is not within the hour).
        EdgeCase{"ships 61 minutes apart", 720, {{0, 11, 900}, {61, 12, 900}}, {}},
        EdgeCase{"ships exactly 60 minutes apart", 720, {{0, 11, 900}, {60, 12, 900}}, {}},
        EdgeCase{"ships 59 minutes apart",
                 720,
                 {{0, 11, 900}, {59, 12, 900}},
                 {"59: start 40 km900 usual400 2.3x ships2"}},
        // Beyond 1.5 times the usual: exactly 1.5 times is not beyond.
        EdgeCase{"exactly 1.5x the usual", 720, {{0, 11, 600}, {1, 12, 600}}, {}},
        EdgeCase{"one at 1.5x, one a km beyond", 720, {{0, 11, 600}, {1, 12, 601}}, {}},
        EdgeCase{"both a km beyond 1.5x",
                 720,
                 {{0, 11, 601}, {1, 12, 601}},
                 {"1: start 40 km601 usual400 1.5x ships2"}},
        // The end: 60 minutes without a reception beyond the threshold; a tick of the clock
        // ends it, no datagram of that sector needed.
        EdgeCase{"59 minutes after the last: still open",
                 720,
                 {{0, 11, 900}, {1, 12, 900}, {60, 0, 0}},
                 {"1: start 40 km900 usual400 2.3x ships2"}},
        EdgeCase{
            "exactly 60 minutes after the last: ended",
            720,
            {{0, 11, 900}, {1, 12, 900}, {60, 0, 0}, {61, 0, 0}},
            {"1: start 40 km900 usual400 2.3x ships2", "61: end 40 km900 usual400 2.3x ships2"}},
        EdgeCase{
            "a ship within the hour keeps it open",
            720,
            {{0, 11, 900}, {1, 12, 900}, {50, 13, 950}, {109, 0, 0}, {110, 0, 0}},
            {"1: start 40 km900 usual400 2.3x ships2", "110: end 40 km950 usual400 2.4x ships3"}},
        // Three days of history: the first hour heard exactly 72 hours before the current one.
        EdgeCase{"71 hours of history", 71, {{0, 11, 900}, {1, 12, 900}}, {}},
        EdgeCase{"exactly 72 hours of history",
                 72,
                 {{0, 11, 900}, {1, 12, 900}},
                 {"1: start 40 km900 usual400 2.3x ships2"}},
        EdgeCase{"71 hours, then the hour turns",
                 71,
                 {{0, 11, 900}, {1, 12, 900}, {60, 13, 900}, {61, 14, 900}},
                 {"61: start 40 km900 usual400 2.3x ships2"}}),
    [](const testing::TestParamInfo<EdgeCase>& info) {
        std::string name;
        for (const char* p = info.param.what; *p != '\0'; ++p) {
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

// The span's far end: the hour exactly 720 hours before the current one still counts (as the
// log's seed reads it, from that hour on); the hour before it does not. Either order of
// adding and moving on.
TEST(UsualRange, TheHourExactly720HoursBackCounts) {
    const auto hour = [](int hoursFromNow) {
        return std::chrono::floor<std::chrono::hours>(day(40, 10)) +
               std::chrono::hours(hoursFromNow);
    };
    for (const bool addFirst : {true, false}) {
        UsualRange usual;
        if (!addFirst) {
            usual.advance(day(40, 10, 30));
        }
        usual.add(hour(-721), 3, 900);
        usual.add(hour(-720), 5, 700);
        usual.add(hour(-1), 6, 100);
        usual.advance(day(40, 10, 30));
        EXPECT_EQ(usual.usualKm(3), std::nullopt) << addFirst;
        EXPECT_EQ(usual.usualKm(5), 700) << addFirst;
        usual.advance(day(40, 11));
        EXPECT_EQ(usual.usualKm(5), std::nullopt) << addFirst;
        EXPECT_EQ(usual.usualKm(6), 100) << addFirst;
    }
}

TEST(UsualRange, MedianOfTheHoursTheSectorHeardAnythingInTheLast30Days) {
    UsualRange usual;
    const auto hour = [](int d, int h) {
        return std::chrono::floor<std::chrono::hours>(day(d, h));
    };
    // 40 days back an hour of 9000 km, beyond the span; then an hour a day at 100..., and a
    // farther position within one of those hours.
    usual.add(hour(0, 0), 3, 9000);
    for (int d = 10; d < 40; ++d) {
        usual.add(hour(d, 5), 3, 100 + d);
    }
    usual.add(hour(39, 5), 3, 500);
    usual.advance(day(40, 1));
    // 110..138 and 500: 30 hours, the middle two 124 and 125.
    EXPECT_EQ(usual.usualKm(3), 125);
    EXPECT_EQ(usual.usualKm(4), std::nullopt);
    // The current hour does not count until it is over.
    usual.add(hour(40, 1), 3, 5000);
    usual.add(hour(40, 1), 3, 5000);
    usual.advance(day(40, 1, 30));
    EXPECT_EQ(usual.usualKm(3), 125);
    // An hour later the day-10 hour has left the span and the 5000 km hour counts.
    usual.advance(day(40, 6));
    EXPECT_EQ(usual.usualKm(3), 126);
}

TEST(OpeningText, LinesAndCompassPoints) {
    OpeningEvent e;
    e.sector = 40;
    e.km = 1234;
    e.usualKm = 600;
    e.ratio = 1234.0 / 600;
    e.ships = 3;
    EXPECT_EQ(openingText(e), "NE 40-50 deg: 1234 km, usual 600 km, 2.1x, 3 ships");
    e.started = false;
    e.sector = 350;
    e.ships = 1;
    EXPECT_EQ(openingText(e), "N 350-360 deg: peak 1234 km, usual 600 km, 2.1x, 1 ship");
    const std::pair<int, const char*> points[] = {{0, "N"},    {20, "NE"}, {60, "NE"},  {70, "E"},
                                                  {130, "SE"}, {180, "S"}, {220, "SW"}, {270, "W"},
                                                  {310, "NW"}, {340, "N"}};
    for (const auto& [sector, point] : points) {
        EXPECT_EQ(compassPoint(sector), point) << sector;
    }
}

}  // namespace
}  // namespace brenlow
