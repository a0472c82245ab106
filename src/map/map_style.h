/*
 * Supplies map painting with shared constants and small stateless helpers. An age becomes an index
 * into kAgeBands, which gives a colour and a label; a distance in km becomes label text; the
 * drawing area's size sets the font; and a dot is painted once into an image.
 */
#pragma once

// The map's look, shared by its layers and its legend: sizes, colours, the age bands, fonts.

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>

namespace brenlow::map_style {

inline constexpr double kDegree = std::numbers::pi / 180;
inline constexpr double kDotRadiusPx = 4;
// Gold: apart from every age band's colour and the records' frames.
inline const QColor kNewSquareColour(220, 150, 0);
inline constexpr double kHitRadiusPx = 7;
inline constexpr double kKmPerNauticalMile = 1.852;

inline QString latin1(std::string_view s) {
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

// Cuts the fraction while kmAndNm rounds its km, so 100 km reads "100 km / 53 NM", though 100 /
// 1.852 is about 53.996.
inline int nauticalMiles(double km) {
    return int(km / kKmPerNauticalMile);
}

inline QString kmAndNm(double km) {
    return QStringLiteral("%1 km / %2 NM").arg(std::lround(km)).arg(nauticalMiles(km));
}

struct AgeBand {
    double upToSeconds;
    QColor colour;
    const char* label;
};
inline const std::array<AgeBand, 5> kAgeBands = {{
    {3600, QColor(215, 25, 28), "< 1 hour"},
    {86400, QColor(245, 130, 20), "< 24 hours"},
    {7 * 86400, QColor(190, 160, 0), "< 7 days"},
    {30 * 86400, QColor(30, 140, 150), "< 30 days"},
    {std::numeric_limits<double>::infinity(), QColor(110, 110, 140), "older"},
}};

// A limit belongs to the next band: 3600 seconds gives 1, not 0. The loop leaves out the last
// band, so an age below no limit, NaN included, lands there.
inline int ageBand(double ageSeconds) {
    for (std::size_t i = 0; i + 1 < kAgeBands.size(); ++i) {
        if (ageSeconds < kAgeBands[i].upToSeconds) {
            return int(i);
        }
    }
    return int(kAgeBands.size()) - 1;
}

// A circle drawn once and then copied for every dot, which keeps 10,000 dots cheap.
inline QImage circleSprite(double radius, const QPen& pen, const QBrush& brush,
                           qreal devicePixelRatio) {
    // Three extra units leave room for the pen and smoothing: radius 4 at ratio 2 gives 22 pixels,
    // with the middle at 5.5 units.
    const int side = int(std::ceil((2 * radius + 3) * devicePixelRatio));
    QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
    sprite.fill(Qt::transparent);
    sprite.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(pen);
    p.setBrush(brush);
    const double mid = side / devicePixelRatio / 2;
    p.drawEllipse(QPointF(mid, mid), radius, radius);
    return sprite;
}

inline QFont mapFont(const QRectF& rect, double factor = 1) {
    QFont font(QStringLiteral("Sans Serif"));
    // A 900 by 640 area gives 640 / 64 = 10 pixels; factor 0.75 makes 7.5, cut to 7, then raised
    // to the floor of 8.
    font.setPixelSize(std::max(
        8, int(std::clamp(std::min(rect.width(), rect.height()) / 64, 9.0, 13.0) * factor)));
    return font;
}

inline const QColor kUsualColour(70, 90, 150, 170);
inline const QColor kOpenColour(235, 120, 0);

inline QPen usualPen() {
    return QPen(kUsualColour, 1.3, Qt::DashLine);
}

}  // namespace brenlow::map_style
