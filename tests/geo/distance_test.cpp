#include "geo/distance.h"

#include <gtest/gtest.h>

#include <cmath>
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

TEST(LocatorBearingDegTest, Bearings) {
    // Expected values worked out independently from the locator centres.
    struct Case {
        const char* from;
        const char* to;
        double degrees;
    };
    const Case cases[] = {
        {"JM19HN", "JN19HN", 0},                   // due north
        {"JN19HN", "JM19HN", 180},                 // due south
        {"JJ00AA", "JJ90AA", 89.99670032423627},   // east along a parallel bends poleward
        {"JJ90AA", "JJ00AA", 270.00329967576374},  // west
        {"JM19HN", "EM23LA", 300.5959725552655},
        {"EM23LA", "JM19HN", 52.320175506812696},
        {"JO22", "FN31", 290.9109505451617},       // shortened locators are completed
        {"RL99XM", "AL09AM", 89.97946916401806},   // east across the antimeridian
        {"AL09AM", "RL99XM", 270.02053083598196},  // and back west
        {"QF56OD", "RE78IR", 118.66031858105362},  // southern hemisphere
        {"JR09AX", "AR09BX", 359.9583333305789},   // over the north pole, just west of north
        {"JR09AX", "JR19AX", 89.00000006609291},   // near the pole a parallel turns sharply
        {"JA00AA", "JA90AA", 98.99999941478256},   // and near the south pole
        {"AA00AA", "RR99XX", 359.9583333305789},   // pole to pole
        {"", "JM19HN", 3.172952741093883},         // empty `from`: latitude 0, longitude 0
        // the station of the replay logs to its ships, and across the Atlantic
        {"JM19HN", "JN60AM", 79.4117},
        {"JM19HN", "IN80DK", 282.2500},
        {"FN31PR", "JO01AA", 52.7997},
    };
    for (const Case& c : cases) {
        const double degrees = LocatorBearingDeg(c.from, c.to);
        // Four decimals where the value was worked out by hand, else seven.
        const double tolerance = c.degrees == std::round(c.degrees * 1e4) / 1e4 ? 5e-5 : 1e-7;
        EXPECT_NEAR(degrees, c.degrees, tolerance) << c.from << " -> " << c.to;
        EXPECT_GE(degrees, 0.0) << c.from << " -> " << c.to;
        EXPECT_LT(degrees, 360.0) << c.from << " -> " << c.to;
    }
}

TEST(LocatorBearingDegTest, NearlyAntipodalStaysBelow360) {
    // atan2 lands on -0 or a hair below it.
    for (const char* to : {"AJ00AA", "AI99XX", "RJ00AA"}) {
        const double b = LocatorBearingDeg("JJ00AA", to);
        EXPECT_GE(b, 0) << to;
        EXPECT_LT(b, 360) << to;
    }
}

TEST(LocatorBearingDegTest, ZeroWithoutDirection) {
    struct Case {
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"JM19HN", ""},       {"JM1", ""},            // nothing to point at
        {"JM19HN", "JM19HN"}, {"JM19HN", "jm19hn"},   // the same square
        {"JM19", "JM19MM"},   {"JM19HN", "JM19HNX"},  // the same centre, other texts
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocatorBearingDeg(c.from, c.to), 0.0) << c.from << " -> " << c.to;
    }
}

TEST(LocatorBearingDegTest, UndecodableTextThrows) {
    EXPECT_THROW(LocatorBearingDeg("JM19HN", "JM1"), std::invalid_argument);
    EXPECT_THROW(LocatorBearingDeg("JM1", "JM19HN"), std::invalid_argument);
}

}  // namespace
}  // namespace brenlow
