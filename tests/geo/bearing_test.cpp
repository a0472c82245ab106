#include "geo/distance.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brenlow {
namespace {

TEST(LocatorBearingDegTest, Bearings) {
    struct Case {
        const char* from;
        const char* to;
        double degrees;
    };
    const Case cases[] = {
        // along a meridian and nearly along the equator
        {"JJ00AA", "JJ00AX", 0},
        {"JJ00AX", "JJ00AA", 180},
        {"JJ00AA", "JJ00XA", 89.9997},
        {"JJ00XA", "JJ00AA", 270.0003},
        {"JM19HN", "JM19HM", 180},
        // real paths: the station to ships of the replay logs, and across the Atlantic
        {"JM19HN", "JN60AM", 79.4117},
        {"JM19HN", "IN80DK", 282.2500},
        {"JM19HN", "EM23LA", 300.5960},
        {"EM23LA", "JM19HN", 52.3202},
        {"FN31PR", "JO01AA", 52.7997},
        // just west of north, and across the date line
        {"AA00AA", "RR99XX", 359.9583},
        {"RR99XX", "AA00AA", 179.9583},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(LocatorBearingDeg(c.from, c.to), c.degrees, 0.0005) << c.from << " -> " << c.to;
    }
}

TEST(LocatorBearingDegTest, AlwaysFromZeroToBelow360) {
    // Nearly antipodal: atan2 lands on -0 or a hair below it.
    for (const char* to : {"AJ00AA", "AI99XX", "RJ00AA"}) {
        const double b = LocatorBearingDeg("JJ00AA", to);
        EXPECT_GE(b, 0) << to;
        EXPECT_LT(b, 360) << to;
    }
}

TEST(LocatorBearingDegTest, SameCentreOrNoTargetIsZero) {
    EXPECT_EQ(LocatorBearingDeg("JM19HN", "JM19HN"), 0);
    EXPECT_EQ(LocatorBearingDeg("jm19hn", "JM19HN"), 0);  // the same after completion
    EXPECT_EQ(LocatorBearingDeg("JM19", "JM19MM"), 0);
    EXPECT_EQ(LocatorBearingDeg("JM19HN", ""), 0);
    EXPECT_THROW(LocatorBearingDeg("JM1", "JN60AM"), std::invalid_argument);
}

}  // namespace
}  // namespace brenlow
