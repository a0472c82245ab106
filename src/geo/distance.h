#pragma once

#include <string_view>

namespace brenlow {

// The sphere every distance is measured on: 111.16 km to the degree of great circle.
inline constexpr double kKmPerDegree = 111.16;

// Great-circle distance in kilometres between the centres of two locators' sub-squares, on a
// sphere with 111.16 km to the degree. An empty `second` gives 0, an empty `first` measures
// from latitude 0, longitude 0; a non-empty text shorter than six characters after completion
// throws std::invalid_argument.
float LocatorDistanceKm(std::string_view first, std::string_view second);

// Initial great-circle bearing in degrees (north 0, east 90, 0 <= bearing < 360) from the
// centre of `from` towards the centre of `to`, the same centres the distance measures. Where
// there is no direction (an empty `to`, or both centres the same) it is 0; an empty `from` and
// undecodable texts behave as in the distance.
double LocatorBearingDeg(std::string_view from, std::string_view to);

}  // namespace brenlow
