/*
 * Checks that cached bearings and their range sectors equal the ones worked out directly, and that
 * rounding a bearing to tenths stays below 360.
 */
#include "geo/bearing_cache.h"

#include <gtest/gtest.h>

#include "geo/azimuthal.h"
#include "geo/distance.h"

namespace brenlow {
namespace {

TEST(BearingCacheTest, SameBearingAndSectorAsMeasuredBetweenLocators) {
    BearingCache cache;
    const char* ships[] = {"JN63GM", "IN80DK", "JM19HN", "KM72AA", "JN63GM",
                           "AA00AA", "RR99XX", "JO01",   "IO91WM"};
    // The first station returns after another one, so a bearing remembered by ship alone would be
    // wrong here. The second round repeats each question with the station unchanged.
    for (const char* station : {"JM19HN", "JN63GM", "JM19HN"}) {
        for (int round = 0; round < 2; ++round) {
            for (const char* ship : ships) {
                const double degrees = LocatorBearingDeg(station, ship);
                const LocatorBearing b = cache.bearing(station, ship);
                EXPECT_EQ(b.degrees, degrees) << station << " to " << ship;
                EXPECT_EQ(b.sector, rangeSector(degrees)) << station << " to " << ship;
            }
        }
    }
}

TEST(BearingTenthsTest, OneDecimalAndNorthIsZero) {
    const struct {
        double degrees;
        double tenths;
    } cases[] = {
        {0, 0}, {79.44, 79.4}, {79.46, 79.5}, {359.94, 359.9}, {359.95, 0}, {359.99, 0}, {360, 0},
    };
    // Wrapping has to follow rounding: 359.95 rounds up to 360.0 and must read 0, while 359.94
    // stays 359.9.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(bearingTenths(c.degrees), c.tenths) << c.degrees;
    }
}

}  // namespace
}  // namespace brenlow
