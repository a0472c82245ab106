#pragma once

#include <string>
#include <string_view>

namespace brenlow {

// Six-character Maidenhead grid squares ("JM19HN"): field, square and sub-square, longitude
// before latitude in each pair.

// Exactly six characters from the upper-case locator alphabet; nothing else is checked.
bool IsValidLocator(std::string_view text);

// Encodes a position (degrees, north and east positive) that the caller has already screened
// to the valid ranges. Longitude +180 wraps round to field "A"; latitude +90 is not clamped.
std::string LocatorFromLatLon(double latitude, double longitude);

// Completes a shortened locator: a missing sub-square becomes "MM", a missing latitude
// sub-square letter "M" ("?" and blanks count as missing at the end); then upper-cases it.
// Other texts come back upper-cased only.
std::string NormalizeLocator(std::string_view text);

// The centre of the locator's sub-square, in degrees, after completion. The empty text gives
// 0.0; a non-empty text still shorter than six characters throws std::invalid_argument.
double LocatorLatitude(std::string_view text);
double LocatorLongitude(std::string_view text);

}  // namespace brenlow
