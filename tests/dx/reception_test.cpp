/*
 * Checks three conversions against fixed tables: an MMSI to zero-padded text, a distance in
 * kilometres to a 16-bit whole number, and whole kilometres to whole nautical miles. The first
 * writes into a string the caller passes in; the other two return their result.
 */
#include "dx/reception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brenlow {
namespace {

TEST(MmsiText, PaddedToNineDigits) {
    struct Case {
        int32_t mmsi;
        const char* text;
    } cases[] = {
        {2300, "000002300"},      {0, "000000000"},           {123456789, "123456789"},
        {999999999, "999999999"}, {1073741823, "1073741823"},  // above nine digits: all ten kept
    };
    // One non-empty string serves all the cases, so a formatter that appended to it or left old
    // characters behind would fail on the first case.
    std::string text = "reused";
    for (const auto& c : cases) {
        formatMmsiText(c.mmsi, text);
        EXPECT_EQ(text, c.text) << c.mmsi;
    }
}

TEST(DistanceKm, NearestWholeHalvesToEven) {
    struct Case {
        float km;
        int16_t expected;
    } cases[] = {
        {0.0f, 0},
        {0.2014f, 0},
        {0.5f, 0},  // half: to the even neighbour
        {1.5f, 2},
        {2.5f, 2},
        {906.4999f, 906},
        {906.5f, 906},
        {907.5f, 908},
        {11000.5f, 11000},  // still accepted as 11000
        {11000.51f, 11001},
        {20004.16f, 20004},
        {32767.0f, 32767},
        // beyond 16 bits: saturates instead of wrapping into something believable
        {32767.6f, 32767},
        {1e9f, 32767},
        {std::numeric_limits<float>::infinity(), 32767},
        {std::numeric_limits<float>::quiet_NaN(), 32767},
        {-1e9f, -32768},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundDistanceKm(c.km), c.expected) << c.km;
    }
}

TEST(NauticalMiles, FractionDropped) {
    struct Case {
        int32_t km;
        int32_t nm;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {120, 64}, {500, 269}, {905, 488}, {1000, 539}};
    // The result is cut, not rounded: 500 km is 269.98 nautical miles and must give 269.
    for (const auto& c : cases) {
        EXPECT_EQ(nauticalMiles(c.km), c.nm) << c.km;
    }
}

}  // namespace
}  // namespace brenlow
