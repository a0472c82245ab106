/*
 * Checks the number and text helpers against fixed expected results. Val reads a double from the
 * front of a text and gives 0 when no number starts there, so it has no failure result, while CLng
 * rounds a double to 32 bits and answers with an empty optional when it does not fit. Trim and
 * UCase return changed copies.
 */
#include "settings/basic_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brenlow {
namespace {

// Comparison is exact, which also works for the infinities that stand for overflow. Hexadecimal
// values are signed at the width they fit: &HFFFF is -1 in 16 bits, &H10000 needs 32 and stays
// 65536.
TEST(Val, ReadsTheNumberAtTheStart) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* text;
        double value;
    } cases[] = {
        // plain and signed
        {"4158", 4158},
        {"-12", -12},
        {"+7", 7},
        {"0", 0},
        // blanks, tabs and line feeds anywhere are skipped
        {"  4158", 4158},
        {" 4 1 5 8 ", 4158},
        {"41\t5\n8", 4158},
        {"- 3", -3},
        // stops at what cannot continue the number
        {"4158abc", 4158},
        {"2000 km", 2000},
        {"1.2.3", 1.2},
        {"12-3", 12},
        {"1e", 1},
        {"1e+", 1},
        {"3\r4", 3},
        // fractions and exponents
        {".5", 0.5},
        {"4158.5", 4158.5},
        {"1e3", 1000},
        {"1D3", 1000},
        {"25E-1", 2.5},
        // hexadecimal and octal: 16 bits when they fit, else 32
        {"&H1F90", 8080},
        {"&h10", 16},
        {"&HFFFF", -1},
        {"&H10000", 65536},
        {"&HFFFFFFFF", -1},
        {"&O17", 15},
        {"&X1", 0},
        // no number at the start
        {"", 0},
        {"abc", 0},
        {"?", 0},
        {"-", 0},
        {".", 0},
        {"e5", 0},
        // too large to hold
        {"1e999", inf},
        {"-1e999", -inf},
        {"&H100000000", inf},
        {"1e-999", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Val(c.text), c.value) << '"' << c.text << '"';
    }
    EXPECT_EQ(Val(std::string(100000, '9')), inf);
    // The explicit length of 5 keeps the NUL inside the view, and the split literal keeps \0 from
    // swallowing the 3 and 4 as octal digits.
    EXPECT_EQ(Val(std::string_view("12\0"
                                   "34",
                                   5)),
              12);
}

// Rounding comes before the range check: 2147483647.5 goes to the even 2147483648 and no longer
// fits.
TEST(CLng, RoundsHalvesToEvenWithinThirtyTwoBits) {
    const struct {
        double value;
        std::optional<int32_t> rounded;
    } cases[] = {
        {0.5, 0},
        {1.5, 2},
        {2.5, 2},
        {-0.5, 0},
        {-1.5, -2},
        {4158.4999, 4158},
        {2147483647.0, 2147483647},
        {2147483647.5, std::nullopt},  // highest+
        {-2147483648.0, -2147483647 - 1},
        {-2147483648.5, -2147483647 - 1},  // rounds to even, still fits
        {-2147483649.0, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CLng(c.value), c.rounded) << c.value;
    }
}

TEST(TextCase, TrimTakesSpacesOnlyAndUCaseTheLetters) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("   "), "");
    EXPECT_EQ(Trim("\ta\t"), "\ta\t");
    EXPECT_EQ(UCase("pa3xyz/p"), "PA3XYZ/P");
    // In Latin-1, the letter E9 has a capital at C9, while F7 is the division sign and FF has no
    // capital there.
    EXPECT_EQ(UCase("\xe9\xf7\xff"), "\xc9\xf7\xff");
}

}  // namespace
}  // namespace brenlow
