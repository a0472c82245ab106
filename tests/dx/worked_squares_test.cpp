#include "dx/worked_squares.h"

#include <gtest/gtest.h>

#include <string>

namespace brenlow {
namespace {

// Which DX adds its square: by the checks' verdict, and only with a locator that has one.
TEST(WorkedSquaresTest, BelievedDxOnly) {
    const struct {
        const char* what;
        DxOutcome outcome;
        DxVerdict verdict;
        const char* locator;
        const char* square;
    } cases[] = {
        {"spot", DxOutcome::kDx, DxVerdict::kSpot, "JO22AB", "JO22"},
        {"T<15", DxOutcome::kDx, DxVerdict::kTooSoon, "JO22AB", "JO22"},
        {"T>60", DxOutcome::kDx, DxVerdict::kSilentTooLong, "RR99XX", "RR99"},
        {"(*)", DxOutcome::kDx, DxVerdict::kFirstHeard, "JO22AB", ""},
        {"D>100", DxOutcome::kDx, DxVerdict::kMovedTooFarShort, "JO22AB", ""},
        {"D>200", DxOutcome::kDx, DxVerdict::kMovedTooFarLong, "JO22AB", ""},
        {"nearby", DxOutcome::kNearby, DxVerdict::kSpot, "JO22AB", ""},
        {"refused", DxOutcome::kRefused, DxVerdict::kSpot, "JO22AB", ""},
        // past the grid's last field, as latitude +90 makes it
        {"field S", DxOutcome::kDx, DxVerdict::kSpot, "JS22AB", ""},
        {"no locator", DxOutcome::kDx, DxVerdict::kSpot, "", ""},
    };
    for (const auto& c : cases) {
        DxDecision d;
        d.outcome = c.outcome;
        d.verdict = c.verdict;
        d.reception.shipLocator = c.locator;
        EXPECT_EQ(workedSquare(d), c.square) << c.what;
        // The log's marks say the same as the verdicts.
        if (c.outcome == DxOutcome::kDx) {
            std::string_view mark = dxMark(c.verdict);
            mark.remove_prefix(mark.empty() ? 0 : 1);
            EXPECT_EQ(markCountsForSquares(mark), verdictCountsForSquares(c.verdict)) << c.what;
        }
    }
    EXPECT_FALSE(markCountsForSquares("(SOMETHING)"));
}

TEST(WorkedSquaresTest, NewOnlyOnce) {
    WorkedSquares squares;
    EXPECT_TRUE(squares.add("JO22"));
    EXPECT_FALSE(squares.add("JO22"));
    EXPECT_TRUE(squares.add("AA00"));
    EXPECT_TRUE(squares.add("RR99"));
    EXPECT_TRUE(squares.add("JO23"));
    EXPECT_FALSE(squares.add("jo24"));
    EXPECT_FALSE(squares.add("JO2"));
    EXPECT_TRUE(squares.known("RR99"));
    EXPECT_FALSE(squares.known("JO24"));
    EXPECT_EQ(squares.size(), 4u);
}

// Every square has a place of its own: squares that share their digits and whose fields differ
// by a letter or by the 18 letters of a row never stand for each other.
TEST(WorkedSquaresTest, EverySquareIsItsOwn) {
    const struct {
        const char* first;
        const char* other;
    } pairs[] = {
        {"JO22", "KE22"},  // J*10+O = K*10+E: the fields' row read as 10 wide
        {"JO22", "KO22"}, {"JO22", "JP22"}, {"AR00", "BA00"}, {"AA99", "AB00"},
        {"RQ99", "RR00"}, {"JO22", "JO32"}, {"JO29", "JO30"},
    };
    for (const auto& p : pairs) {
        WorkedSquares squares;
        EXPECT_TRUE(squares.add(p.first)) << p.first;
        EXPECT_FALSE(squares.known(p.other)) << p.first << " stands for " << p.other;
        EXPECT_TRUE(squares.add(p.other)) << p.other << " after " << p.first;
    }
    // All 32,400 of them, each new once.
    WorkedSquares all;
    std::size_t added = 0;
    for (char a = 'A'; a <= 'R'; ++a) {
        for (char b = 'A'; b <= 'R'; ++b) {
            for (int n = 0; n < 100; ++n) {
                const std::string square{a, b, char('0' + n / 10), char('0' + n % 10)};
                added += all.add(square) ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(added, 18u * 18u * 100u);
    EXPECT_EQ(all.size(), added);
}

}  // namespace
}  // namespace brenlow
