#include "geo/distance.h"

#include <cmath>
#include <string>

#include "geo/locator.h"

namespace brenlow {
namespace {

// The program's own rounded value of pi; results are compared with logs made with it.
constexpr double kPi = 3.141592654;
constexpr double kKmPerDegree = 111.16;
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

}  // namespace brenlow
