#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "station_log/log_history.h"

class QPainter;

namespace brenlow {

class StationLog;

// The two charts of the log's hourly history: "rate" is datagrams per hour by channel with
// the DX per hour; "range" is the farthest position per hour against the usual band.
enum class HistoryChartKind { kRate, kRange };

// Everything one chart shows: plain data, from the log.
struct HistoryChart {
    HistoryChartKind kind = HistoryChartKind::kRate;
    HistoryHourTime from{};          // the period's first hour
    HistoryHourTime until{};         // the hour after its last
    std::string periodLabel;         // "last 24 hours"
    std::vector<HistoryHour> hours;  // the period's, oldest first; an hour missing: nothing heard
    std::optional<FarthestBand> usual;  // the usual farthest at the period's end
};

// The chart of [from, until) from the log: its hours, and for the range the usual band of the
// month before its end. Throws what the log throws.
HistoryChart historyChartFromLog(StationLog& log, HistoryChartKind kind, LocalTime from,
                                 LocalTime until, std::string periodLabel);

// The periods the window offers, in the order of its buttons.
struct HistoryPeriod {
    const char* button;
    const char* label;
    std::chrono::hours span;
};
inline constexpr HistoryPeriod kHistoryPeriods[] = {
    {"24 h", "last 24 hours", std::chrono::hours(24)},
    {"7 d", "last 7 days", std::chrono::hours(24 * 7)},
    {"30 d", "last 30 days", std::chrono::hours(24 * 30)},
    {"1 y", "last year", std::chrono::hours(24 * 365)},
};

// The chart's bars or points, by the one rule of historyBuckets.
std::vector<HistoryBucket> historyBuckets(const HistoryChart& chart);

// "Datagrams per hour, last 24 hours", with how many hours a bar stands for when more than one.
QString historyChartTitle(const HistoryChart& chart);

enum class HistorySeries { kChannelA, kChannelB, kChannelOther, kDx, kFarthest, kUsual };
QColor historySeriesColour(HistorySeries series);

// Where the chart puts things in `rect`: drawing and the tests share it.
struct HistoryChartGeometry {
    QRectF plot;
    int buckets = 0;
    double leftMax = 1;   // the left axis's top: datagrams per hour, or km
    double rightMax = 1;  // the right axis's top: DX per hour (rate only)
    double bucketX(int bucket) const { return plot.left() + (bucket + 0.5) * bucketWidth(); }
    double bucketWidth() const { return plot.width() / std::max(1, buckets); }
    double leftY(double value) const { return plot.bottom() - value / leftMax * plot.height(); }
    double rightY(double value) const { return plot.bottom() - value / rightMax * plot.height(); }
};
HistoryChartGeometry historyChartGeometry(const QRectF& rect, const HistoryChart& chart);

// Said in the middle of a chart with no hour in its period.
inline constexpr const char* kNoHistoryText = "No history yet";

void drawHistoryChart(QPainter& painter, const QRectF& rect, const HistoryChart& chart);
QImage renderHistoryChart(const HistoryChart& chart, QSize size);

}  // namespace brenlow
