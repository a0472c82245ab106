/*
 * Checks the conversions between positions and six-character locators: validating, encoding,
 * completing shortened text and decoding to the centre of a sub-square. Decoding completes its
 * text first, so "JO22" is read as "JO22MM". Validation is strict about case and alphabet, whereas
 * decoding applies its formulas to other characters too and throws only when the text is too
 * short.
 */
#include "geo/locator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace brenlow {
namespace {

TEST(IsValidLocatorTest, AcceptsOnlySixCharactersOfTheAlphabet) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"JM19HN", true},  {"AA00AA", true},  // lowest of each place
        {"RR99XX", true},                     // highest of each place
        {"jm19hn", false},                    // case-sensitive
        {"JM19H", false},  {"JM19HNX", false},
        {"", false},       {"SA00AA", false},  // field letter beyond R
        {"AS00AA", false}, {"JM1AHN", false},  // letter in a digit place
        {"JM:9HN", false},                     // one past "9"
        {"JM19YN", false},                     // sub-square letter beyond X
        {"JM19HY", false}, {"@M19HN", false},  // one before "A"
        {"JM19 N", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsValidLocator(c.text), c.valid) << '"' << c.text << '"';
    }
}

TEST(LocatorFromLatLonTest, Encodes) {
    struct Case {
        double latitude;
        double longitude;
        const char* locator;
    };
    // Longitude gives the first character of each pair and latitude the second. For IN80DK,
    // longitude -3.7038 + 180 = 176.2962 holds 8 fields of 20 degrees (I), 8 squares of 2 degrees
    // and 3 steps of a twelfth of a degree (D). Latitude 130.4168 gives 13 tens (N), 0 and 10
    // steps of 1/24 degree (K).
    const Case cases[] = {
        {0, 0, "JJ00AA"},
        {-90, -180, "AA00AA"},
        {89.99, 179.99, "RR99XX"},
        {40.4168, -3.7038, "IN80DK"},
        {-33.9, 18.4, "JF96EC"},
        {39.5625, 2.625, "JM19HN"},  // a sub-square centre
        // floor, not truncation towards zero
        {-0.0000001, -0.0000001, "II99XX"},
        // +180 wraps round to field A; +90 is not clamped
        {0, 180, "AJ00AA"},
        {90, 0, "JS00AA"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LocatorFromLatLon(c.latitude, c.longitude), c.locator)
            << "lat " << c.latitude << " lon " << c.longitude;
    }
}

TEST(LocatorFromLatLonTest, UnscreenedInputStaysDefined) {
    // Callers screen positions first; a value that escaped must still give six characters.
    EXPECT_EQ(LocatorFromLatLon(std::nan(""), 0).size(), 6u);
    // Converting a double that is out of range to an integer is undefined in C++, so such values
    // need handling before the conversion. Only the length is fixed here, not the characters.
    EXPECT_EQ(LocatorFromLatLon(1e300, -1e300).size(), 6u);
}

TEST(NormalizeLocatorTest, CompletesShortenedForms) {
    struct Case {
        const char* text;
        const char* completed;
    };
    // A placeholder in the last place becomes M, but one in the fifth place does so only when both
    // places hold the same placeholder. That is why "JO22 ?" keeps its blank.
    const Case cases[] = {
        {"JO22", "JO22MM"},     {"JO22??", "JO22MM"},
        {"JO22  ", "JO22MM"},   {"JO22A", "JO22AM"},
        {"JO22A?", "JO22AM"},   {"JO22A ", "JO22AM"},
        {"jo22ab", "JO22AB"},   {"jo22", "JO22MM"},
        {"JO22?A", "JO22?A"},  // placeholder not last
        {"JO22 ?", "JO22 M"},   {"", ""},
        {"JM1", "JM1"},         {"J", "J"},
        {"JM19HNX", "JM19HNX"}, {"JO22AB", "JO22AB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeLocator(c.text), c.completed) << '"' << c.text << '"';
    }
}

TEST(LocatorDecodeTest, GivesSubSquareCentre) {
    struct Case {
        const char* text;
        double latitude;
        double longitude;
    };
    // For JM19HN the latitude is 12 * 10 - 90 + 9 + 13.5 / 24 = 39.5625 and the longitude 9 * 20 -
    // 180 + 1 * 2 + 7.5 / 12 = 2.625. The extra half step moves the result from the sub-square's
    // corner to its centre.
    const Case cases[] = {
        {"JM19HN", 39.5625, 2.625},
        {"JJ00AA", 1.0 / 48, 1.0 / 24},
        {"JO22", 52 + 12.5 / 24, 4 + 12.5 / 12},
        {"JO22??", 52 + 12.5 / 24, 4 + 12.5 / 12},
        {"JO22  ", 52 + 12.5 / 24, 4 + 12.5 / 12},
        {"JO22A?", 52 + 12.5 / 24, 4 + 0.5 / 12},
        {"jm19hn", 39.5625, 2.625},
        {"JM19HNX", 39.5625, 2.625},  // characters beyond the sixth are ignored
        {"AA00AA", -90 + 0.5 / 24, -180 + 0.5 / 12},
        {"RR99XX", 90 - 0.5 / 24, 180 - 0.5 / 12},
        {"", 0.0, 0.0},
        // not checked: other characters decode by the same formulas
        {"ZZ99ZZ", 25 * 10 - 90 + 9 + 25.5 / 24, 25 * 20 - 180 + 18 + 25.5 / 12},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(LocatorLatitude(c.text), c.latitude) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(LocatorLongitude(c.text), c.longitude) << '"' << c.text << '"';
    }
}

TEST(LocatorDecodeTest, BytesAboveAsciiCountAsUnsignedCodes) {
    const std::string text = "JM19H\xE9";
    // 64.5 is the code of "A" less the half step to the centre. Where char is signed, this byte
    // would otherwise count as -23 and pull the latitude down to about 35.35.
    EXPECT_DOUBLE_EQ(LocatorLatitude(text), 39 + (0xE9 - 64.5) / 24);
}

TEST(LocatorDecodeTest, TooShortAfterCompletionThrows) {
    // Completion does not lengthen text this short, so the sub-square places are still absent.
    // Empty text is the exception and decodes to 0, 0.
    for (const char* text : {"J", "JM", "JM1"}) {
        EXPECT_THROW(LocatorLatitude(text), std::invalid_argument) << text;
        EXPECT_THROW(LocatorLongitude(text), std::invalid_argument) << text;
    }
}

}  // namespace
}  // namespace brenlow
