/*
 * Computes the starting direction of the great circle between two locators: both are decoded to
 * their centres, the target's east and north parts are formed as seen from the start, and atan2
 * turns them into a compass angle.
 */
#include "geo/bearing.h"

#include <cmath>
#include <numbers>

#include "geo/locator.h"

namespace brenlow {

double LocatorBearingDegrees(std::string_view from, std::string_view to) {
    // Tested before any decoding, so a malformed `from` does not throw when `to` is empty.
    if (to.empty()) {
        return 0;
    }
    const double fromLatitude = LocatorLatitude(from);
    const double fromLongitude = LocatorLongitude(from);
    const double toLatitude = LocatorLatitude(to);
    const double toLongitude = LocatorLongitude(to);
    if (fromLatitude == toLatitude && fromLongitude == toLongitude) {
        return 0;
    }
    constexpr double kRadiansPerDegree = std::numbers::pi / 180;
    const double lat1 = fromLatitude * kRadiansPerDegree;
    const double lat2 = toLatitude * kRadiansPerDegree;
    // Crossing the 180 meridian needs no wrap: sine and cosine are the same for 358 degrees as for
    // -2.
    const double dLon = (toLongitude - fromLongitude) * kRadiansPerDegree;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x =
        std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    const double degrees = std::atan2(y, x) / kRadiansPerDegree;
    // atan2 gives -180..180; a hair below 0 would round up to 360 itself.
    const double bearing = degrees < 0 ? degrees + 360 : degrees;
    return bearing >= 360 ? 0 : bearing;
}

}  // namespace brenlow
