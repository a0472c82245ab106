#include "geo/bearing.h"

#include <cmath>
#include <numbers>
#include <string>

#include "geo/locator.h"

namespace brenlow {

double LocatorBearingDegrees(std::string_view from, std::string_view to) {
    if (to.empty()) {
        return 0;
    }
    const std::string a = NormalizeLocator(from);
    const std::string b = NormalizeLocator(to);
    if (a == b) {
        return 0;
    }
    constexpr double kRadiansPerDegree = std::numbers::pi / 180;
    const double lat1 = LocatorLatitude(a) * kRadiansPerDegree;
    const double lat2 = LocatorLatitude(b) * kRadiansPerDegree;
    const double dLon = (LocatorLongitude(b) - LocatorLongitude(a)) * kRadiansPerDegree;
    const double y = std::sin(dLon) * std::cos(lat2);
    const double x =
        std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dLon);
    const double degrees = std::atan2(y, x) / kRadiansPerDegree;
    // atan2 gives -180..180; a tiny negative angle would round up to 360 itself.
    const double bearing = degrees < 0 ? degrees + 360 : degrees;
    return bearing >= 360 ? 0 : bearing;
}

}  // namespace brenlow
