#pragma once

namespace brenlow {

// The radius of the sphere the distances are measured on, so a ring on the map reads the same
// kilometres as the DX lines.
extern const double kProjectionEarthRadiusKm;

struct MapPoint {
    double x = 0;  // km east of the centre
    double y = 0;  // km north of the centre
};

struct LatLon {
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive, -180 < longitude <= 180
};

// Azimuthal-equidistant projection: every point lies at its great-circle distance from the
// centre, in its initial bearing from it, so straight lines through the centre are great
// circles. The antipode, which has no bearing, lands due north on the outermost ring.
class AzimuthalProjection {
  public:
    AzimuthalProjection(double centreLatitude, double centreLongitude);

    MapPoint forward(double latitude, double longitude) const;
    // Points farther out than the antipode ring come back as the antipode.
    LatLon inverse(MapPoint p) const;

    // Great-circle distance in km from the centre.
    double distanceKm(double latitude, double longitude) const;

    double centreLatitude() const { return lat0_; }
    double centreLongitude() const { return lon0_; }

  private:
    double lat0_, lon0_;
    double sinLat0_, cosLat0_;
};

// The station's range is kept per sector of 10 degrees of bearing, the first from north.
inline constexpr int kRangeSectors = 36;
inline constexpr int kSectorDegrees = 360 / kRangeSectors;
// The sector of a bearing in degrees (any value; wrapped into 0..360).
int rangeSector(double bearingDegrees);

}  // namespace brenlow
