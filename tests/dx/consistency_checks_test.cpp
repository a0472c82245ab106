/*
 * Plays timed DX receptions through the consistency checks and compares the verdict marks, the
 * trace lines and the reference time and locator kept for a ship. A reception sets the shared
 * clock, goes through the checks, which read and update the tracked ships, and comes back as a
 * mark, with spots also collected in a list. Lapses count the minute boundaries crossed since the
 * reference, not elapsed seconds. Registering a ship sets its reference 15 minutes back, so a
 * second reception can become a spot from the next clock minute on.
 */
#include "dx/consistency_checks.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

// TraceCapture comes first among the bases because its clock and trace must exist before the
// members that are built on them. For the same reason ships is declared before checks.
struct ConsistencyChecksTest : TraceCapture, ::testing::Test {
    TrackedShips ships{clock, trace};
    ConsistencyChecks checks{ships, trace, clock};
    std::vector<std::string> spots;  // "MMSI LOCATOR" of every spot found due

    // One DX reception at the given time; returns the mark of its verdict ("" for a spot).
    std::string receive(int32_t mmsi, const char* locator, LocalTime at) {
        // The clock must be set before the checks run, since they take the time of the reception
        // from it. Times may also go backwards from one call to the next.
        clock.set(at);
        Reception r;
        r.mmsi = mmsi;
        r.shipLocator = locator;
        const DxVerdict verdict = checks.dxReception(r);
        if (verdict == DxVerdict::kSpot) {
            spots.push_back(std::to_string(r.mmsi) + " " + r.shipLocator);
        }
        return std::string(dxMark(verdict));
    }
};

LocalTime at(int hour, int minute, int second) {
    return makeLocalTime(2024, 12, 14, hour, minute, second);
}

// One ship through its whole life. Locators one latitude square apart lie about 111 km apart.
TEST_F(ConsistencyChecksTest, LifeOfOneShip) {
    struct Step {
        const char* what;
        LocalTime time;
        const char* locator;
        const char* mark;  // "" when a spot goes out
    } steps[] = {
        {"first DX reception registers", at(12, 0, 50), "JN55CM", " (*)"},
        {"same clock minute: lapse 15", at(12, 0, 59), "JN55CM", " (T<15)"},
        {"lapse 16, moved 111 km", at(12, 1, 5), "JN56CM", " (D>100)"},
        {"lapse 35, 111 km allowed below 60", at(12, 20, 0), "JN56CM", ""},
        {"15 boundaries after the spot", at(12, 35, 30), "JN56CM", " (T<15)"},
        {"lapse 16, moved 222 km", at(12, 36, 0), "JN58CM", " (D>100)"},
        {"lapse 30, still 222 km", at(12, 50, 0), "JN58CM", " (D>200)"},
        {"lapse 31, 111 km from the spot", at(12, 51, 0), "JN57CM", ""},
        {"60 boundaries after the spot re-arms", at(13, 51, 0), "JN57CN", " (T>60)"},
        {"re-armed: same minute is lapse 15", at(13, 51, 30), "JN57CN", " (T<15)"},
        {"re-armed: next minute is lapse 16", at(13, 52, 10), "JN57CO", ""},
        {"clock set back: negative lapse", at(13, 0, 0), "JN57CO", " (T<15)"},
    };
    // The steps share one ship and depend on their order, as a spot moves the reference and a
    // refusal for time or distance leaves it. For example, the spot at 12:20:00 makes 12:35:30
    // lapse 15, still too early, and 12:36:00 lapse 16, where the distance is judged: 222 km is
    // over the 100 allowed below lapse 30.
    for (const auto& s : steps) {
        EXPECT_EQ(receive(227000001, s.locator, s.time), s.mark) << s.what;
    }
    EXPECT_THAT(spots, ElementsAre("227000001 JN56CM", "227000001 JN57CM", "227000001 JN57CO"));
    EXPECT_EQ(ships.size(), 1);
    // The last step, at 13:00:00, was refused, so the reference is still the spot of 13:52:10.
    EXPECT_EQ(ships.lastSpotTime[0], at(13, 52, 10));
    EXPECT_EQ(ships.lastSpotLocator[0], "JN57CO");
}

// The lines are compared in full, so their wording, the date order and the four decimals of the
// distance are fixed here. take() empties the capture, which leaves each check with the lines of
// one reception.
TEST_F(ConsistencyChecksTest, TraceOfEachOutcome) {
    receive(227000001, "JN55CM", at(12, 0, 50));
    EXPECT_THAT(take(), ElementsAre("  >>> New MMSI 227000001 to array. Ind=0, Loc=JN55CM >>>"));

    receive(227000001, "JN56CM", at(12, 1, 5));
    EXPECT_THAT(take(), ElementsAre("  >>> Time lapse=16 for MMSI=227000001 since 12/14/24 "
                                    "11:45:50. Ind=0, Loc=JN55CM, NewLoc=JN56CM >>>",
                                    "     ** Error. ship has navigated 111.1602 km in less than "
                                    "30 min **"));

    // The refusal before this one did not touch the reference: the lapse still runs from 11:45:50
    // and the distance from JN55CM, which makes it two squares and 222 km instead of one.
    receive(227000001, "JN57CM", at(12, 16, 0));
    EXPECT_THAT(take(), ElementsAre("  >>> Time lapse=31 for MMSI=227000001 since 12/14/24 "
                                    "11:45:50. Ind=0, Loc=JN55CM, NewLoc=JN57CM >>>",
                                    "     ** Error. ship has navigated 222.3201 km in less than "
                                    "60 min **"));

    receive(227000001, "JN57CM", at(12, 45, 0));
    EXPECT_THAT(take(), ElementsAre("  >>> Time lapse=60 for MMSI=227000001 since 12/14/24 "
                                    "11:45:50. Ind=0, Loc=JN55CM, NewLoc=JN57CM >>>",
                                    "     ** 60min or more since last spot. Wait for a second "
                                    "message before actually sending the spot"));
    // Re-arming at 12:45:00 stores the time less 15 minutes, as a registration does, and takes the
    // new locator without judging the 222 km moved.
    EXPECT_EQ(ships.lastSpotTime[0], at(12, 30, 0));
    EXPECT_EQ(ships.lastSpotLocator[0], "JN57CM");
}

TEST_F(ConsistencyChecksTest, MovementAllowedGrowsWithTheLapse) {
    struct Case {
        LocalTime second;
        const char* locator;
        const char* mark;
    } cases[] = {
        {at(12, 1, 5), "JN55CM", ""},            // not moved at all
        {at(12, 14, 0), "JN55DM", ""},           // lapse 29, a few km
        {at(12, 15, 0), "JN56CM", ""},           // lapse 30: 111 km is within 200
        {at(12, 44, 59), "JN57CM", " (D>200)"},  // lapse 59: 222 km is not
    };
    // A fresh MMSI for each case makes its first reception a registration, with 11:45:50 as
    // reference. With one MMSI throughout, a spot in one case would shift the lapses of the next.
    int32_t mmsi = 1000;
    for (const auto& c : cases) {
        ++mmsi;
        receive(mmsi, "JN55CM", at(12, 0, 50));
        EXPECT_EQ(receive(mmsi, c.locator, c.second), c.mark) << c.locator;
    }
}

TEST_F(ConsistencyChecksTest, NotADxClearsOnlyATrackedShip) {
    checks.notADx(227000001);  // never tracked: nothing happens
    EXPECT_TRUE(take().empty());
    EXPECT_EQ(ships.size(), 0);

    receive(227000001, "JN55CM", at(12, 0, 50));
    // Drops the registration line, so that only the removal is compared below.
    take();
    checks.notADx(227000001);
    EXPECT_THAT(take(),
                ElementsAre("  >>> MMSI 227000001 removed from array as it is no longer a DX >>>"));
    EXPECT_EQ(receive(227000001, "JN55CM", at(12, 5, 0)), " (*)");
    // Clearing empties the entry but keeps its place, and the returning ship is registered in a
    // new one, hence two entries for one ship.
    EXPECT_EQ(ships.size(), 2);
}

// A cleared entry is found again by MMSI 0, so this reception is not registered as a new ship. The
// clearing time is stored as it is, not 15 minutes back: from 12:00:50 to 12:20:00 the lapse is
// 20, past the waiting time, and a spot goes out at once.
TEST_F(ConsistencyChecksTest, MmsiZeroAfterAClearingIsJudgedAgainstTheClearedEntry) {
    receive(227000001, "JN55CM", at(12, 0, 50));
    checks.notADx(227000001);
    take();
    // The cleared entry has no locator (distance 0) and its clearing time as reference.
    EXPECT_EQ(receive(0, "JN55CM", at(12, 20, 0)), "");
    EXPECT_THAT(spots, ElementsAre("0 JN55CM"));
    EXPECT_THAT(take(), ElementsAre("  >>> Time lapse=20 for MMSI=0 since 12/14/24 12:00:50. "
                                    "Ind=0, Loc=, NewLoc=JN55CM >>>"));
}

}  // namespace
}  // namespace brenlow
