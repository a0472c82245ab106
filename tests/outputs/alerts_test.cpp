/*
 * Checks how the alert distance is read, how an alert becomes an argument list, and when AlertRule
 * raises one. The rule tests feed receptions or openings into a rule whose callback stores the
 * alerts in a vector, and then compare what arrived. Time comes from a manual clock stamped on
 * each event, so the hourly limits and the change of day can be stepped through exactly. A rule
 * remembers its earlier alerts and the day's best, so the order of calls within a test matters.
 */
#include "outputs/alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geo/distance.h"
#include "settings/settings_table.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;

TEST(AlertsTest, AlertKmSetting) {
    struct Case {
        const char* text;
        std::optional<int32_t> expected;
    };
    // Whole numbers from 0 to 20040 are accepted, both ends included, with blanks around them
    // ignored. Anything else is refused as a whole: 300km does not pass as 300.
    const std::vector<Case> cases = {
        {"0", 0},
        {" 300 ", 300},
        {"20040", 20040},
        // not a distance
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"20041", std::nullopt},
        {"300km", std::nullopt},
        {"3.5", std::nullopt},
        {"abc", std::nullopt},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(parseAlertKm(c.text, error), c.expected) << c.text;
        // The error text is filled exactly when no value comes back, so a caller can rely on
        // either sign.
        EXPECT_EQ(error.empty(), c.expected.has_value()) << c.text << ": " << error;
    }
}

TEST(AlertsTest, ArgumentsInTheirOrder) {
    AlertFacts f;
    f.mmsi = "244123456";
    f.name = "EENDRACHT";
    f.locator = "JO22";
    f.km = 412;
    f.bearingDegrees = 7;
    // The 999 milliseconds must be dropped, not rounded up to 09:05:04.
    f.time = makeLocalTime(2026, 7, 4, 9, 5, 3, 999);
    EXPECT_EQ(alertArguments(f), (std::vector<std::string>{"244123456", "EENDRACHT", "JO22", "412",
                                                           "7", "2026-07-04 09:05:03"}));
}

// A rule on a clock the test moves, recording what it raises.
double bearingOf(const DxDecision& d) {
    return LocatorBearingDeg(d.stationLocator, d.reception.shipLocator);
}

// Each test gets a fresh fixture, so no limit or best of the day leaks from one test to another.
// Within a test, the rule keeps its state across the calls of receive.
class AlertRuleTest : public testing::Test {
  protected:
    ManualClock clock{makeLocalTime(2026, 7, 4, 10, 0, 0)};
    std::vector<AlertFacts> raised;
    // Alerts start at 300 km. The third argument is left out, which leaves alerts for openings
    // off.
    AlertRule rule{300, [this](const AlertFacts& f) { raised.push_back(f); }};
    SpotOutcome sentSpot{true, 1, true, true, "AIS|...", ""};

    enum Kind { kSpotted, kDxNotSpotted, kRecord, kNearby, kRefused, kSpotNotCounted };
    // One reception of `mmsi` at `km`, told as Form1 tells it.
    void receive(Kind kind, int32_t mmsi, int16_t km) {
        DxDecision d;
        d.decoded = true;
        d.stationLocator = "JO22OB";
        d.reception.mmsi = mmsi;
        formatMmsiText(mmsi, d.reception.mmsiText);
        d.reception.shipLocator = "IO91WM";
        // The trailing blank is deliberate: the alert has to carry the name trimmed.
        d.reception.shipName = "SHIP ";
        d.reception.distanceKm = km;
        // Declared outside the switch so that the pointer to it stays valid until the rule has
        // seen the event.
        SpotOutcome notCounted;
        const SpotOutcome* spot = nullptr;
        switch (kind) {
            case kSpotted:
                d.outcome = DxOutcome::kDx;
                spot = &sentSpot;
                break;
            case kDxNotSpotted:
                d.outcome = DxOutcome::kDx;
                d.verdict = DxVerdict::kTooSoon;
                break;
            case kRecord:
                d.outcome = DxOutcome::kDx;
                d.verdict = DxVerdict::kTooSoon;
                // The only difference from kDxNotSpotted. At 900 km this kind raises an alert and
                // the other does not, so the record flag alone decides.
                d.records.bestConfirmed = true;
                break;
            case kNearby:
                d.outcome = DxOutcome::kNearby;
                break;
            case kRefused:
                d.outcome = DxOutcome::kRefused;
                break;
            case kSpotNotCounted:
                d.outcome = DxOutcome::kDx;
                spot = &notCounted;
                break;
        }
        ReceptionEvent event(clock.now(), d, spot, "", d.reception.shipName);
        event.measured = true;
        event.bearing = bearingOf(d);
        rule.reception(event);
    }
};

TEST_F(AlertRuleTest, WhatRaisesAnAlert) {
    struct Case {
        const char* name;
        Kind kind;
        int16_t km;
        bool alert;
    };
    // Each row on a fresh day, so that no best of the day is carried over.
    const std::vector<Case> cases = {
        {"spotted, lowest-", kSpotted, 299, false},
        {"spotted, lowest", kSpotted, 300, true},
        {"spotted, far", kSpotted, 1800, true},
        {"spot not counted", kSpotNotCounted, 900, false},
        {"DX not confirmed", kDxNotSpotted, 900, false},
        {"run's record is the day's best", kRecord, 900, true},
        {"day's best below the distance", kRecord, 299, false},
        {"nearby, day's best", kNearby, 400, true},
        {"refused", kRefused, 900, false},
    };
    int day = 1;
    for (const Case& c : cases) {
        // Moves to the next day and raises the counter before receive uses it: the first row runs
        // on 1 August with MMSI 244000002. A new day and a new ship for each row keep the hourly
        // limits out of the result.
        clock.set(makeLocalTime(2026, 8, day++, 12, 0, 0));
        raised.clear();
        receive(c.kind, 244000000 + day, c.km);
        EXPECT_EQ(raised.size(), c.alert ? 1u : 0u) << c.name;
    }
}

TEST_F(AlertRuleTest, FactsOfTheAlert) {
    receive(kSpotted, 2442, 412);
    ASSERT_EQ(raised.size(), 1u);
    const AlertFacts& f = raised[0];
    EXPECT_EQ(f.cause, AlertFacts::Cause::kSpotted);
    EXPECT_EQ(f.mmsi, "000002442");
    EXPECT_EQ(f.name, "SHIP");
    EXPECT_EQ(f.locator, "IO91WM");
    EXPECT_EQ(f.km, 412);
    // London lies west of the station in the Netherlands.
    EXPECT_GT(f.bearingDegrees, 250);
    // Due west is 270, so the window also catches a bearing taken from ship to station, which
    // would be near 90.
    EXPECT_LT(f.bearingDegrees, 290);
    EXPECT_EQ(f.time, clock.now());
}

TEST_F(AlertRuleTest, BestOfTheDayMustBeBeatenAndResetsAtMidnight) {
    receive(kNearby, 1, 500);  // the day's best: alert
    receive(kNearby, 2, 500);  // equal, not beaten
    receive(kNearby, 3, 499);
    receive(kNearby, 4, 501);  // beaten
    EXPECT_EQ(raised.size(), 2u);
    // A best below the alert distance still raises the bar.
    clock.set(makeLocalTime(2026, 7, 5, 0, 0, 1));
    receive(kNearby, 5, 200);
    // Beats the 200 km of the call before, which raised nothing but became the day's best. The 340
    // km that follows passes the alert distance but not this new best, so the day adds one alert.
    receive(kNearby, 6, 350);
    receive(kNearby, 7, 340);
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised.back().mmsi, "000000006");
    EXPECT_EQ(raised.back().cause, AlertFacts::Cause::kBestOfDay);
}

TEST_F(AlertRuleTest, OnePerShipPerHour) {
    receive(kSpotted, 7, 400);
    clock.advance(59min + 59s);
    receive(kSpotted, 7, 400);  // within the hour: held back
    receive(kSpotted, 8, 400);  // another ship
    clock.advance(1s);
    // Exactly 11:00:00, one hour after the alert at 10:00. The reception held back at 10:59:59
    // must not restart the hour, or this one would be held back too.
    receive(kSpotted, 7, 400);  // the hour since its last alert is over
    ASSERT_EQ(raised.size(), 3u);
    EXPECT_EQ(raised[1].mmsi, "000000008");
    EXPECT_EQ(rule.suppressed(), 1u);
}

TEST_F(AlertRuleTest, TenPerSlidingHourInAll) {
    // Alerts go out at 10:00, 10:05 and so on to 10:45, and the clock ends at 10:50. Each comes
    // from another ship, so only the overall limit is at work.
    for (int i = 0; i < 10; ++i) {
        receive(kSpotted, 100 + i, 400);
        clock.advance(5min);
    }
    // 10:50: ten in the last hour.
    receive(kSpotted, 200, 400);
    EXPECT_EQ(raised.size(), 10u);
    // 11:00: the first has left the hour, one more may go.
    clock.set(makeLocalTime(2026, 7, 4, 11, 0, 0));
    receive(kSpotted, 201, 400);
    // Held back: the nine alerts from 10:05 to 10:45 and the one just raised make ten again.
    receive(kSpotted, 202, 400);
    EXPECT_EQ(raised.size(), 11u);
    EXPECT_EQ(raised.back().mmsi, "000000201");
}

TEST_F(AlertRuleTest, OffAtZero) {
    AlertRule off{0, [this](const AlertFacts& f) { raised.push_back(f); }};
    DxDecision d;
    d.outcome = DxOutcome::kNearby;
    d.reception.distanceKm = 900;
    ReceptionEvent event(clock.now(), d, nullptr, "");
    // Marked as measured at 900 km, so that the zero distance is what keeps the rule silent.
    event.measured = true;
    off.reception(event);
    EXPECT_TRUE(raised.empty());
}

TEST_F(AlertRuleTest, OpeningStartsWhenAskedForOnePerSectorAnHour) {
    std::vector<AlertFacts> openings;
    // A distance of 0 turns off the alerts for receptions but not those for openings, which depend
    // on the last argument alone. The rule below has it the other way round.
    AlertRule both{0, [&openings](const AlertFacts& f) { openings.push_back(f); }, true};
    AlertRule dxOnly{300, [&openings](const AlertFacts& f) { openings.push_back(f); }};
    OpeningEvent e;
    // The sector is given by its first bearing in degrees, so 40 means 40 to 50.
    e.sector = 40;
    e.km = 1200;
    e.usualKm = 500;
    e.ratio = 2.4;
    e.ships = 2;
    e.time = clock.now();
    dxOnly.opening(e);
    EXPECT_TRUE(openings.empty());
    both.opening(e);
    e.started = false;  // an end raises nothing
    both.opening(e);
    e.started = true;
    both.opening(e);  // the same sector within the hour: held back
    e.sector = 220;
    both.opening(e);
    ASSERT_EQ(openings.size(), 2u);
    EXPECT_EQ(openings[0].cause, AlertFacts::Cause::kOpening);
    // An opening has no ship, so the MMSI and locator are empty but keep their places, and the
    // description goes where the name would be. The bearing is the middle of the sector, 40 + 5 =
    // 45.
    EXPECT_EQ(
        alertArguments(openings[0]),
        (std::vector<std::string>{"", "OPENING NE 40-50 deg: 1200 km, usual 500 km, 2.4x, 2 ships",
                                  "", "1200", "45", "2026-07-04 10:00:00"}));
    EXPECT_EQ(alertTitle(openings[1]), "Brenlow: band opening");
    EXPECT_EQ(openings[1].bearingDegrees, 225);
}

}  // namespace
}  // namespace brenlow
