#pragma once

#include <cstdint>
#include <string_view>

namespace brenlow {

// Message codes that carry a position the evaluation screens and measures: position reports,
// base-station reports and aids to navigation.
bool isScreenedPositionCode(int16_t messageCode);

// The reason a position report is refused (the text that ends its trace line), or an empty
// view when it passes. The rules are tried in their fixed order; the first that fires wins.
// `virtualFlag` is the decoder's VIRTUAL text; it is looked at for message code 21 only.
std::string_view screeningRejection(int16_t messageCode, int16_t repeatIndicator, double latitude,
                                    double longitude, bool repeatersAllowed,
                                    std::string_view virtualFlag);

// Distances beyond this (in whole km) are not believed.
inline constexpr int16_t kMaxBelievableKm = 11000;

}  // namespace brenlow
