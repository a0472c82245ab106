/*
 * Converts between kilometres around the station and screen pixels, with scale and centre set once
 * in the constructor. Latitude and longitude are projected to kilometres first.
 */
#include "map/map_drawing.h"

namespace brenlow {

MapTransform::MapTransform(const QRectF& rect, const MapScene& scene, const MapView& view)
    : projection_(scene.stationLatitude, scene.stationLongitude) {
    // Zoom 2 halves the extent and so doubles the scale; the floor keeps a zero or negative zoom
    // out of the division.
    extentKm_ = fittedExtentKm(scene, view.fitAll) / std::max(view.zoom, 1e-3);
    const double halfSide = std::max(1.0, std::min(rect.width(), rect.height()) / 2);
    scale_ = halfSide / extentKm_;
    // The centre moves against the pan; y changes sign because screen y grows downward.
    centre_ = rect.center() - QPointF(view.panKm.x * scale_, -view.panKm.y * scale_);
}

QPointF MapTransform::toScreen(MapPoint p) const {
    return QPointF(centre_.x() + p.x * scale_, centre_.y() - p.y * scale_);
}

MapPoint MapTransform::fromScreen(QPointF p) const {
    return MapPoint{(p.x() - centre_.x()) / scale_, (centre_.y() - p.y()) / scale_};
}

QPointF MapTransform::toScreen(double latitude, double longitude) const {
    return toScreen(projection_.forward(latitude, longitude));
}

}  // namespace brenlow
