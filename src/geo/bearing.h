#pragma once

#include <string_view>

namespace brenlow {

// Initial great-circle bearing in degrees from the centre of the locator `from` to the centre
// of `to` (the centres LocatorDistanceKm measures between): 0 <= bearing < 360, north 0, east
// 90. The same centre gives 0; so does an empty `to`. A non-empty text
// shorter than six characters after completion throws std::invalid_argument.
double LocatorBearingDegrees(std::string_view from, std::string_view to);

}  // namespace brenlow
