/*
 * Feeds receptions to the distance records and checks which of the two, best confirmed and best
 * direct, each one replaces. A reception counts when its distance is at most the minimum passed
 * in, or when its ship is already among the tracked ships. Updating the records does not register
 * a ship, so the tests do that themselves where a confirmed DX is wanted. Times come from the
 * shared clock.
 */
#include "dx/dx_records.h"

#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace brenlow {
namespace {

// Fills both forms of the MMSI, since the records keep the text. A repeat indicator of 0 means
// heard directly, and 1 also sets the repeater mark.
Reception reception(int32_t mmsi, int16_t km, int16_t rep = 0, const char* locator = "JN55CM") {
    Reception r;
    r.mmsi = mmsi;
    formatMmsiText(mmsi, r.mmsiText);
    r.distanceKm = km;
    r.repeatIndicator = rep;
    r.shipLocator = locator;
    r.repeaterMark = rep == 1 ? " (R)" : "";
    return r;
}

struct DxRecordsTest : TraceCapture, ::testing::Test {
    TrackedShips ships{clock, trace};
    DxRecords records{ships, clock};
    static constexpr double kMin = 300;
};

TEST_F(DxRecordsTest, ReceptionBelowMinimumIsConfirmed) {
    const RecordsChange change = records.update(reception(227000001, 120, 0, "JN45AA"), kMin);
    EXPECT_TRUE(change.bestConfirmed);
    EXPECT_TRUE(change.bestDirect);
    EXPECT_EQ(records.bestConfirmedKm, 120);
    EXPECT_EQ(records.bestDirectMessage(),
              "Best direct DX: 120 km with MMSI=227000001 at 12/14/24 12:00:50");
}

TEST_F(DxRecordsTest, ReceptionAtMostTheMinimumIsConfirmedOnFirstHearing) {
    const struct {
        const char* name;
        int16_t km;
        double recorded;
    } cases[] = {
        {"exactly the minimum", 300, 300},
        {"one km past it: a DX, not yet confirmed", 301, 0},
    };
    for (const auto& c : cases) {
        // Without the reset the 300 km of the first case would still stand when the second expects
        // 0.
        records.reset();
        records.update(reception(227000001, c.km), kMin);
        EXPECT_EQ(records.bestConfirmedKm, c.recorded) << c.name;
        EXPECT_EQ(records.bestDirectKm, c.recorded) << c.name;
    }
}

TEST_F(DxRecordsTest, FirstDxReceptionOfAShipIsNotConfirmedItsSecondIs) {
    RecordsChange change = records.update(reception(227000001, 900), kMin);
    EXPECT_FALSE(change.bestConfirmed);
    EXPECT_FALSE(change.bestDirect);
    EXPECT_EQ(records.bestDirectKm, 0);

    // Stands in for what the consistency checks do on a first DX reception; the update above left
    // the ship unknown.
    ships.registerShip(227000001, "JN55CM");
    clock.advance(std::chrono::seconds(70));
    change = records.update(reception(227000001, 905), kMin);
    EXPECT_TRUE(change.bestConfirmed);
    EXPECT_TRUE(change.bestDirect);
    EXPECT_EQ(records.bestConfirmedKm, 905);
    EXPECT_EQ(records.bestDirectKm, 905);
    EXPECT_EQ(records.bestDirectMmsi, "227000001");
    EXPECT_EQ(records.bestDirectTime, clock.now());
}

TEST_F(DxRecordsTest, RelayedReceptionSetsOnlyTheConfirmedRecord) {
    // No time passes between registration and reception here, so being tracked is enough to
    // confirm; the 15 minute wait belongs to the spots alone.
    ships.registerShip(227000001, "JN55CM");
    const RecordsChange change = records.update(reception(227000001, 905, 1), kMin);
    EXPECT_TRUE(change.bestConfirmed);
    EXPECT_FALSE(change.bestDirect);
    EXPECT_EQ(records.bestConfirmedKm, 905);
    EXPECT_EQ(records.bestDirectKm, 0);
    EXPECT_EQ(records.bestDirectMessage(), "No ships received except via repeater");
}

TEST_F(DxRecordsTest, TiesReplaceSmallerDoNot) {
    records.update(reception(111111111, 250, 0, "JN45AA"), kMin);
    // Moves the clock so that the time check below can tell the tie's time from that of the first
    // reception.
    clock.advance(std::chrono::minutes(1));
    const RecordsChange tie = records.update(reception(222222222, 250, 0, "JN45AB"), kMin);
    const RecordsChange smaller = records.update(reception(333333333, 249, 0, "JN45AC"), kMin);
    EXPECT_TRUE(tie.bestConfirmed);
    EXPECT_TRUE(tie.bestDirect);
    EXPECT_FALSE(smaller.bestConfirmed);
    EXPECT_FALSE(smaller.bestDirect);
    EXPECT_EQ(records.bestDirectMmsi, "222222222");
    EXPECT_EQ(records.bestDirectTime, clock.now());
}

// The time outlives a reset, yet the message says that nothing was received, so an old time alone
// does not bring back a record.
TEST_F(DxRecordsTest, ResetClearsDistancesButNotTheTime) {
    records.update(reception(227000001, 120), kMin);
    const LocalTime when = records.bestDirectTime;
    records.reset();
    EXPECT_EQ(records.bestConfirmedKm, 0);
    EXPECT_EQ(records.bestDirectKm, 0);
    EXPECT_EQ(records.bestDirectMmsi, "");
    EXPECT_EQ(records.bestDirectTime, when);
    EXPECT_EQ(records.bestDirectMessage(), "No ships received except via repeater");

    // Anything confirmed counts again after a reset, even a nearer ship.
    records.update(reception(227000002, 50), kMin);
    // 50 km is less than the 120 km held before, and it stands only because the reset put the
    // record back to 0.
    EXPECT_EQ(records.bestDirectKm, 50);
}

}  // namespace
}  // namespace brenlow
