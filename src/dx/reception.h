#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow {

// One received report as the evaluation works it out, from the decoder's values to the
// measured distance. The evaluation reuses one instance, so its texts keep their capacity.
struct Reception {
    int32_t mmsi = 0;
    std::string mmsiText;  // nine digits, zero-padded
    int16_t messageCode = 0;
    int16_t repeatIndicator = 0;
    double latitude = 0;
    double longitude = 0;
    std::string shipLocator;
    int16_t distanceKm = 0;
    std::string shipName;
    std::string_view repeaterMark;  // " (R)" or empty
    std::string channel;            // the sentence's channel letter
};

// The MMSI zero-padded to nine digits; one above 999999999 keeps its ten.
void formatMmsiText(int32_t mmsi, std::string& out);

// Kilometres to the nearest whole number, halves to the even neighbour, as a 16-bit value.
// Anything beyond the 16-bit range (or not a number) saturates, so it still reads as far
// too long and never wraps.
int16_t roundDistanceKm(float km);

// Whole nautical miles: the fraction of km / 1.852 is dropped.
int32_t nauticalMiles(int32_t km);

}  // namespace brenlow
