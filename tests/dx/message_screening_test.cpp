/*
 * Checks the two screening functions that decide whether a position report is used at all: one by
 * its message code, the other by its content. The second returns the text of the first rule
 * broken, or an empty text when the report passes. Its rules run in a fixed order: precision,
 * range, repeaters, virtual aid.
 */
#include "dx/message_screening.h"

#include <gtest/gtest.h>

#include <cmath>

namespace brenlow {
namespace {

TEST(Screening, PositionCodes) {
    // The range reaches past both ends of the accepted codes, so a code let in by mistake fails as
    // surely as one left out.
    for (int code = 0; code <= 30; ++code) {
        const bool position = code == 1 || code == 2 || code == 3 || code == 4 || code == 18 ||
                              code == 19 || code == 21;
        EXPECT_EQ(isScreenedPositionCode(static_cast<int16_t>(code)), position) << code;
    }
}

// Rows that break two rules fix the order: latitude 95 is out of range but whole, so precision is
// named. One whole coordinate is enough to refuse. Exactly 90 or 180 never gets as far as the
// range rule, being whole. Not a number is not whole and compares false with any bound, so the
// range rule must ask whether a value lies inside, not outside.
TEST(Screening, RulesInOrder) {
    struct Case {
        const char* name;
        int16_t code;
        int16_t rep;
        double lat;
        double lon;
        // Allows a single relay only; two or more are refused even when this is true.
        bool repeaters;
        // Read for code 21 alone, where both "1" and "1 - VIRTUAL" mean a virtual aid.
        const char* virtualFlag;
        const char* reason;  // "" when the report passes
    } cases[] = {
        {"plain report", 1, 0, 45.5, 10.25, false, "", ""},
        // whole degrees
        {"whole latitude", 1, 0, 45, 10.25, false, "", " ** Too little precision **"},
        {"whole longitude", 1, 0, 45.5, -3, false, "", " ** Too little precision **"},
        {"no position 91/181", 1, 0, 91, 181, false, "", " ** Too little precision **"},
        {"zero latitude", 18, 0, 0, 10.25, false, "", " ** Too little precision **"},
        // range, bounds included
        {"latitude above 90", 1, 0, 90.5, 10.25, false, "", " ** Wrong Lat/Lon **"},
        {"latitude below -90", 1, 0, -90.5, 10.25, false, "", " ** Wrong Lat/Lon **"},
        {"longitude above 180", 1, 0, 45.5, 180.5, false, "", " ** Wrong Lat/Lon **"},
        {"longitude below -180", 1, 0, 45.5, -180.5, false, "", " ** Wrong Lat/Lon **"},
        {"latitude -89.99", 1, 0, -89.99, 10.25, false, "", ""},
        {"not a number", 1, 0, std::nan(""), 10.25, false, "", " ** Wrong Lat/Lon **"},
        // precision comes before range, range before repeaters
        {"whole and out of range", 1, 3, 95, 10.25, false, "", " ** Too little precision **"},
        {"out of range and relayed", 1, 3, 95.5, 10.25, true, "", " ** Wrong Lat/Lon **"},
        // repeaters
        {"relayed twice", 1, 2, 45.5, 10.25, true, "", " ** Received via more than 1 repeater **"},
        {"relayed thrice", 1, 3, 45.5, 10.25, true, "", " ** Received via more than 1 repeater **"},
        {"relayed once, not allowed", 1, 1, 45.5, 10.25, false, "",
         " ** Received via 1 repeater **"},
        {"relayed once, allowed", 1, 1, 45.5, 10.25, true, "", ""},
        // aids to navigation
        {"virtual aid", 21, 0, 45.5, 10.25, false, "1", " ** Virtual AtoN **"},
        {"virtual aid, long flag", 21, 0, 45.5, 10.25, false, "1 - VIRTUAL", " ** Virtual AtoN **"},
        {"real aid", 21, 0, 45.5, 10.25, false, "0", ""},
        {"aid without flag", 21, 0, 45.5, 10.25, false, "", ""},
        {"flag ignored for other codes", 4, 0, 45.5, 10.25, false, "1", ""},
        {"relayed virtual aid", 21, 1, 45.5, 10.25, false, "1", " ** Received via 1 repeater **"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(screeningRejection(c.code, c.rep, c.lat, c.lon, c.repeaters, c.virtualFlag),
                  c.reason)
            << c.name;
    }
}

}  // namespace
}  // namespace brenlow
