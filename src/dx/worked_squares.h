#pragma once

#include <bitset>
#include <cstddef>
#include <string_view>

#include "dx/dx_evaluation.h"

namespace brenlow {

// The four-character grid square ("JO22") of a locator, or empty when it does not begin with
// one (a field of "AA" to "RR" and two digits).
std::string_view gridSquare(std::string_view locator);
// The field ("JO") of a grid square or locator.
inline std::string_view gridField(std::string_view square) {
    return square.substr(0, 2);
}

// Whether a DX with this verdict counts in the grid squares worked. A square counts for all
// time, so one position that may be false must not make it: a first reception (*) is a lone
// position, unconfirmed (a garbled message can put a ship anywhere), and D>100 / D>200 say the
// ship moved farther than it can sail. T<15 and T>60 are ships heard before whose position
// nothing doubts; the records count them too.
bool verdictCountsForSquares(DxVerdict verdict);
// The same for a mark as the station log keeps it, without its blank ("", "(T<15)"...).
bool markCountsForSquares(std::string_view mark);

// The grid square a decision adds to the squares worked, or empty.
std::string_view workedSquare(const DxDecision& d);

// The grid squares heard at least once: 18 x 18 fields of 100 squares, a bit each.
class WorkedSquares {
  public:
    // True when `square` was not known before; from now on it is. Anything that is no square
    // is never new.
    bool add(std::string_view square);
    bool known(std::string_view square) const;
    std::size_t size() const { return known_.count(); }

  private:
    static constexpr std::size_t kSquares = 18 * 18 * 100;
    std::bitset<kSquares> known_;
};

}  // namespace brenlow
