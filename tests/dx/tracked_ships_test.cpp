/*
 * Exercises a table of ships kept as parallel arrays, where one index leads to a ship's MMSI,
 * reference time and reference locator. Registering appends an entry, clearing blanks it in place
 * with MMSI 0, and lookup gives the lowest matching index or -1. Indexes therefore stay valid
 * after a clear, and a ship that comes back gets a new one.
 */
#include "dx/tracked_ships.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace brenlow {
namespace {

using std::chrono::minutes;
using ::testing::ElementsAre;

// Base classes are constructed before members, so the inherited clock and trace already exist when
// the table takes them.
struct TrackedShipsTest : TraceCapture, ::testing::Test {
    TrackedShips ships{clock, trace};
};

TEST_F(TrackedShipsTest, EmptyTableFindsNothing) {
    EXPECT_EQ(ships.FIND_MMSI(227000001), -1);
    EXPECT_EQ(ships.FIND_MMSI(0), -1);
    EXPECT_EQ(ships.size(), 0);
}

TEST_F(TrackedShipsTest, RegistrationAppendsWithReferenceFifteenMinutesBack) {
    // The odd seconds and milliseconds must survive the step back of fifteen minutes: 12:00:50.250
    // becomes 11:45:50.250.
    clock.set(makeLocalTime(2024, 12, 14, 12, 0, 50, 250));
    EXPECT_EQ(ships.registerShip(227000001, "JN55CM"), 0);
    EXPECT_EQ(ships.registerShip(2300, "IN80DK"), 1);

    EXPECT_EQ(ships.FIND_MMSI(227000001), 0);
    EXPECT_EQ(ships.FIND_MMSI(2300), 1);
    EXPECT_EQ(ships.lastSpotTime[0], makeLocalTime(2024, 12, 14, 11, 45, 50, 250));
    EXPECT_EQ(ships.lastSpotLocator[1], "IN80DK");
    EXPECT_THAT(take(), ElementsAre("  >>> New MMSI 227000001 to array. Ind=0, Loc=JN55CM >>>",
                                    "  >>> New MMSI 2300 to array. Ind=1, Loc=IN80DK >>>"));
}

TEST_F(TrackedShipsTest, SetReferenceMovesTimeAndLocator) {
    ships.registerShip(227000001, "JN55CM");
    const LocalTime spot = makeLocalTime(2024, 12, 14, 12, 30);
    ships.setReference(0, "JN55CO", spot);
    EXPECT_EQ(ships.lastSpotTime[0], spot);
    EXPECT_EQ(ships.lastSpotLocator[0], "JN55CO");
    EXPECT_EQ(ships.FIND_MMSI(227000001), 0);
}

TEST_F(TrackedShipsTest, ClearedEntryKeepsItsPlaceAndShipRegistersAnew) {
    ships.registerShip(111111111, "JN55CM");
    ships.registerShip(227000001, "JN55CM");
    // Empties the captured trace of the two registration lines, so the later check sees the
    // clearing line alone.
    take();
    // Moves the clock so that the time of clearing differs from the reference time set at
    // registration.
    clock.advance(minutes(3));
    ships.clear(1, 227000001);

    EXPECT_EQ(ships.trackedMmsi[1], 0);
    EXPECT_EQ(ships.lastSpotTime[1], clock.now());
    EXPECT_EQ(ships.lastSpotLocator[1], "");
    EXPECT_EQ(ships.FIND_MMSI(227000001), -1);
    // MMSI 0 finds the cleared entry.
    EXPECT_EQ(ships.FIND_MMSI(0), 1);
    EXPECT_THAT(take(),
                ElementsAre("  >>> MMSI 227000001 removed from array as it is no longer a DX >>>"));

    // The blank entry at index 1 is not reused: the ship goes to index 2 and the table grows to
    // three.
    EXPECT_EQ(ships.registerShip(227000001, "JN55CO"), 2);
    EXPECT_EQ(ships.FIND_MMSI(227000001), 2);
    EXPECT_EQ(ships.size(), 3);

    // An earlier cleared entry becomes the first match for MMSI 0.
    ships.clear(0, 111111111);
    EXPECT_EQ(ships.FIND_MMSI(0), 0);
}

TEST_F(TrackedShipsTest, MmsiZeroRegisteredIsFoundLikeAClearedEntry) {
    ships.registerShip(227000001, "JN55CM");
    EXPECT_EQ(ships.registerShip(0, "JN55CM"), 1);
    EXPECT_EQ(ships.FIND_MMSI(0), 1);
    // Both entries now hold 0, and the lower index wins over the ship registered as 0.
    ships.clear(0, 227000001);
    EXPECT_EQ(ships.FIND_MMSI(0), 0);
}

TEST_F(TrackedShipsTest, LookupAgreesWithAScanFromIndexZero) {
    // A long, mixed history: registrations, clearings and re-registrations.
    for (int round = 0; round < 5; ++round) {
        // Each round clears a third of the ships, which the next round registers again at the end.
        // Round 0 clears MMSI 3 at index 2, for example, and round 1 puts it back at index 40.
        for (int32_t m = 1; m <= 40; ++m) {
            if (ships.FIND_MMSI(m) == -1) {
                ships.registerShip(m, "JN55CM");
            }
            if ((m + round) % 3 == 0) {
                ships.clear(ships.FIND_MMSI(m), m);
            }
        }
    }
    // The range takes in 0, which matches cleared entries, and 41, which was never registered.
    // Ships cleared in the last round, such as 2, must give -1 as well.
    for (int32_t m = 0; m <= 41; ++m) {
        int32_t scanned = -1;
        for (int32_t i = 0; i < ships.size() && scanned == -1; ++i) {
            if (ships.trackedMmsi[static_cast<std::size_t>(i)] == m) {
                scanned = i;
            }
        }
        EXPECT_EQ(ships.FIND_MMSI(m), scanned) << m;
    }
}

TEST_F(TrackedShipsTest, NothingTracedWhileTracingIsOff) {
    trace.setEnabled(false);
    ships.registerShip(227000001, "JN55CM");
    ships.clear(0, 227000001);
    EXPECT_TRUE(fs.files.empty());
}

}  // namespace
}  // namespace brenlow
