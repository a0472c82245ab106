/*
 * Converts between latitude and longitude and flat kilometres around a fixed centre, and sorts
 * bearings into ten-degree sectors. The constructor computes the centre's sine and cosine once for
 * both directions. The forward step finds the angle from the centre and scales it by the sphere's
 * radius, the inverse step undoes that, and the distance is the length of the projected point.
 */
#include "geo/azimuthal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "geo/distance.h"

namespace brenlow {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

}  // namespace

// 111.16 km to the degree makes the radius about 6369 km.
const double kProjectionEarthRadiusKm = kKmPerDegree / kDegree;

AzimuthalProjection::AzimuthalProjection(double centreLatitude, double centreLongitude)
    : lat0_(centreLatitude),
      lon0_(centreLongitude),
      sinLat0_(std::sin(centreLatitude * kDegree)),
      cosLat0_(std::cos(centreLatitude * kDegree)) {}

MapPoint AzimuthalProjection::forward(double latitude, double longitude) const {
    const double phi = latitude * kDegree;
    const double d = (longitude - lon0_) * kDegree;
    const double sinPhi = std::sin(phi);
    const double cosPhi = std::cos(phi);
    const double cosD = std::cos(d);
    const double east = cosPhi * std::sin(d);
    const double north = cosLat0_ * sinPhi - sinLat0_ * cosPhi * cosD;
    const double cosC = sinLat0_ * sinPhi + cosLat0_ * cosPhi * cosD;
    // atan2 of the chord's parts keeps the angle exact near the centre and near the antipode.
    const double sinC = std::hypot(east, north);
    const double c = std::atan2(sinC, cosC);
    const double rho = c * kProjectionEarthRadiusKm;
    // The direction would be 0/0 here, so the sign of cosC tells the two points without a bearing
    // apart: positive is the centre, negative the antipode.
    if (sinC < 1e-12) {
        return cosC > 0 ? MapPoint{0, 0} : MapPoint{0, rho};
    }
    return MapPoint{rho * east / sinC, rho * north / sinC};
}

LatLon AzimuthalProjection::inverse(MapPoint p) const {
    const double rho = std::hypot(p.x, p.y);
    if (rho == 0) {
        return LatLon{lat0_, lon0_};
    }
    const double c = std::min(rho / kProjectionEarthRadiusKm, std::numbers::pi);
    const double sinC = std::sin(c);
    const double cosC = std::cos(c);
    const double sinLat = std::clamp(cosC * sinLat0_ + sinC * cosLat0_ * (p.y / rho), -1.0, 1.0);
    const double latitude = std::asin(sinLat) / kDegree;
    double longitude =
        lon0_ + std::atan2(p.x * sinC, rho * cosLat0_ * cosC - p.y * sinLat0_ * sinC) / kDegree;
    // remainder gives -180..180 with both ends possible: 190 becomes -170, and -180 is then moved
    // to 180 so that the meridian has one value.
    longitude = std::remainder(longitude, 360.0);
    if (longitude <= -180) {
        longitude += 360;
    }
    return LatLon{latitude, longitude};
}

double AzimuthalProjection::distanceKm(double latitude, double longitude) const {
    const MapPoint p = forward(latitude, longitude);
    return std::hypot(p.x, p.y);
}

int rangeSector(double bearingDegrees) {
    // The first fmod keeps the sign, so 360 is added and the sum wrapped again: -5 becomes 355,
    // sector 35.
    const double wrapped = std::fmod(std::fmod(bearingDegrees, 360.0) + 360.0, 360.0);
    return std::clamp(static_cast<int>(wrapped / kSectorDegrees), 0, kRangeSectors - 1);
}

}  // namespace brenlow
