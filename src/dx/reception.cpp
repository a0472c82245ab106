/*
 * Formats an MMSI as text and turns distances into whole kilometres or nautical miles.
 */
#include "dx/reception.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace brenlow {

void formatMmsiText(int32_t mmsi, std::string& out) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, mmsi);
    const auto length = static_cast<std::size_t>(end - digits);
    // The length test keeps the unsigned subtraction from wrapping at ten digits.
    out.assign(length < 9 ? 9 - length : 0, '0');
    out.append(digits, length);
}

int16_t roundDistanceKm(float km) {
    const double rounded = std::nearbyint(static_cast<double>(km));
    // Negated so that a NaN, which fails the comparison, saturates here instead of reaching the
    // cast.
    if (!(rounded <= std::numeric_limits<int16_t>::max())) {
        return std::numeric_limits<int16_t>::max();
    }
    if (rounded < std::numeric_limits<int16_t>::min()) {
        return std::numeric_limits<int16_t>::min();
    }
    return static_cast<int16_t>(rounded);
}

int32_t nauticalMiles(int32_t km) {
    // 100 km is 53.99 miles and gives 53.
    return static_cast<int32_t>(std::trunc(km / 1.852));
}

}  // namespace brenlow
