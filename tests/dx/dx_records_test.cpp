#include "dx/dx_records.h"

#include <gtest/gtest.h>

#include "support/trace_capture.h"

namespace brenlow {
namespace {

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
    Label LBestDX;
    TrackedShips ships{clock, trace};
    DxRecords records{LBestDX, ships, clock};
    std::vector<std::string> captions;  // every caption set, in order
    static constexpr double kMin = 300;

    DxRecordsTest() {
        LBestDX.setCaption("....");
        LBestDX.changed = [this] { captions.push_back(LBestDX.caption()); };
    }
};

TEST_F(DxRecordsTest, ReceptionBelowMinimumIsConfirmed) {
    records.update(reception(227000001, 120, 0, "JN45AA"), kMin);
    EXPECT_EQ(LBestDX.caption(),
              "Best confirmed DX: 64 NM (120 km) on 14/Dec/2024 12:00:50 (MMSI=227000001 in "
              "JN45AA)");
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
        records.reset();
        records.update(reception(227000001, c.km), kMin);
        EXPECT_EQ(records.bestConfirmedKm, c.recorded) << c.name;
        EXPECT_EQ(records.bestDirectKm, c.recorded) << c.name;
    }
}

TEST_F(DxRecordsTest, FirstDxReceptionOfAShipIsNotConfirmedItsSecondIs) {
    records.update(reception(227000001, 900), kMin);
    EXPECT_TRUE(captions.empty());
    EXPECT_EQ(records.bestDirectKm, 0);

    ships.registerShip(227000001, "JN55CM");
    clock.advance(std::chrono::seconds(70));
    records.update(reception(227000001, 905), kMin);
    EXPECT_EQ(captions.size(), 1u);
    EXPECT_EQ(records.bestConfirmedKm, 905);
    EXPECT_EQ(records.bestDirectKm, 905);
    EXPECT_EQ(records.bestDirectMmsi, "227000001");
    EXPECT_EQ(records.bestDirectTime, clock.now());
}

TEST_F(DxRecordsTest, RelayedReceptionSetsOnlyTheConfirmedRecord) {
    ships.registerShip(227000001, "JN55CM");
    records.update(reception(227000001, 905, 1), kMin);
    EXPECT_EQ(records.bestConfirmedKm, 905);
    EXPECT_EQ(records.bestDirectKm, 0);
    EXPECT_EQ(records.bestDirectMessage(), "No ships received except via repeater");
}

TEST_F(DxRecordsTest, TiesReplaceSmallerDoNot) {
    records.update(reception(111111111, 250, 0, "JN45AA"), kMin);
    clock.advance(std::chrono::minutes(1));
    records.update(reception(222222222, 250, 0, "JN45AB"), kMin);  // tie: replaces
    records.update(reception(333333333, 249, 0, "JN45AC"), kMin);  // smaller: nothing
    ASSERT_EQ(captions.size(), 2u);
    EXPECT_EQ(captions[1],
              "Best confirmed DX: 134 NM (250 km) on 14/Dec/2024 12:01:50 (MMSI=222222222 in "
              "JN45AB)");
    EXPECT_EQ(records.bestDirectMmsi, "222222222");
    EXPECT_EQ(records.bestDirectTime, clock.now());
}

TEST_F(DxRecordsTest, ResetClearsDistancesButNotTheTime) {
    records.update(reception(227000001, 120), kMin);
    const LocalTime when = records.bestDirectTime;
    records.reset();
    EXPECT_EQ(LBestDX.caption(), "...");
    EXPECT_EQ(records.bestConfirmedKm, 0);
    EXPECT_EQ(records.bestDirectKm, 0);
    EXPECT_EQ(records.bestDirectMmsi, "");
    EXPECT_EQ(records.bestDirectTime, when);
    EXPECT_EQ(records.bestDirectMessage(), "No ships received except via repeater");

    // Anything confirmed counts again after a reset, even a nearer ship.
    records.update(reception(227000002, 50), kMin);
    EXPECT_EQ(records.bestDirectKm, 50);
}

TEST(DxLine, TextAndMarks) {
    TextPane TBDX;
    Reception r = reception(2300, 1000, 1, "IN80DK");
    addDxLine(TBDX, r, "JM19HN", makeLocalTime(2024, 12, 14, 9, 15, 3));
    EXPECT_EQ(TBDX.text(),
              "\r\n14/Dec/2024 09:15:03 - 000002300 in IN80DK. 539 NM (1000 km) away from JM19HN"
              " (R)");
    EXPECT_EQ(TBDX.caret(), TBDX.text().size());
}

TEST(DxLine, PaneEmptiedOnlyPastTwentyThousandCharacters) {
    const Reception r = reception(227000001, 500);
    for (const std::size_t before : {20000u, 20001u}) {
        TextPane TBDX;
        TBDX.setText(std::string(before, 'x'));
        addDxLine(TBDX, r, "JM19HN", makeLocalTime(2024, 12, 14, 9, 15, 3));
        const std::string line =
            "\r\n14/Dec/2024 09:15:03 - 227000001 in JN55CM. 269 NM (500 km) away from JM19HN";
        EXPECT_EQ(TBDX.text(), before == 20000 ? std::string(before, 'x') + line : line);
    }
}

}  // namespace
}  // namespace brenlow
