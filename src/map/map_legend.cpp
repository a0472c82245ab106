/*
 * Lays out and paints the map's legend in two steps: legendLayout measures the text and fixes the
 * box, then drawLegend paints into it. The heading, row height, width, compact flag and shoreline
 * text travel between them in the LegendLayout, so nothing is measured twice. The row count is
 * worked out in the first step while the rows are painted in the second, so both need the same
 * rect, scene and coastline flag. A row added or dropped in one has to be matched in the other.
 */
#include "map/map_legend.h"

#include <QFontMetricsF>
#include <QStringList>

#include "map/map_style.h"

namespace brenlow {

using namespace map_style;

// A reception count of zero or less falls back to the number of dots: 3 dots with no count give "3
// ships, 3 receptions", and 1 dot with 5 receptions gives "1 ship, 5 receptions".
QString legendCounts(const MapScene& scene) {
    const auto ships = qint64(scene.dots.size());
    const qint64 receptions = scene.receptions > 0 ? scene.receptions : ships;
    return QStringLiteral("%1 ship%2, %3 reception%4")
        .arg(ships)
        .arg(ships == 1 ? "" : "s")
        .arg(receptions)
        .arg(receptions == 1 ? "" : "s");
}

namespace {

// Shared by the width measurement and the painted rows, so a reworded label is still measured as
// it is drawn.
constexpr const char* kUsualLabel = "usual range";
constexpr const char* kOpenLabel = "open now (x usual)";

}  // namespace

// Works from font metrics alone and paints nothing. Of the view, just the folded flag matters
// here; zoom and pan leave the legend where it is.
LegendLayout legendLayout(const QRectF& rect, const MapScene& scene, const MapView& view,
                          bool coastline) {
    LegendLayout l;
    const QFont font = mapFont(rect);
    const QFontMetricsF fm(font);
    l.line = fm.height() + 2;
    QStringList title;
    if (!scene.stationLocator.empty()) {
        title << latin1(scene.stationLocator);
    }
    if (!scene.periodLabel.empty()) {
        title << latin1(scene.periodLabel);
    }
    title << legendCounts(scene);
    // A small map keeps only the heading: the rows would cover most of it.
    l.compact = view.legendFolded || std::min(rect.width(), rect.height()) < 360;
    // The folded legend has no shoreline row, so the heading has to carry this notice instead.
    if (l.compact && !coastline) {
        title << QStringLiteral("no coastline data");
    }
    l.heading = title.join(QStringLiteral(" - "));
    // The 6 are the fixed rows: spotted, new grid square, best confirmed, best direct, range and
    // shoreline. With four age bands, a usual range and no openings this gives 4 + 6 + 1 = 11.
    const int rows = l.compact ? 0
                               : int(kAgeBands.size()) + 6 + (scene.usualKm.empty() ? 0 : 1) +
                                     (scene.openings.empty() ? 0 : 1);
    QFont bold = font;
    bold.setBold(true);
    // Measured in bold because the heading is painted in bold, which usually runs wider.
    l.width = QFontMetricsF(bold).horizontalAdvance(l.heading);
    for (const AgeBand& band : kAgeBands) {
        // The 20 is the symbol column to the left of each label, the same offset at which
        // drawLegend starts the text.
        l.width = std::max(l.width, 20 + fm.horizontalAdvance(QLatin1String(band.label)));
    }
    for (const char* label : {"best confirmed", kUsualLabel, kOpenLabel}) {
        l.width = std::max(l.width, 20 + fm.horizontalAdvance(QLatin1String(label)));
    }
    l.shoreline = coastline ? QStringLiteral("shoreline") : QStringLiteral("no coastline data");
    l.width = std::max(l.width, 20 + fm.horizontalAdvance(l.shoreline));
    // In the south-west corner: the north-west is where a European station's best DX often is.
    const double height = l.line * (rows + 1) + 8;
    // Anchored at the bottom, so more rows push the top edge up. With a line of 16 and 10 rows the
    // height is 16 * 11 + 8 = 184, and in a 600 high rectangle starting at 0 the box begins at
    // 410.
    l.box = QRectF(rect.left() + 6, rect.bottom() - 6 - height, l.width + 12, height);
    return l;
}

void drawLegend(QPainter& painter, const QRectF& rect, const MapScene& scene, const LegendLayout& l,
                bool coastline) {
    const QRectF& box = l.box;
    const QString& heading = l.heading;
    const double line = l.line;
    const double width = l.width;
    const bool compact = l.compact;
    const QString& shoreline = l.shoreline;
    QFont bold = mapFont(rect);
    bold.setBold(true);
    painter.setPen(QColor(160, 160, 160));
    painter.setBrush(QColor(255, 255, 255, 215));
    painter.drawRect(box);

    double y = box.top() + 4;
    const double x = box.left() + 6;
    painter.setPen(Qt::black);
    painter.setFont(bold);
    painter.drawText(QRectF(x, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, heading);
    painter.setFont(mapFont(rect));
    y += line;
    if (compact) {
        return;
    }
    // Paints one row and moves y down, so the order of the calls is the order on screen. The
    // symbol goes first and may set its own pen and brush; both are reset before the text. Its
    // centre at x + 7 leaves room for 7 pixels either side, ending 6 short of the label.
    auto row = [&](const QString& text, auto&& symbol) {
        symbol(QPointF(x + 7, y + line / 2));
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawText(QRectF(x + 20, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += line;
    };
    for (const AgeBand& band : kAgeBands) {
        row(QLatin1String(band.label), [&](QPointF at) {
            painter.setPen(QPen(band.colour.darker(160), 1));
            painter.setBrush(band.colour);
            painter.drawEllipse(at, kDotRadiusPx, kDotRadiusPx);
        });
    }
    row(QStringLiteral("spotted"), [&](QPointF at) {
        painter.setPen(QPen(Qt::black, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, kDotRadiusPx + 2, kDotRadiusPx + 2);
    });
    row(QStringLiteral("new grid square"), [&](QPointF at) {
        painter.setPen(QPen(kNewSquareColour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, kDotRadiusPx + 3, kDotRadiusPx + 3);
    });
    row(QStringLiteral("best confirmed"), [&](QPointF at) {
        painter.setPen(QPen(QColor(0, 140, 0), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(at - QPointF(6, 6), QSizeF(12, 12)));
    });
    row(QStringLiteral("best direct"), [&](QPointF at) {
        painter.setPen(QPen(QColor(190, 0, 190), 2));
        painter.setBrush(Qt::NoBrush);
        const QPointF diamond[] = {at + QPointF(0, -7), at + QPointF(7, 0), at + QPointF(0, 7),
                                   at + QPointF(-7, 0)};
        painter.drawPolygon(diamond, 4);
    });
    row(QStringLiteral("range"), [&](QPointF at) {
        painter.setPen(QPen(QColor(20, 120, 40), 1.5));
        painter.setBrush(QColor(60, 180, 80, 50));
        painter.drawRect(QRectF(at - QPointF(6, 5), QSizeF(12, 10)));
    });
    // The same test as in the row count, so the box has room for this row exactly when it is
    // drawn.
    if (!scene.usualKm.empty()) {
        row(QLatin1String(kUsualLabel), [&](QPointF at) {
            painter.setPen(usualPen());
            painter.drawLine(at - QPointF(7, 0), at + QPointF(7, 0));
        });
    }
    if (!scene.openings.empty()) {
        row(QLatin1String(kOpenLabel), [&](QPointF at) {
            QColor fill = kOpenColour;
            fill.setAlpha(80);
            painter.setPen(QPen(kOpenColour.darker(120), 1.2));
            painter.setBrush(fill);
            const QPointF wedge[] = {at + QPointF(-6, 5), at + QPointF(-2, -6),
                                     at + QPointF(6, -6)};
            painter.drawPolygon(wedge, 3);
        });
    }
    // Drawn with or without a coastline, as the row count assumes; without one the text is the
    // notice and the symbol column stays blank.
    row(shoreline, [&](QPointF at) {
        if (coastline) {
            painter.setPen(QPen(QColor(70, 105, 70), 1.2));
            painter.drawLine(at - QPointF(6, 0), at + QPointF(6, 0));
        }
    });
}

}  // namespace brenlow
