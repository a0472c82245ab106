/*
 * Decides which receptions count towards the grid squares worked and remembers those squares as
 * one bit each. A decision must pass on outcome and verdict before its locator is cut to four
 * characters; that text can then go to the bitset, which turns it into an index and reports
 * whether it is new. Marks are matched back to a verdict, so decisions and logged marks follow one
 * rule.
 */
#include "dx/worked_squares.h"

#include <optional>

namespace brenlow {
namespace {

// markCountsForSquares searches this list, so the mark of a verdict left out here would not be
// recognised.
constexpr DxVerdict kVerdicts[] = {DxVerdict::kSpot,
                                   DxVerdict::kFirstHeard,
                                   DxVerdict::kTooSoon,
                                   DxVerdict::kMovedTooFarShort,
                                   DxVerdict::kMovedTooFarLong,
                                   DxVerdict::kSilentTooLong};

bool between(char c, char low, char high) {
    return c >= low && c <= high;
}

// Numbers the squares from 0 to 32399, letters before digits: "JO22" gives (9 * 18 + 14) * 100 +
// 22 = 17622. Longer locators are refused and must be cut with gridSquare first.
std::optional<std::size_t> squareIndex(std::string_view square) {
    if (square.size() != 4 || gridSquare(square).empty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(((square[0] - 'A') * 18 + (square[1] - 'A')) * 100 +
                                    (square[2] - '0') * 10 + (square[3] - '0'));
}

}  // namespace

std::string_view gridSquare(std::string_view locator) {
    if (locator.size() < 4 || !between(locator[0], 'A', 'R') || !between(locator[1], 'A', 'R') ||
        !between(locator[2], '0', '9') || !between(locator[3], '0', '9')) {
        return {};
    }
    return locator.substr(0, 4);
}

bool verdictCountsForSquares(DxVerdict verdict) {
    switch (verdict) {
        case DxVerdict::kSpot:
        case DxVerdict::kTooSoon:
        case DxVerdict::kSilentTooLong:
            return true;
        case DxVerdict::kFirstHeard:
        case DxVerdict::kMovedTooFarShort:
        case DxVerdict::kMovedTooFarLong:
            break;
    }
    return false;
}

bool markCountsForSquares(std::string_view mark) {
    for (const DxVerdict v : kVerdicts) {
        std::string_view m = dxMark(v);
        // remove_prefix on an empty view is undefined behaviour, hence the test.
        if (!m.empty()) {
            m.remove_prefix(1);
        }
        if (m == mark) {
            return verdictCountsForSquares(v);
        }
    }
    return false;
}

// The result views the characters of d's locator and must not outlive them.
std::string_view workedSquare(const DxDecision& d) {
    if (d.outcome != DxOutcome::kDx || !verdictCountsForSquares(d.verdict)) {
        return {};
    }
    return gridSquare(d.reception.shipLocator);
}

bool WorkedSquares::add(std::string_view square) {
    const auto i = squareIndex(square);
    if (!i || known_.test(*i)) {
        return false;
    }
    known_.set(*i);
    return true;
}

bool WorkedSquares::known(std::string_view square) const {
    const auto i = squareIndex(square);
    return i && known_.test(*i);
}

}  // namespace brenlow
