#pragma once

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>

#include "geo/azimuthal.h"
#include "geo/shorelines.h"
#include "station/map_scene.h"

class QPainter;

namespace brenlow {

// How the map is looked at: zoom 1 is the fitted view; 2 shows half the distance.
struct MapView {
    double zoom = 1;
    MapPoint panKm;             // the view's middle, km east and north of the station
    bool fitAll = false;        // fit the farthest DX too, not leave the few farthest at the rim
    bool legendFolded = false;  // the legend's heading only
    std::string shorelineDirectory = kShorelineDirectory;
};

// From the scene's projection (km east and north of the station) to the paint device: the
// view's middle (the station unless panned) at the middle of the rectangle, scaled so the
// fitted distance (fittedExtentKm) shows at the zoom asked. Drawing and hit-testing share it.
class MapTransform {
  public:
    MapTransform(const QRectF& rect, const MapScene& scene, const MapView& view);

    QPointF toScreen(double latitude, double longitude) const;
    QPointF toScreen(MapPoint p) const;
    MapPoint fromScreen(QPointF p) const;
    // Km from the middle to the nearer edge of the rectangle.
    double extentKm() const { return extentKm_; }
    double pixelsPerKm() const { return scale_; }
    // Where the station is on the device.
    QPointF centre() const { return centre_; }
    const AzimuthalProjection& projection() const { return projection_; }

  private:
    AzimuthalProjection projection_;
    QPointF centre_;
    double extentKm_ = kMinimumExtentKm;
    double scale_ = 1;
};

// The whole map: grid, shorelines, rings, spokes, range outline, dots (those beyond the view as
// marks at its rim), station and legend.
void drawMap(QPainter& painter, const QRectF& rect, const MapScene& scene,
             const MapView& view = {});

// The dot under `point` (within a few pixels), the topmost when several are; -1 if none.
int hitTest(const QRectF& rect, const MapScene& scene, const MapView& view, QPointF point);

// The map as a picture of `size` pixels, for a PNG.
QImage renderMapImage(const MapScene& scene, QSize size, const MapView& view = {});

// A dot's details, one per line: time, MMSI, name, locator, km / NM, bearing, mark.
QString describeDot(const MapDot& dot);

// The range outline on the device, sector after sector from north; a sector where nothing was
// heard has no range, so the outline drops to the station there instead of joining the heard
// sectors on either side across it. Empty when nothing was heard.
QPolygonF rangeOutline(const MapScene& scene, const MapTransform& t);

}  // namespace brenlow
