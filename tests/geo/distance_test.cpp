#include "geo/distance.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace brenlow {
namespace {

TEST(LocatorDistanceKmTest, Distances) {
    struct Case {
        const char* first;
        const char* second;
        double km;
    };
    const Case cases[] = {
        {"JM19HN", "EM23LA", 8323.61},
        // one latitude letter apart: the guard term shows at short range (exact: 4.632)
        {"JJ00AA", "JJ00AB", 4.636},
        {"JN11AA", "JN11AB", 4.636},
        {"JM19HN", "JM19IN", 7.144},  // one longitude letter apart
        // the same centre, but different completed texts: no short cut, a residue remains
        {"JM19HN", "JM19HNX", 0.2014},
        {"JJ00AA", "AJ00AA", 20004.16},  // nearly antipodal
        // the empty first argument measures from latitude 0, longitude 0
        {"", "JM19HN", 4405.85},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(LocatorDistanceKm(c.first, c.second), c.km, 0.005)
            << c.first << " -> " << c.second;
        if (*c.first != '\0') {
            EXPECT_EQ(LocatorDistanceKm(c.first, c.second), LocatorDistanceKm(c.second, c.first))
                << c.first << " <-> " << c.second;
        }
    }
}

TEST(LocatorDistanceKmTest, ZeroWithoutMeasuring) {
    struct Case {
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"JM19HN", ""},                              // empty second, whatever the first
        {"JM1", ""},                                 // even one that could not be decoded
        {"JM19HN", "JM19HN"}, {"JM19HN", "jm19hn"},  // completion upper-cases both
        {"JM19", "JM19MM"},   {"JO22??", "jo22"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocatorDistanceKm(c.first, c.second), 0.0f) << c.first << " -> " << c.second;
    }
}

TEST(LocatorDistanceKmTest, UndecodableTextThrows) {
    EXPECT_THROW(LocatorDistanceKm("JM19HN", "JM1"), std::invalid_argument);
    EXPECT_THROW(LocatorDistanceKm("JM1", "JM19HN"), std::invalid_argument);
    EXPECT_THROW(LocatorDistanceKm("J", "JM"), std::invalid_argument);
}

TEST(LocatorDistanceKmTest, ExactValuesOfTheFormula) {
    // Pins the evaluation: single-precision result of the double computation with pi as
    // 3.141592654, so a changed order or constant shows.
    EXPECT_EQ(LocatorDistanceKm("JM19HN", "EM23LA"), 8323.611328125f);
}

}  // namespace
}  // namespace brenlow
