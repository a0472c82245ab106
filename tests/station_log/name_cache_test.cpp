/*
 * Checks the cache of ship names, which answers two questions: whether the log must be told of a
 * name just heard, and what a ship was last called. Hearing a name stores it and renews the ship's
 * place among the kept ones, while finding changes nothing and gives an empty name for an unknown
 * ship.
 */
#include "station_log/name_cache.h"

#include <gtest/gtest.h>

namespace brenlow {
namespace {

const LocalTime kT = makeLocalTime(2024, 5, 1, 10, 0, 0);

TEST(NameCacheTest, TellsTheLogOfNewChangedAndStaleNames) {
    NameCache cache(10);
    const struct {
        const char* what;
        int32_t mmsi;
        const char* name;
        std::chrono::minutes after;
        bool tell;
    } steps[] = {
        {"new ship", 1, "OCEAN", std::chrono::minutes(0), true},
        {"same name soon after", 1, "OCEAN", std::chrono::minutes(10), false},
        {"new name", 1, "OCEAN STAR", std::chrono::minutes(20), true},
        {"same name, an hour after it was told", 1, "OCEAN STAR", std::chrono::minutes(80), true},
        {"another ship", 2, "BRAVO", std::chrono::minutes(80), true},
    };
    // The steps build on one another: the name told at minute 20 is due again at minute 80.
    for (const auto& s : steps) {
        EXPECT_EQ(cache.heard(s.mmsi, s.name, kT + s.after), s.tell) << s.what;
        EXPECT_EQ(cache.find(s.mmsi), s.name) << s.what;
    }
    EXPECT_EQ(cache.find(3), "");
}

TEST(NameCacheTest, LeastRecentlyHeardShipIsDroppedPastTheCapacity) {
    NameCache cache(3);
    cache.heard(1, "ONE", kT);
    cache.heard(2, "TWO", kT);
    cache.heard(3, "THREE", kT);
    cache.heard(1, "ONE", kT);   // heard again: now the newest
    cache.find(2);               // looking does not count as hearing
    cache.heard(4, "FOUR", kT);  // drops 2
    cache.heard(5, "FIVE", kT);  // drops 3
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.find(1), "ONE");
    EXPECT_EQ(cache.find(2), "");
    EXPECT_EQ(cache.find(3), "");
    EXPECT_EQ(cache.find(4), "FOUR");
    EXPECT_EQ(cache.find(5), "FIVE");
    // A dropped ship comes back as new.
    EXPECT_TRUE(cache.heard(2, "TWO", kT));
    // Ship 2 coming back pushed out ship 1, which was last heard before 4 and 5.
    EXPECT_EQ(cache.find(1), "");
}

TEST(NameCacheTest, OverlongNameIsCut) {
    NameCache cache(2);
    const std::string longName(100, 'N');
    cache.heard(1, longName, kT);
    EXPECT_EQ(cache.find(1), longName.substr(0, NameCache::kMaxNameLength));
    // The name must be cut before it is compared with the stored one, or an overlong name would
    // count as changed at each hearing.
    EXPECT_FALSE(cache.heard(1, longName, kT));
}

}  // namespace
}  // namespace brenlow
