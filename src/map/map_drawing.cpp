/*
 * Paints the station's map, centred on the station, and answers which dot lies under a point.
 * drawMap() builds one MapTransform from the rectangle, scene and view, and the helpers use it to
 * turn positions into pixels; hitTest() builds the same one, so it agrees with the picture when
 * given the same three. Layers go from the background grid and shorelines up to the dots, the
 * station and the legend. Labels share a list of occupied boxes, so whoever places a label first
 * keeps the spot. Shorelines are cached between calls under a mutex, while the rest works on its
 * arguments alone.
 */
#include "map/map_drawing.h"
#include "map/map_legend.h"
#include "map/map_style.h"

#include "dx/openings.h"
#include "geo/distance.h"
#include "geo/locator.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

namespace brenlow {

using namespace map_style;

namespace {

// Projected points drawn as one line, cut where two neighbours jump across the antipode.
class CutAtAntipode {
  public:
    // Keeps references to the painter and the transform, so both must outlive it.
    CutAtAntipode(QPainter& painter, const MapTransform& t) : painter_(painter), t_(t) {}
    // Adds a point, first drawing what has gathered if the new one lies too far from the last.
    // Near the antipode two neighbours on the globe can land on opposite sides of the map, and a
    // line between them would cross the whole picture.
    void add(const MapPoint& p) {
        // The jump is measured in km on the projection, not in pixels, so the zoom does not change
        // where a line is cut.
        if (!line_.isEmpty() && std::hypot(p.x - last_.x, p.y - last_.y) > jumpKm_) {
            painter_.drawPolyline(line_);
            line_.clear();
        }
        line_ << t_.toScreen(p);
        last_ = p;
    }
    // Must follow the last add() of a line, since the piece still gathered is drawn only here. It
    // also empties the line, so the object can take the next one without joining the two.
    void finish() {
        if (line_.size() > 1) {
            painter_.drawPolyline(line_);
        }
        line_.clear();
    }

  private:
    // A quarter of the way from the centre to the antipode, far more than the spacing of
    // neighbouring graticule points elsewhere.
    const double jumpKm_ = kProjectionEarthRadiusKm * std::numbers::pi / 4;
    QPainter& painter_;
    const MapTransform& t_;
    QPolygonF line_;
    MapPoint last_{};
};

// A line of constant latitude or longitude.
void drawGraticuleLine(QPainter& painter, const MapTransform& t, bool meridian, double fixed,
                       double from, double to, double step = 1) {
    // `fixed` is the longitude of a meridian or the latitude of a parallel, and the loop runs
    // along the other coordinate. The lines are curves on this map, so they are drawn through many
    // points rather than from end to end.
    CutAtAntipode line(painter, t);
    // The small addition keeps the end point when the steps add up to slightly more than `to`.
    for (double v = from; v <= to + 1e-9; v += step) {
        line.add(meridian ? t.projection().forward(v, fixed) : t.projection().forward(fixed, v));
    }
    line.finish();
}

// The borders of the locator fields, 20 degrees by 10.
void drawFieldGrid(QPainter& painter, const MapTransform& t) {
    painter.setPen(QPen(QColor(150, 170, 200), 1));
    painter.setBrush(Qt::NoBrush);
    // Stops before 180, which is the same meridian as -180.
    for (int lon = -180; lon < 180; lon += 20) {
        drawGraticuleLine(painter, t, true, lon, -90, 90);
    }
    // The poles are left out, as a parallel there is a single point.
    for (int lat = -80; lat <= 80; lat += 10) {
        drawGraticuleLine(painter, t, false, lat, -180, 180);
    }
}

// The 4-character squares (2 degrees by 1) around what the view shows, once a square is wide
// enough for its name; none otherwise.
struct SquareSpan {
    // The defaults are an empty span: north lies below south and east below west, so the loops
    // over it do nothing.
    int south = 0, north = -1, west = 0, east = -2;  // whole degrees; west and east even
};

SquareSpan visibleSquares(const QRectF& rect, const MapTransform& t) {
    constexpr double kSquareMinimumPx = 44;
    constexpr int kMostSquares = 1500;
    SquareSpan span;
    // Tests the height of a square, one degree of latitude, against 44 px.
    if (t.pixelsPerKm() * kKmPerDegree < kSquareMinimumPx) {
        return span;
    }
    const LatLon middle = t.projection().inverse(t.fromScreen(rect.center()));
    // Half the diagonal, so the span reaches the corners and not just the sides.
    const double halfKm = std::hypot(rect.width(), rect.height()) / 2 / t.pixelsPerKm();
    const double dLat = halfKm / kKmPerDegree + 1;
    // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees, a dLat of 3
    // needs a dLon of 6. The floor of 0.05 keeps the quotient bounded near a pole, and 180 either
    // way is already the whole circle.
    const double dLon = std::min(180.0, dLat / std::max(0.05, std::cos(middle.latitude * kDegree)));
    span.south = std::max(-90, int(std::floor(middle.latitude - dLat)));
    span.north = std::min(90, int(std::ceil(middle.latitude + dLat)));
    // Rounds outward to even degrees, where the squares have their edges: a middle of 11 with a
    // dLon of 6 gives 4 to 18. The result may pass 180, so users of the span have to wrap
    // longitudes.
    span.west = 2 * int(std::floor((middle.longitude - dLon) / 2));
    span.east = 2 * int(std::ceil((middle.longitude + dLon) / 2));
    // Near a pole the span can cover very many squares: 40 degrees by 100 makes 2000, over the
    // limit, and then no squares are drawn.
    if ((span.north - span.south) * (span.east - span.west) / 2 > kMostSquares) {
        return SquareSpan{};
    }
    return span;
}

// Takes points a quarter of a degree apart, finer than the field grid, because at this zoom
// one-degree pieces would show as corners.
void drawSquareGrid(QPainter& painter, const SquareSpan& span, const MapTransform& t) {
    painter.setPen(QPen(QColor(175, 190, 215), 0.8, Qt::DotLine));
    for (int lon = span.west; lon <= span.east; lon += 2) {
        drawGraticuleLine(painter, t, true, lon, span.south, span.north, 0.25);
    }
    for (int lat = span.south; lat <= span.north; ++lat) {
        drawGraticuleLine(painter, t, false, lat, span.west, span.east, 0.25);
    }
}

// Boxes that only share an edge do not count as overlapping.
bool overlaps(const std::vector<QRectF>& placed, const QRectF& box) {
    return std::any_of(placed.begin(), placed.end(),
                       [&](const QRectF& other) { return other.intersects(box); });
}

// Names go in the middle of their squares, and only where the whole box fits in the view and clear
// of the labels placed so far.
void drawSquareLabels(QPainter& painter, const QRectF& rect, const SquareSpan& span,
                      const MapTransform& t, std::vector<QRectF>& placed) {
    painter.setFont(mapFont(rect, 0.9));
    painter.setPen(QColor(120, 140, 175));
    const QFontMetricsF fm(painter.font());
    for (int lat = span.south; lat < span.north; ++lat) {
        for (int lon = span.west; lon < span.east; lon += 2) {
            // The middle of the square, wrapped into -180 to 180: a west edge of 180 gives 181,
            // which becomes -179.
            const double longitude = std::remainder(lon + 1.0, 360.0);
            const QPointF at = t.toScreen(lat + 0.5, longitude);
            const QString name =
                QString::fromStdString(LocatorFromLatLon(lat + 0.5, longitude).substr(0, 4));
            const QSizeF size(fm.horizontalAdvance(name), fm.height());
            const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
            if (rect.contains(box) && !overlaps(placed, box)) {
                placed.push_back(box);
                painter.drawText(box, Qt::AlignCenter, name);
            }
        }
    }
}

// Field names go where no ring label, bearing or legend is (`placed`), and never on another.
void drawFieldLabels(QPainter& painter, const QRectF& rect, const MapTransform& t,
                     std::vector<QRectF>& placed) {
    // Labels where they can be read: on screen, and not crowded near the antipode.
    painter.setFont(mapFont(rect, 1.1));
    // The colour is set once for the loop below, which changes neither pen nor font.
    painter.setPen(QColor(110, 130, 170));
    const QFontMetricsF fm(painter.font());
    const QRectF inside = rect.adjusted(fm.height(), fm.height(), -fm.height(), -fm.height());
    const double fieldKm = 10 * 111.16;
    // True when a field, ten degrees high, is lower on screen than the widest name is wide.
    const bool crowded = t.pixelsPerKm() * fieldKm < fm.horizontalAdvance(QStringLiteral("WW"));
    for (int i = 0; i < 18; ++i) {
        for (int j = 0; j < 18; ++j) {
            // The middle of the field. Index 9 gives longitude 10 and index 14 gives latitude 55,
            // and the letters counted from A make that field "JO".
            const double lon = -180 + 20 * i + 10;
            const double lat = -90 + 10 * j + 5;
            // On a crowded map the fields more than 12000 km away go without names, as they are
            // stretched around the rim there.
            if (crowded && t.projection().distanceKm(lat, lon) > 12000) {
                continue;
            }
            const QPointF at = t.toScreen(lat, lon);
            if (!inside.contains(at)) {
                continue;
            }
            const QString name = QString(QChar('A' + i)) + QChar('A' + j);
            const QSizeF size(fm.horizontalAdvance(name), fm.height());
            const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
            // Near a pole the fields crowd together: a label never covers another.
            if (overlaps(placed, box)) {
                continue;
            }
            placed.push_back(box);
            painter.drawText(box, Qt::AlignCenter, name);
        }
    }
}

// The last shorelines drawn, kept while the view stays: a redraw for a new DX costs no reading.
struct ShorelineCache {
    // Guards the fields below, which are read and replaced together.
    std::mutex mutex;
    // The view the shorelines were read for. No real radius is negative, so -1 stands for nothing
    // read yet.
    double latitude = 0, longitude = 0, radiusKm = -1, kmPerPixel = 0;
    std::string directory;
    std::shared_ptr<const ShorelineView> view;
};

// Returns the cached shorelines, or reads them anew when the view or the folder has changed. The
// shared pointer keeps a caller's shorelines alive even if another call replaces the cached ones
// meanwhile.
std::shared_ptr<const ShorelineView> shorelinesFor(const MapTransform& t, double radiusKm,
                                                   const std::string& directory) {
    static ShorelineCache cache;
    const double lat = t.projection().centreLatitude();
    const double lon = t.projection().centreLongitude();
    const double kmPerPixel = 1 / t.pixelsPerKm();
    // Held during the reading too, so a second caller waits for the result instead of reading the
    // same data again.
    const std::lock_guard lock(cache.mutex);
    // Exact comparison of the doubles is enough: an unchanged view computes the same numbers, and
    // the slightest change of the view calls for new lines.
    if (cache.view == nullptr || cache.latitude != lat || cache.longitude != lon ||
        cache.radiusKm != radiusKm || cache.kmPerPixel != kmPerPixel ||
        cache.directory != directory) {
        // The view is replaced before its key. If the reading throws, the old shorelines and their
        // old key still belong together.
        cache.view = std::make_shared<const ShorelineView>(
            shorelinesForView(lat, lon, radiusKm, kmPerPixel, directory));
        cache.latitude = lat;
        cache.longitude = lon;
        cache.radiusKm = radiusKm;
        cache.kmPerPixel = kmPerPixel;
        cache.directory = directory;
    }
    return cache.view;
}

// Km from the station to the farthest corner of the rectangle, at most the antipode.
double reachKm(const QRectF& rect, const MapTransform& t) {
    // The point of a rectangle farthest from any given point is one of its corners, so four
    // distances are enough. A corner 500 px away at 0.05 px per km is 10000 km off.
    double px = 0;
    for (const QPointF& corner :
         {rect.topLeft(), rect.topRight(), rect.bottomLeft(), rect.bottomRight()}) {
        px = std::max(px, std::hypot(corner.x() - t.centre().x(), corner.y() - t.centre().y()));
    }
    return std::min(px / t.pixelsPerKm(), kProjectionEarthRadiusKm * std::numbers::pi);
}

// Draws the coast and returns whether shoreline data was available, which the legend needs to
// know.
bool drawShorelines(QPainter& painter, const QRectF& rect, const MapTransform& t,
                    const MapView& view) {
    const auto shorelines = shorelinesFor(t, reachKm(rect, t), view.shorelineDirectory);
    painter.setPen(QPen(QColor(70, 105, 70), 1.2));
    painter.setBrush(Qt::NoBrush);
    CutAtAntipode line(painter, t);
    for (const auto& shoreline : shorelines->lines) {
        for (const LatLon& point : shoreline) {
            line.add(t.projection().forward(point.latitude, point.longitude));
        }
        // Ends each shoreline by itself, so that no stroke joins one to the next.
        line.finish();
    }
    return shorelines->available;
}

// Works in two passes: the bearing names claim their boxes before the ring labels are placed, but
// are painted last, over the rings and spokes.
void drawRingsAndSpokes(QPainter& painter, const QRectF& rect, const MapTransform& t,
                        std::vector<QRectF>& placed) {
    const QPointF c = t.centre();
    const double maxKm = reachKm(rect, t);
    // Long enough for a spoke to reach the farthest corner; the clip cuts off the rest. On a map
    // that shows the whole world the spokes end at the antipode ring instead.
    const double corner = maxKm * t.pixelsPerKm() + 1;
    const double step = ringStepKm(t.extentKm());

    // Spokes every 30 degrees.
    painter.setPen(QPen(QColor(120, 120, 120, 140), 1, Qt::DashLine));
    for (int bearing = 0; bearing < 360; bearing += 30) {
        const double a = bearing * std::numbers::pi / 180;
        // Screen y grows downward, hence the minus: bearing 0 points up and 90 points right.
        painter.drawLine(c, c + QPointF(std::sin(a), -std::cos(a)) * corner);
    }

    // Bearing names just inside the edge, placed first so no ring label covers them.
    QFont bold = mapFont(rect, 1.15);
    bold.setBold(true);
    const QFontMetricsF fb(bold);
    const double nameRadius = std::min(rect.width(), rect.height()) / 2 - fb.height() * 0.8;
    std::vector<std::pair<QRectF, QString>> names;
    for (int bearing = 0; bearing < 360; bearing += 30) {
        const QString text = bearing == 0     ? QStringLiteral("N")
                             : bearing == 90  ? QStringLiteral("E")
                             : bearing == 180 ? QStringLiteral("S")
                             : bearing == 270 ? QStringLiteral("W")
                                              : QString::number(bearing);
        const double a = bearing * std::numbers::pi / 180;
        const QPointF at = c + QPointF(std::sin(a), -std::cos(a)) * nameRadius;
        const QSizeF size(fb.horizontalAdvance(text) + 4, fb.height());
        const QRectF box(at - QPointF(size.width() / 2, size.height() / 2), size);
        // A name that would lie under the legend is dropped. The names are not tested against one
        // another, only against what was placed before.
        if (!overlaps(placed, box)) {
            names.emplace_back(box, text);
        }
    }
    for (const auto& name : names) {
        placed.push_back(name.first);
    }

    // Rings, labelled along the 15-degree line where no spoke runs; close rings every other.
    painter.setFont(mapFont(rect));
    const QFontMetricsF fm(painter.font());
    const double spacingPx = step * t.pixelsPerKm();
    // Labels need about 2.2 text heights between them. With text 14 px high and rings 20 px apart,
    // 30.8 / 20 rounds up to 2, so each second ring is labelled.
    const int labelEvery = std::max(1, int(std::ceil(fm.height() * 2.2 / spacingPx)));
    const double labelAngle = 15 * std::numbers::pi / 180;
    int n = 0;
    for (double km = step; km <= maxKm; km += step) {
        ++n;
        const double r = km * t.pixelsPerKm();
        painter.setPen(QPen(QColor(90, 90, 90, 170), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(c, r, r);
        // The ring itself is already drawn; only its label is skipped.
        if (n % labelEvery != 0) {
            continue;
        }
        const QPointF at = c + QPointF(std::sin(labelAngle), -std::cos(labelAngle)) * r;
        // Only km: "1000 NM" beside the fields NM and NN read as a field name.
        const QString text = QStringLiteral("%1 km").arg(std::lround(km));
        const QRectF box(at.x() + 2, at.y() - fm.height(), fm.horizontalAdvance(text) + 4,
                         fm.height());
        if (rect.contains(box) && !overlaps(placed, box)) {
            placed.push_back(box);
            painter.fillRect(box, QColor(255, 255, 255, 190));
            painter.setPen(QColor(50, 50, 50));
            painter.drawText(box, Qt::AlignCenter, text);
        }
    }
    // The antipode ring closes the world.
    const double world = kProjectionEarthRadiusKm * std::numbers::pi * t.pixelsPerKm();
    // True only when the view reaches the antipode, as `corner` otherwise stays short of it.
    if (world < corner) {
        painter.setPen(QPen(QColor(60, 60, 60), 1.5));
        painter.drawEllipse(c, world, world);
    }

    painter.setFont(bold);
    for (const auto& [box, text] : names) {
        painter.fillRect(box, QColor(255, 255, 255, 170));
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

// An empty outline means that nothing was heard in any direction, and then nothing is drawn.
void drawRange(QPainter& painter, const MapScene& scene, const MapTransform& t) {
    const QPolygonF outline = rangeOutline(scene, t);
    if (outline.isEmpty()) {
        return;
    }
    painter.setPen(QPen(QColor(20, 120, 40), 1.5));
    painter.setBrush(QColor(60, 180, 80, 50));
    painter.drawPolygon(outline);
}

// The screen point at a bearing and distance from the station. Straight lines from the centre keep
// true direction and distance on this map, so it needs no projection.
QPointF atBearing(const MapTransform& t, double bearingDegrees, double km) {
    const double a = bearingDegrees * kDegree;
    return t.centre() + QPointF(std::sin(a), -std::cos(a)) * km * t.pixelsPerKm();
}

// Qt's arcs run anticlockwise from east; bearings clockwise from north.
double qtAngle(double bearingDegrees) {
    // Bearing 0 becomes 90 and bearing 90 becomes 0. Only the start is converted here, so a
    // clockwise sweep must be passed to Qt as a negative angle.
    return 90 - bearingDegrees;
}

// A slice one sector wide, from the bearing `from` clockwise, out to `km`. The path starts at the
// centre and arcTo() joins it to the arc, so closing it gives the second straight side.
void drawWedge(QPainter& painter, const MapTransform& t, double from, double km) {
    const double r = km * t.pixelsPerKm();
    QPainterPath wedge(t.centre());
    wedge.arcTo(QRectF(t.centre() - QPointF(r, r), QSizeF(2 * r, 2 * r)), qtAngle(from),
                -360.0 / kMapSectors);
    wedge.closeSubpath();
    painter.setPen(QPen(kOpenColour.darker(120), 1.2));
    QColor fill = kOpenColour;
    fill.setAlpha(80);
    painter.setBrush(fill);
    painter.drawPath(wedge);
}

// Each open sector as a wedge out to its farthest of the last hour, under the range so the
// outline stays on top; then (`labels`) how far beyond its usual that is, over the range.
void drawOpenSectors(QPainter& painter, const QRectF& rect, const MapScene& scene,
                     const MapTransform& t, bool labels) {
    painter.setFont(mapFont(rect));
    const QFontMetricsF fm(painter.font());
    for (const MapOpening& open : scene.openings) {
        // Sector n starts at n times the sector width, with sector 0 starting at north.
        const double from = open.sector * 360.0 / kMapSectors;
        if (!labels) {
            drawWedge(painter, t, from, open.km);
            continue;
        }
        const QString text = QString::fromStdString(ratioText(open.ratio));
        const QSizeF size(fm.horizontalAdvance(text) + 4, fm.height());
        // Inside the wedge: beyond its tip are the very dots that opened it.
        QRectF box(QPointF(), size);
        // Half a sector on from the start is the middle of the wedge, and 0.6 of its length lies
        // well inside the tip.
        box.moveCenter(atBearing(t, from + 180.0 / kMapSectors, open.km * 0.6));
        painter.fillRect(box, QColor(255, 255, 255, 200));
        painter.setPen(kOpenColour.darker(160));
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

// The usual range, faint: each sector an arc at its usual km, stepping to the next, so the
// period's range shows where it reaches beyond what the station usually hears.
void drawUsualRange(QPainter& painter, const MapScene& scene, const MapTransform& t) {
    // A list of another length, such as an empty one, cannot be matched to the sectors, so no
    // usual range is drawn.
    if (scene.usualKm.size() != std::size_t(kMapSectors)) {
        return;
    }
    // Takes the index around the circle, so callers may pass values past the last sector. Zero or
    // less means no usual distance is known.
    const auto known = [&](int s) { return scene.usualKm[std::size_t(s % kMapSectors)] > 0; };
    // From a sector after a gap, so a line never crosses one; all known: round and closed.
    int first = 0;
    // Looks for a sector whose predecessor is unknown. If of 8 sectors only number 2 is unknown,
    // the search stops at 3, and the loop below runs 3 to 7, then 0 to 2. Starting at 0 would
    // break the line there for no reason.
    while (first < kMapSectors && known(first + kMapSectors - 1)) {
        ++first;
    }
    const bool round = first == kMapSectors;
    // After a full circle of known sectors `first` equals the sector count, and this brings it
    // back to 0.
    first %= kMapSectors;
    QPainterPath path;
    bool drawing = false;
    for (int i = 0; i < kMapSectors; ++i) {
        const int s = (first + i) % kMapSectors;
        if (!known(s)) {
            drawing = false;
            continue;
        }
        const double from = s * 360.0 / kMapSectors;
        const double r = scene.usualKm[std::size_t(s)] * t.pixelsPerKm();
        const QPointF start = atBearing(t, from, scene.usualKm[std::size_t(s)]);
        // Next to a known sector a straight step leads to the new distance; after a gap the path
        // lifts and starts afresh.
        if (drawing) {
            path.lineTo(start);
        } else {
            path.moveTo(start);
        }
        path.arcTo(QRectF(t.centre() - QPointF(r, r), QSizeF(2 * r, 2 * r)), qtAngle(from),
                   -360.0 / kMapSectors);
        drawing = true;
    }
    // Draws the last step, from the end of the final arc to the start of the first. With a gap in
    // the circle it would wrongly cross that gap.
    if (round) {
        path.closeSubpath();
    }
    painter.setPen(usualPen());
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

// Dots beyond the view, as one arrow per few degrees of direction at the edge, pointing out,
// with the farthest one's km: they are there, and this is how far.
struct RimMark {
    QPointF at;
    double angle = 0;  // radians, screen clockwise from up
    // The distance of the farthest dot in this direction; zero marks a direction without any.
    double km = 0;
};

// Every arrow is drawn, but a text that would cover an earlier one is left out.
void drawRimMarks(QPainter& painter, const QRectF& rect, const std::vector<RimMark>& marks) {
    painter.setFont(mapFont(rect));
    const QFontMetricsF fm(painter.font());
    std::vector<QRectF> placed;
    for (const RimMark& mark : marks) {
        // Unit vectors along the direction and across it; the arrow and its label are built from
        // these two.
        const QPointF ahead(std::sin(mark.angle), -std::cos(mark.angle));
        const QPointF side(-ahead.y(), ahead.x());
        const QPointF tip = mark.at + ahead * 6;
        const QPointF arrow[] = {tip, mark.at - ahead * 6 + side * 6,
                                 mark.at - ahead * 6 - side * 6};
        painter.setPen(QPen(QColor(120, 20, 20), 1));
        painter.setBrush(QColor(215, 25, 28));
        painter.drawPolygon(arrow, 3);
        const QString text = QStringLiteral("%1 km").arg(std::lround(mark.km));
        const QSizeF size(fm.horizontalAdvance(text) + 4, fm.height());
        // Moves the label inward from the arrow by 14 px plus half its own extent along that
        // direction. Due east, a text 40 px wide has its middle 14 + 20 = 34 px inside the mark.
        QPointF middle = mark.at - ahead * (14 + size.width() / 2 * std::abs(ahead.x()) +
                                            size.height() / 2 * std::abs(ahead.y()));
        QRectF box(middle - QPointF(size.width() / 2, size.height() / 2), size);
        if (std::any_of(placed.begin(), placed.end(),
                        [&](const QRectF& other) { return other.intersects(box); })) {
            continue;
        }
        placed.push_back(box);
        painter.fillRect(box, QColor(255, 255, 255, 200));
        painter.setPen(QColor(120, 20, 20));
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

// Draws the dots in layers: the dots themselves, the arrows for those beyond the view, the rings
// of spots and new squares, and last the outlines of the best DX.
void drawDots(QPainter& painter, const QRectF& rect, const MapScene& scene, const MapTransform& t) {
    // Sprites are made at the device's own resolution, so they stay sharp on a high-density
    // screen. Each age band needs just one, however many dots there are.
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatioF() : 1;
    std::array<QImage, kAgeBands.size()> sprites;
    for (std::size_t i = 0; i < kAgeBands.size(); ++i) {
        const QColor& colour = kAgeBands[i].colour;
        sprites[i] = circleSprite(kDotRadiusPx, QPen(colour.darker(160), 1), colour, ratio);
    }
    const QImage ring = circleSprite(kDotRadiusPx + 3, QPen(Qt::black, 1.5), Qt::NoBrush, ratio);
    const QImage squareRing =
        circleSprite(kDotRadiusPx + 6, QPen(kNewSquareColour, 2), Qt::NoBrush, ratio);
    // The image's width is in device pixels; dividing by the ratio gives the painter's units, and
    // half of that centres the sprite.
    const double squareHalf = squareRing.width() / ratio / 2;
    // Sprites go to whole pixels: a fractional place would make the painter resample each.
    const double dotHalf = sprites[0].width() / ratio / 2;
    const double ringHalf = ring.width() / ratio / 2;
    std::vector<QPointF> places;
    places.reserve(scene.dots.size());
    constexpr double kRimInsetPx = 10;
    constexpr int kRimDirections = 72;
    const QRectF inside = rect.adjusted(kRimInsetPx, kRimInsetPx, -kRimInsetPx, -kRimInsetPx);
    std::array<RimMark, kRimDirections> rim{};
    for (const MapDot& dot : scene.dots) {
        const QPointF at = t.toScreen(dot.latitude, dot.longitude);
        // Stored for dots beyond the view as well, because the later loops look places up by the
        // dot's index.
        places.push_back(at);
        if (!inside.contains(at)) {
            const QPointF from = inside.center();
            const QPointF d = at - from;
            const double angle = std::atan2(d.x(), -d.y());
            // The factor that shortens `d` to the edge of `inside`. For d = (600, 100) and half
            // sizes of 390 and 290, it is the smaller of 0.65 and 2.9, so the mark sits at (390,
            // 65) from the middle. The 1e9 stands in where a division by zero would arise.
            const double reach = std::min(d.x() == 0 ? 1e9 : inside.width() / 2 / std::abs(d.x()),
                                          d.y() == 0 ? 1e9 : inside.height() / 2 / std::abs(d.y()));
            // Seventy-two directions of 5 degrees each. An angle of exactly pi would give index
            // 72, and the remainder turns it into 0, the same direction.
            const int direction = int(std::floor((angle + std::numbers::pi) /
                                                 (2 * std::numbers::pi) * kRimDirections)) %
                                  kRimDirections;
            RimMark& mark = rim[std::size_t(direction)];
            // The farthest dot of a direction wins. The minimum of 1e-9 lets a dot with 0 km still
            // count as a mark, since zero means empty.
            if (dot.km >= mark.km) {
                mark = RimMark{from + d * reach, angle, std::max(dot.km, 1e-9)};
            }
            continue;
        }
        painter.drawImage(QPointF(std::round(at.x() - dotHalf), std::round(at.y() - dotHalf)),
                          sprites[ageBand(dot.ageSeconds)]);
    }
    std::vector<RimMark> rimMarks;
    for (const RimMark& mark : rim) {
        if (mark.km > 0) {
            rimMarks.push_back(mark);
        }
    }
    drawRimMarks(painter, rect, rimMarks);
    // Marks on top, so a spot or a record is never hidden under later dots.
    for (std::size_t i = 0; i < scene.dots.size(); ++i) {
        const QPointF at = places[i];
        // The same test as in the first loop, so a dot shown as an arrow at the edge gets no ring.
        if (!inside.contains(at)) {
            continue;
        }
        if (scene.dots[i].spotted) {
            painter.drawImage(QPointF(std::round(at.x() - ringHalf), std::round(at.y() - ringHalf)),
                              ring);
        }
        if (scene.dots[i].newSquare) {
            painter.drawImage(
                QPointF(std::round(at.x() - squareHalf), std::round(at.y() - squareHalf)),
                squareRing);
        }
    }
    painter.setBrush(Qt::NoBrush);
    for (std::size_t i = 0; i < scene.dots.size(); ++i) {
        const MapDot& dot = scene.dots[i];
        const QPointF at = places[i];
        // The square is 16 px wide and the diamond 24 across, so both can be told apart when one
        // dot holds both records.
        if (dot.bestConfirmed) {
            painter.setPen(QPen(QColor(0, 140, 0), 2.5));
            painter.drawRect(QRectF(at - QPointF(8, 8), QSizeF(16, 16)));
        }
        if (dot.bestDirect) {
            painter.setPen(QPen(QColor(190, 0, 190), 2.5));
            const QPointF diamond[] = {at + QPointF(0, -12), at + QPointF(12, 0),
                                       at + QPointF(0, 12), at + QPointF(-12, 0)};
            painter.drawPolygon(diamond, 4);
        }
    }
}

// A cross with a wider and slightly longer white one beneath it, which keeps it visible on dark
// dots and lines.
void drawStation(QPainter& painter, const MapTransform& t) {
    const QPointF c = t.centre();
    painter.setPen(QPen(Qt::white, 4));
    painter.drawLine(c - QPointF(9, 0), c + QPointF(9, 0));
    painter.drawLine(c - QPointF(0, 9), c + QPointF(0, 9));
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(c - QPointF(8, 0), c + QPointF(8, 0));
    painter.drawLine(c - QPointF(0, 8), c + QPointF(0, 8));
}

}  // namespace

// The points of the range in the order of the scene. A direction with nothing heard pulls the
// outline back to the station, and several in a row add that point once: distances 100, 0, 0, 80
// give three points.
QPolygonF rangeOutline(const MapScene& scene, const MapTransform& t) {
    QPolygonF outline;
    bool heard = false;
    for (const MapRangePoint& p : scene.range) {
        if (p.km > 0) {
            outline << t.toScreen(p.latitude, p.longitude);
            heard = true;
        } else if (outline.isEmpty() || outline.back() != t.centre()) {
            outline << t.centre();
        }
    }
    // Without any distance the outline would be just the centre, so an empty polygon is returned
    // instead.
    return heard ? outline : QPolygonF();
}

// The order of the calls is the stacking order on the map, and for labels also their priority. The
// painter's state is restored at the end.
void drawMap(QPainter& painter, const QRectF& rect, const MapScene& scene, const MapView& view) {
    const MapTransform t(rect, scene, view);
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, QColor(238, 244, 250));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawFieldGrid(painter, t);
    const SquareSpan squares = visibleSquares(rect, t);
    drawSquareGrid(painter, squares, t);
    const bool coastline = drawShorelines(painter, rect, t, view);
    // The layout has to know whether there is a coastline, so it follows the shorelines. It also
    // comes before the labels, which must keep clear of its box, though the legend itself is
    // painted last.
    const LegendLayout legend = legendLayout(rect, scene, view, coastline);
    std::vector<QRectF> placed{legend.box};
    // The names of bearings and rings go first, then the fields, then the squares; each later
    // group fills only the room left over.
    drawRingsAndSpokes(painter, rect, t, placed);
    drawFieldLabels(painter, rect, t, placed);
    drawSquareLabels(painter, rect, squares, t, placed);
    drawOpenSectors(painter, rect, scene, t, false);
    drawRange(painter, scene, t);
    drawUsualRange(painter, scene, t);
    drawOpenSectors(painter, rect, scene, t, true);
    drawDots(painter, rect, scene, t);
    drawStation(painter, t);
    drawLegend(painter, rect, scene, legend, coastline);
    painter.restore();
}

// The index of the dot nearest to `point`, or -1 if none is within the hit radius. Distances are
// taken to a dot's true place, not to the arrow that stands for it at the edge.
int hitTest(const QRectF& rect, const MapScene& scene, const MapView& view, QPointF point) {
    const MapTransform t(rect, scene, view);
    int found = -1;
    // Compares squared distances, which spares a root for each dot.
    double best = kHitRadiusPx * kHitRadiusPx;
    // From the top down, so of two dots at the same place the one drawn last wins.
    for (int i = int(scene.dots.size()) - 1; i >= 0; --i) {
        const QPointF d = t.toScreen(scene.dots[i].latitude, scene.dots[i].longitude) - point;
        const double squared = d.x() * d.x() + d.y() * d.y();
        // Strictly less, so on a tie the dot met first, the one drawn later, is kept.
        if (squared < best) {
            best = squared;
            found = i;
        }
    }
    return found;
}

// Renders into an image of at least 1 by 1 pixel, since a null image cannot be painted on. The
// painter is ended before the image is returned.
QImage renderMapImage(const MapScene& scene, QSize size, const MapView& view) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawMap(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), scene, view);
    painter.end();
    return image;
}

// The text for one dot, a line each for time, identity, locator and distance, with a last line of
// notes only when there are any.
QString describeDot(const MapDot& dot) {
    QStringList lines;
    lines << latin1(dot.timeText);
    // Padded with zeros to nine digits: 2311234 reads "002311234".
    QString who = QStringLiteral("MMSI %1").arg(dot.mmsi, 9, 10, QLatin1Char('0'));
    if (!dot.name.empty()) {
        who += QStringLiteral("  ") + latin1(dot.name);
    }
    lines << who;
    lines << QStringLiteral("Locator %1").arg(latin1(dot.locator));
    // The remainder after rounding turns a bearing of 359.7 into 0 rather than 360.
    lines << QStringLiteral("%1, bearing %2%3")
                 .arg(kmAndNm(dot.km))
                 .arg(std::lround(dot.bearing) % 360)
                 .arg(QChar(0x00B0));
    QStringList notes;
    if (dot.receptions > 1) {
        notes << QStringLiteral("farthest of %1 receptions").arg(dot.receptions);
    }
    if (!dot.mark.empty()) {
        notes << QStringLiteral("mark") + latin1(dot.mark);
    }
    if (dot.spotted) {
        notes << QStringLiteral("spotted");
    }
    if (dot.newSquare) {
        notes << QStringLiteral("new grid square");
    }
    if (dot.bestConfirmed) {
        notes << QStringLiteral("best confirmed DX");
    }
    if (dot.bestDirect) {
        notes << QStringLiteral("best direct DX");
    }
    if (!notes.isEmpty()) {
        lines << notes.join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

}  // namespace brenlow
