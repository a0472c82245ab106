#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include "geo/azimuthal.h"
#include "map/map_scene.h"

class QPainter;

namespace brenlow {

// From the scene's projection (km east and north of the station) to the paint device: the
// station at the middle of the rectangle, scaled so the farthest dot or sector (at least
// kMapMinimumExtentKm) fits with a margin. Drawing and hit-testing share it.
class MapTransform {
  public:
    static constexpr double kMinimumExtentKm = 500;

    MapTransform(const QRectF& rect, const MapScene& scene, const MapView& view);

    QPointF toScreen(double latitude, double longitude) const;
    QPointF toScreen(MapPoint p) const;
    // Km from the middle to the nearer edge of the rectangle.
    double extentKm() const { return extentKm_; }
    double pixelsPerKm() const { return scale_; }
    QPointF centre() const { return centre_; }
    const AzimuthalProjection& projection() const { return projection_; }

  private:
    AzimuthalProjection projection_;
    QPointF centre_;
    double extentKm_ = kMinimumExtentKm;
    double scale_ = 1;
};

// The whole map: grid, rings, spokes, range outline, dots, station and legend.
void drawMap(QPainter& painter, const QRectF& rect, const MapScene& scene,
             const MapView& view = {});

// The dot under `point` (within a few pixels), the topmost when several are; -1 if none.
int hitTest(const QRectF& rect, const MapScene& scene, const MapView& view, QPointF point);

// The map as a picture of `size` pixels, for a PNG.
QImage renderMapImage(const MapScene& scene, QSize size, const MapView& view = {});

// A dot's details, one per line: time, MMSI, name, locator, km / NM, bearing, mark.
QString describeDot(const MapDot& dot);

// Ring spacing that suits a map showing `extentKm` from the centre: 250, 500 or 1,000 km.
double ringStepKm(double extentKm);

}  // namespace brenlow
