#pragma once

#include <QPainter>
#include <QRectF>
#include <QString>

#include "map/map_drawing.h"

namespace brenlow {

// The legend's counts: "N ships, M receptions".
QString legendCounts(const MapScene& scene);

// Where the legend goes and what its heading says; the labels keep clear of its box.
struct LegendLayout {
    QString heading;
    QString shoreline;
    bool compact = false;
    double line = 0;
    double width = 0;
    QRectF box;
};
LegendLayout legendLayout(const QRectF& rect, const MapScene& scene, const MapView& view,
                          bool coastline);
void drawLegend(QPainter& painter, const QRectF& rect, const MapScene& scene, const LegendLayout& l,
                bool coastline);

}  // namespace brenlow
