#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/form1.h"
#include "support/form_with_fakes.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

struct Form1DxTest : FormWithFakes, ::testing::Test {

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
    confirmedReception(227000002, 250, 1);  // relayed: the direct record stays
    form.LBestDX.Click();
    EXPECT_THAT(dialogs.shown,
                ElementsAre("No ships received except via repeater",
                            "Best direct DX: 120 km with MMSI=227000001 at 12/14/24 09:00:00",
                            "Best direct DX: 120 km with MMSI=227000001 at 12/14/24 09:00:00"));
    EXPECT_EQ(form.LBestDX.caption(),
              "Best confirmed DX: 134 NM (250 km) on 14/Dec/2024 09:00:00 (MMSI=227000002 in "
              "JN45AA)");
}

TEST_F(Form1DxTest, ResetDxClick) {
    EXPECT_EQ(form.LBestDX.caption(), "....");
    confirmedReception(227000001, 120, 0);
    form.CBResetDx.Click();
    EXPECT_EQ(form.LBestDX.caption(), "...");
    form.LBestDX.Click();
    EXPECT_THAT(dialogs.shown, ElementsAre("No ships received except via repeater"));
}

TEST_F(Form1DxTest, ResetSpotsClick) {
    form.spotsSent = 7;
    clock.set(makeLocalTime(2024, 12, 14, 10, 30, 0));
    form.CBResetSpots.Click();
    EXPECT_EQ(form.spotsSent, 0);
    EXPECT_EQ(form.spotsSince, clock.now());
    EXPECT_EQ(form.LNumSpots.caption(), "");
}

}  // namespace
}  // namespace brenlow
