/*
 * Checks a map projection that puts its centre at the origin, with x to the east and y to the
 * north in kilometres, and keeps each point's distance and bearing from that centre. A helper
 * works out points from a bearing and a distance without using the projection. The results of
 * forward and distanceKm are held against those points and against the locator distances, and
 * inverse is held against forward.
 */
#include "geo/azimuthal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "geo/distance.h"
#include "geo/locator.h"

namespace brenlow {
namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Where a great circle leaving (lat, lon) on `bearing` is after `km`: the textbook
// destination formula, independent of the projection's own inverse.
LatLon destination(double lat, double lon, double bearing, double km) {
    // Distance as an angle at the Earth's centre, in radians: 1,000 km is about 0.157, or 9
    // degrees.
    const double c = km / kProjectionEarthRadiusKm;
    // The bearing is ignored in this branch, so 2,000 km from the north pole gives latitude 90 -
    // 17.99 = 72.01.
    if (std::abs(lat) == 90) {
        // No bearing at a pole: along the centre's own meridian, which the map puts straight
        // below a north pole and straight above a south pole.
        return LatLon{lat > 0 ? 90 - c / kDegree : -90 + c / kDegree, lon};
    }
    const double phi1 = lat * kDegree;
    const double theta = bearing * kDegree;
    const double phi2 =
        std::asin(std::sin(phi1) * std::cos(c) + std::cos(phi1) * std::sin(c) * std::cos(theta));
    // atan2 keeps the quadrant, so westward bearings come out west. The sum is not wrapped: going
    // east from longitude 179.5 gives a value above 180, which the projection has to accept.
    const double lambda = lon * kDegree + std::atan2(std::sin(theta) * std::sin(c) * std::cos(phi1),
                                                     std::cos(c) - std::sin(phi1) * std::sin(phi2));
    return LatLon{phi2 / kDegree, lambda / kDegree};
}

TEST(AzimuthalProjectionTest, RadiusIsTheDistanceSphere) {
    // Half the great circle reads as 180 degrees of 111.16 km.
    EXPECT_NEAR(std::numbers::pi * kProjectionEarthRadiusKm, 180 * 111.16, 1e-9);
}

TEST(AzimuthalProjectionTest, KnownPointsLandWhereTheyMust) {
    struct Case {
        const char* name;
        double lat0, lon0;  // centre
        double bearing, km;
        double x, y;
    };
    // Expected x is km times the sine of the bearing and y is km times its cosine, so 5,000 km at
    // 45 degrees gives 3,535.5 for both. Pole centres can only use bearing 180 in the north and 0
    // in the south, the directions the helper takes there.
    const Case cases[] = {
        // centre
        {"centre, mid-latitude", 52.1, 5.2, 0, 0, 0, 0},
        {"centre, equator", 0, 0, 0, 0, 0, 0},
        // the four directions, 1,000 km out
        {"east", 52.1, 5.2, 90, 1000, 1000, 0},
        {"north", 52.1, 5.2, 0, 1000, 0, 1000},
        {"south", 52.1, 5.2, 180, 1000, 0, -1000},
        {"west", 52.1, 5.2, 270, 1000, -1000, 0},
        {"east from the equator", 0, 0, 90, 1000, 1000, 0},
        {"east across the date line", -33.9, 179.5, 90, 1000, 1000, 0},
        {"north-east, far", 40.0, -74.0, 45, 5000, 5000 * std::sqrt(0.5), 5000 * std::sqrt(0.5)},
        // poles as centres
        {"from the north pole, any way is south", 90, 0, 180, 2000, 0, -2000},
        {"from the south pole, any way is north", -90, 0, 0, 3000, 0, 3000},
    };
    for (const Case& c : cases) {
        const AzimuthalProjection projection(c.lat0, c.lon0);
        const LatLon p = destination(c.lat0, c.lon0, c.bearing, c.km);
        const MapPoint m = projection.forward(p.latitude, p.longitude);
        EXPECT_NEAR(m.x, c.x, 0.01) << c.name << ": (" << p.latitude << ", " << p.longitude << ")";
        EXPECT_NEAR(m.y, c.y, 0.01) << c.name << ": (" << p.latitude << ", " << p.longitude << ")";
        EXPECT_NEAR(projection.distanceKm(p.latitude, p.longitude), c.km, 0.01) << c.name;
    }
}

TEST(AzimuthalProjectionTest, AntipodeLandsDueNorthOnTheOuterRing) {
    const double ring = std::numbers::pi * kProjectionEarthRadiusKm;
    const double centres[][2] = {{52.1, 5.2}, {0, 0}, {-33.9, 151.2}, {89.9, -120}, {10, 180}};
    for (const auto& c : centres) {
        const AzimuthalProjection projection(c[0], c[1]);
        // Every bearing leads to the antipode, so its place on the ring is a convention: straight
        // up, at x 0. The longitude is passed unwrapped and reaches 360 for the last centre.
        const MapPoint m = projection.forward(-c[0], c[1] + 180);
        EXPECT_NEAR(m.x, 0, 0.01) << c[0] << ", " << c[1];
        EXPECT_NEAR(m.y, ring, 0.01) << c[0] << ", " << c[1] << ": due north";
        // Just short of the antipode the point is still on its own bearing, inside the ring.
        const LatLon near = destination(c[0], c[1], 90, ring - 1);
        const MapPoint n = projection.forward(near.latitude, near.longitude);
        // Only x is compared. At this range a bearing error of a millionth of a radian moves y by
        // 20 m but leaves x almost unchanged.
        EXPECT_NEAR(n.x, ring - 1, 0.05) << c[0] << ", " << c[1];
    }
}

TEST(AzimuthalProjectionTest, RingsReadTheDistancesOfTheDxLines) {
    const char* pairs[][2] = {
        {"JO22HC", "IO91WM"}, {"JM19HN", "EM23LA"}, {"JO22HC", "PF95AA"}, {"RR73XX", "AA00AA"}};
    for (const auto& pair : pairs) {
        const AzimuthalProjection projection(LocatorLatitude(pair[0]), LocatorLongitude(pair[0]));
        const double km =
            projection.distanceKm(LocatorLatitude(pair[1]), LocatorLongitude(pair[1]));
        // The locator distance is single precision and carries a small guard term, so the two
        // agree closely but not exactly.
        EXPECT_NEAR(km, LocatorDistanceKm(pair[0], pair[1]), 0.05) << pair[0] << " -> " << pair[1];
    }
}

TEST(AzimuthalProjectionTest, InverseUndoesForward) {
    const double centres[][2] = {{52.1, 5.2}, {0, 0}, {-33.9, 151.2}, {90, 0}, {-45, -179.9}};
    const double points[][2] = {
        {52.1, 5.2},   {51.5, -0.1},   {40.7, -74.0}, {-33.9, 151.2}, {0, 180},
        {0, -179.99},  {89.5, 45},     {-89.5, -135}, {12.34, 56.78}, {-60, 100},
        {35.7, 139.7}, {-22.9, -43.2}, {64.1, -21.9}, {1e-7, 1e-7},
    };
    for (const auto& c : centres) {
        const AzimuthalProjection projection(c[0], c[1]);
        for (const auto& p : points) {
            // Remainder brings the longitude difference into -180 to 180, so the test also works
            // across the date line. With these tables it skips two points, both for the centre at
            // 0, 0: longitude 180, the antipode itself, and -179.99, about 1.1 km from it.
            if (std::abs(p[0] + c[0]) < 1e-9 &&
                std::abs(std::remainder(p[1] - c[1], 360)) > 179.9) {
                continue;  // the antipode has no bearing to come back on
            }
            const LatLon back = projection.inverse(projection.forward(p[0], p[1]));
            // A millionth of a degree of latitude is about 11 cm on the ground.
            EXPECT_NEAR(back.latitude, p[0], 1e-6)
                << "centre " << c[0] << "," << c[1] << " point " << p[0] << "," << p[1];
            // Longitude means nothing at a pole.
            if (std::abs(p[0]) < 89.9999) {
                // Compares modulo 360, so that -180 and 180 count as the same meridian.
                EXPECT_NEAR(std::remainder(back.longitude - p[1], 360), 0, 1e-6)
                    << "centre " << c[0] << "," << c[1] << " point " << p[0] << "," << p[1];
            }
            // The range is open at -180 and closed at 180, which leaves the date line a single
            // spelling.
            EXPECT_GT(back.longitude, -180);
            EXPECT_LE(back.longitude, 180);
        }
    }
}

}  // namespace
}  // namespace brenlow
