/*
 * Checks the texts made for the panes and captions, character by character: the line of a
 * reception, the best DX and the number of spots. Times are fixed local times, so the expected
 * strings can be written out in full.
 */
#include "app/decision_text.h"

#include <gtest/gtest.h>

namespace brenlow {
namespace {

Reception reception(int32_t mmsi, int16_t km, const char* locator) {
    Reception r;
    r.mmsi = mmsi;
    formatMmsiText(mmsi, r.mmsiText);
    r.distanceKm = km;
    r.shipLocator = locator;
    return r;
}

// One nautical mile is 1.852 km and the fraction is dropped: 1000 km are 539.96 and give 539, 500
// km are 269.98 and give 269.
TEST(DecisionText, PaneLine) {
    struct Case {
        const char* what;
        std::string mmsi;
        int32_t km;
        const char* line;
    } cases[] = {
        {"DX pane: MMSI padded", "000002300", 1000,
         "14/Dec/2024 09:15:03 - 000002300 in IN80DK. 539 NM (1000 km) away from JM19HN"},
        {"spots pane: MMSI as it is", "2300", 500,
         "14/Dec/2024 09:15:03 - 2300 in IN80DK. 269 NM (500 km) away from JM19HN"},
        {"nautical miles cut, not rounded", "227000001", 808,
         "14/Dec/2024 09:15:03 - 227000001 in IN80DK. 436 NM (808 km) away from JM19HN"},
    };
    for (const auto& c : cases) {
        // The text already in the string must survive, since the line is appended.
        std::string line = "kept:";
        appendPaneLine(line, makeLocalTime(2024, 12, 14, 9, 15, 3), c.mmsi, "IN80DK", c.km,
                       "JM19HN");
        EXPECT_EQ(line, std::string("kept:") + c.line) << c.what;
    }
}

TEST(DecisionText, Captions) {
    EXPECT_EQ(
        bestDxCaption(reception(227000001, 120, "JN45AA"), makeLocalTime(2024, 12, 14, 12, 0, 50)),
        "Best confirmed DX: 64 NM (120 km) on 14/Dec/2024 12:00:50 (MMSI=227000001 in "
        "JN45AA)");
    // The caption shows the padded MMSI, while the spot pane row above keeps 2300 as given.
    EXPECT_EQ(bestDxCaption(reception(2300, 250, "JN45AB"), makeLocalTime(2024, 12, 14, 12, 1)),
              "Best confirmed DX: 134 NM (250 km) on 14/Dec/2024 12:01:00 (MMSI=000002300 in "
              "JN45AB)");
    EXPECT_EQ(spotCountCaption(2, makeLocalTime(2024, 12, 14, 9, 0, 0)),
              "2 spots sent since 12/14/24 09:00:00");
}

}  // namespace
}  // namespace brenlow
