#include "geo/distance.h"

#include <cmath>
#include <numbers>
#include <string>

#include "geo/locator.h"

namespace brenlow {
namespace {

// The program's own rounded value of pi; results are compared with logs made with it.
constexpr double kPi = 3.141592654;
// Keeps the root positive for coincident and antipodal points.
constexpr double kGuard = 1e-9;

double radians(double degrees) {
    return degrees * kPi / 180;
}

}  // namespace

float LocatorDistanceKm(std::string_view first, std::string_view second) {
    if (second.empty()) {
        return 0;
    }
    const std::string a = NormalizeLocator(first);
    const std::string b = NormalizeLocator(second);
    if (a == b) {
        return 0;
    }
    const double lon2 = radians(LocatorLongitude(b));
    const double lat2 = radians(LocatorLatitude(b));
    const double lon1 = radians(LocatorLongitude(a));
    const double lat1 = radians(LocatorLatitude(a));

    const double d = lon2 - lon1;
    const double x =
        std::cos(d) * std::cos(lat1) * std::cos(lat2) + std::sin(lat2) * std::sin(lat1);
    const double angle = kPi / 2 - std::atan(x / std::sqrt(-x * x + 1 + kGuard));
    return static_cast<float>(angle * kKmPerDegree * 180 / kPi);
}

double LocatorBearingDeg(std::string_view from, std::string_view to) {
    if (to.empty()) {
        return 0;
    }
    const double lat1 = LocatorLatitude(from);
    const double lon1 = LocatorLongitude(from);
    const double lat2 = LocatorLatitude(to);
    const double lon2 = LocatorLongitude(to);
    if (lat1 == lat2 && lon1 == lon2) {
        return 0;
    }
    // A new value, not compared with old logs, so it uses the exact pi.
    constexpr double kDegree = std::numbers::pi / 180;
    const double phi1 = lat1 * kDegree;
    const double phi2 = lat2 * kDegree;
    const double d = (lon2 - lon1) * kDegree;
    const double east = std::sin(d) * std::cos(phi2);
    const double north =
        std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(d);
    double degrees = std::atan2(east, north) / kDegree;
    if (degrees < 0) {
        degrees += 360;
    }
    // A tiny negative angle rounds up to 360 when shifted.
    return degrees >= 360 ? 0 : degrees;
}

}  // namespace brenlow
