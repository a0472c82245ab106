/*
 * Checks that the cached sector equals the one computed afresh from the bearing between two
 * locators.
 */
#include "station_log/sector_cache.h"

#include <gtest/gtest.h>

#include "geo/distance.h"
#include "station_log/log_batch.h"

namespace brenlow {
namespace {

TEST(SectorCacheTest, SameSectorAsTheBearingBetweenLocators) {
    SectorCache cache;
    const char* ships[] = {"JN63GM", "IN80DK", "JM19HN", "KM72AA", "JN63GM",
                           "AA00AA", "RR99XX", "JO01",   "IO91WM"};
    // Going back to the first station, and running the ships twice, would show entries left over
    // from another station or wrong on a repeat.
    for (const char* station : {"JM19HN", "JN63GM", "JM19HN"}) {
        for (int round = 0; round < 2; ++round) {
            for (const char* ship : ships) {
                EXPECT_EQ(cache.sector(station, ship),
                          rangeSector(LocatorBearingDeg(station, ship)))
                    << station << " to " << ship;
            }
        }
    }
}

}  // namespace
}  // namespace brenlow
