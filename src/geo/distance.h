#pragma once

#include <string_view>

namespace brenlow {

// Great-circle distance in kilometres between the centres of two locators' sub-squares, on a
// sphere with 111.16 km to the degree. An empty `second` gives 0, an empty `first` measures
// from latitude 0, longitude 0; a non-empty text shorter than six characters after completion
// throws std::invalid_argument.
float LocatorDistanceKm(std::string_view first, std::string_view second);

}  // namespace brenlow
