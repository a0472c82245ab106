/*
 * Draws the log's hourly history as a chart: stacked datagram bars with a DX line, or
 * farthest-position points over the usual band. historyChartFromLog() reads the hours into a plain
 * HistoryChart, and from there on the log is no longer needed. historyBuckets() groups those hours
 * into bars or points, and historyChartGeometry() derives the axis tops and the plot area from the
 * same buckets. drawHistoryChart() paints in layers: background, title, legend, axes, data, then
 * the frame lines. The helpers draw with the font set on the painter before them, so a font change
 * has to come before the axis calls.
 */
#include "map/history_chart.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "station_log/station_log.h"

namespace brenlow {
namespace {

using std::chrono::hours;

// The text size follows the chart's height within limits: 400 px high gives 12.5, cut to 12 px,
// and with a factor of 1.15 it gives 14. Geometry and drawing both measure with this function, so
// a changed factor in one needs the same change in the other, or the margins no longer fit the
// text.
QFont chartFont(const QRectF& rect, double factor = 1) {
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(std::max(8, int(std::clamp(rect.height() / 32, 10.0, 13.0) * factor)));
    return font;
}

// The step of a value axis (1, 2 or 5 times a power of ten) giving about four intervals.
double niceStep(double top) {
    // The floor of 1e-9 keeps log10 finite for a top of zero. For a top of 37, raw is 9.25 and
    // power is 1; 1, 2 and 5 are all too small, so the step becomes 10.
    const double raw = std::max(top, 1e-9) / 4;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0}) {
        // The tiny tolerance accepts a raw step that should equal the candidate but came out a
        // rounding error above it.
        if (raw <= f * power * (1 + 1e-9)) {
            return f * power;
        }
    }
    return 10 * power;
}

// Rounds the largest value up to a whole number of steps: 37 has a step of 10 and gives 40. With
// `whole` the step is at least 1. The result is above zero even for an empty chart, which leftY()
// and rightY() rely on when they divide by it.
double axisTop(double largest, bool whole) {
    // Written as a negation so that a NaN also ends here, not only zero and negative values.
    if (!(largest > 0)) {
        return 1;
    }
    double step = niceStep(largest);
    if (whole) {
        step = std::max(1.0, std::round(step));
    }
    // Taking 1e-9 off keeps a value that is already a multiple of the step from being pushed up
    // one step more by rounding.
    return std::ceil(largest / step - 1e-9) * step;
}

// Four significant digits, so 12500 reads "12.5k". The 'g' format would turn to an exponent from
// 10000 on ("1e+04"), which is why the thousands are split off at that value.
QString valueText(double v) {
    if (v >= 10000) {
        return QStringLiteral("%1k").arg(v / 1000, 0, 'g', 4);
    }
    return QString::number(v, 'g', 4);
}

// A local hour in calendar parts: month from 1 to 12, hour from 0 to 23.
struct DayHour {
    int year;
    unsigned month;
    unsigned day;
    int hour;
};

// The local day is relabelled as a system day only to reach the calendar conversion; no time zone
// is applied, so the parts are those of the local time passed in.
DayHour dayHour(HistoryHourTime t) {
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{std::chrono::sys_days(day.time_since_epoch())};
    return {int(ymd.year()), unsigned(ymd.month()), unsigned(ymd.day()), int((t - day).count())};
}

// Adding 11 before the remainder maps month 1 to index 0 and month 12 to index 11, and keeps the
// index inside the array for any other number.
QString monthName(unsigned month) {
    static constexpr std::array<const char*, 12> kNames = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return QLatin1String(kNames[(month + 11) % 12]);
}

QString dayText(const DayHour& d) {
    return QStringLiteral("%1 %2").arg(d.day).arg(monthName(d.month));
}

// One mark on the time axis: its local hour and the label under it.
struct TimeTick {
    HistoryHourTime at;
    QString text;
};

// Ticks on whole local hours, days or months, as many as the width has room for.
std::vector<TimeTick> timeTicks(const HistoryChart& chart, double widthPx, double labelPx) {
    // At least one hour, so an empty or reversed period still gets through the divisions below.
    const int64_t span = std::max<int64_t>(1, (chart.until - chart.from).count());
    const int most = std::max(2, int(widthPx / labelPx));
    std::vector<TimeTick> ticks;
    // The finest step whose ticks fit is taken. A week is 168 hours; with room for 13 labels, 168
    // / 12 = 14 is too many and 168 / 24 = 7 fits, so the ticks are daily.
    for (int step : {1, 2, 3, 6, 12, 24, 48, 96, 168, 336}) {
        if (span / step > most) {
            continue;
        }
        // Rounds the start up to a multiple of the step counted from the local epoch, which is a
        // midnight. Steps of 24 hours or more therefore land on midnights, and shorter ones on the
        // same hours each day. With a step of 24, hour 100 becomes 120.
        const int64_t first = (chart.from.time_since_epoch().count() + step - 1) / step * step;
        for (int64_t h = first; h <= chart.until.time_since_epoch().count(); h += step) {
            const HistoryHourTime at{hours(h)};
            const DayHour d = dayHour(at);
            // Midnight shows its date in place of "00:00", so a chart ticked by hours still tells
            // where a new day begins.
            ticks.push_back({at, step < 24 && d.hour != 0
                                     ? QStringLiteral("%1:00").arg(d.hour, 2, 10, QLatin1Char('0'))
                                     : dayText(d)});
        }
        return ticks;
    }
    // Months: their first days.
    DayHour d = dayHour(chart.from);
    int year = d.year;
    unsigned month = d.month;
    // A year is 8760 / 720 = 12 months of 30 days; with room for 13 labels that gives 12 / 13 + 1
    // = 1, a tick each month. Five years give 60 / 13 + 1 = 5, a tick each fifth month.
    const int every = std::max<int64_t>(1, span / (24 * 30) / most + 1);
    for (;;) {
        // The month moves on before the first tick, so no tick lies before the chart's start: a
        // period from 15 December begins with 1 January of the next year.
        month += unsigned(every);
        while (month > 12) {
            month -= 12;
            ++year;
        }
        const std::chrono::year_month_day first{std::chrono::year(year), std::chrono::month(month),
                                                std::chrono::day(1)};
        // The reverse of the relabelling in dayHour(): the calendar day becomes a local midnight
        // without a zone shift.
        const HistoryHourTime at{
            std::chrono::local_days(std::chrono::sys_days(first).time_since_epoch())};
        if (at > chart.until) {
            break;
        }
        // January carries the year instead of its name, which is the only place a monthly axis
        // tells the year.
        ticks.push_back({at, month == 1 ? QString::number(year) : monthName(month)});
    }
    return ticks;
}

bool anyHeard(const std::vector<HistoryBucket>& buckets) {
    return std::any_of(buckets.begin(), buckets.end(),
                       [](const HistoryBucket& b) { return b.hoursHeard > 0; });
}

// An entry of the legend; `line` picks a short stroke as its sample, otherwise it is a filled box.
struct LegendItem {
    QString text;
    HistorySeries series;
    bool line;
};

// Sets the legend flush right: the full width is measured first, then the entries run from left to
// right. `y` is the top of the text, not its baseline.
void drawLegend(QPainter& painter, const QRectF& rect, double y,
                const std::vector<LegendItem>& items) {
    painter.setFont(chartFont(rect, 0.95));
    const QFontMetricsF fm(painter.font());
    double width = 0;
    for (const LegendItem& item : items) {
        // 22 px for the sample and 14 px after the text; the drawing loop advances by the same
        // amounts, and the two must stay equal for the right edge to hold.
        width += 22 + fm.horizontalAdvance(item.text) + 14;
    }
    double x = rect.right() - 10 - width;
    for (const LegendItem& item : items) {
        QColor colour = historySeriesColour(item.series);
        if (item.series == HistorySeries::kUsual) {
            colour.setAlpha(90);  // as light as the band it stands for
        }
        const double mid = y + fm.height() / 2;
        if (item.line) {
            painter.setPen(QPen(colour, 2));
            painter.drawLine(QPointF(x, mid), QPointF(x + 16, mid));
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawRect(QRectF(x + 2, mid - 5, 12, 10));
        }
        x += 22;
        painter.setPen(QColor(40, 40, 40));
        painter.drawText(QPointF(x, y + fm.ascent()), item.text);
        x += fm.horizontalAdvance(item.text) + 14;
    }
}

// Draws the labels of one value axis. Only the left axis draws grid lines, since the right one has
// its own scale and its steps need not meet them.
void drawValueAxis(QPainter& painter, const HistoryChartGeometry& g, double top, bool right,
                   const QString& unit) {
    const QFontMetricsF fm(painter.font());
    const double step = niceStep(top);
    // Adding the step again and again can end a rounding error above `top`; the tolerance keeps
    // the topmost label from being lost.
    for (double v = 0; v <= top * (1 + 1e-9); v += step) {
        const double y = g.plot.bottom() - v / top * g.plot.height();
        if (!right) {
            painter.setPen(QPen(QColor(220, 224, 230), 1));
            painter.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
        }
        painter.setPen(QColor(60, 60, 60));
        const QString text = valueText(v);
        const double x =
            right ? g.plot.right() + 5 : g.plot.left() - 5 - fm.horizontalAdvance(text);
        painter.drawText(QPointF(x, y + fm.ascent() / 2 - 1), text);
    }
    painter.setPen(QColor(60, 60, 60));
    const double x = right ? g.plot.right() + 5 : g.plot.left() - 5 - fm.horizontalAdvance(unit);
    // The unit stands above the plot, and is held 2 px from the painter's left edge when it is
    // wider than the margin.
    painter.drawText(QPointF(std::max(2.0, x), g.plot.top() - fm.descent() - 3), unit);
}

void drawTimeAxis(QPainter& painter, const HistoryChart& chart, const HistoryChartGeometry& g) {
    const QFontMetricsF fm(painter.font());
    const double span = std::max<double>(1, double((chart.until - chart.from).count()));
    const auto xOf = [&](HistoryHourTime t) {
        return g.plot.left() + double((t - chart.from).count()) / span * g.plot.width();
    };
    // A sample of a long date label plus some air tells timeTicks() how many labels fit.
    const double labelPx = fm.horizontalAdvance(QStringLiteral("30 Dec")) + 16;
    double lastRight = -1e9;
    for (const TimeTick& tick : timeTicks(chart, g.plot.width(), labelPx)) {
        const double x = xOf(tick.at);
        painter.setPen(QPen(QColor(225, 228, 234), 1));
        painter.drawLine(QPointF(x, g.plot.top()), QPointF(x, g.plot.bottom()));
        painter.setPen(QColor(60, 60, 60));
        painter.drawLine(QPointF(x, g.plot.bottom()), QPointF(x, g.plot.bottom() + 4));
        const double w = fm.horizontalAdvance(tick.text);
        // Labels at the ends are pushed inward, so that they stick out of the plot by no more than
        // 20 px.
        const double left = std::clamp(x - w / 2, g.plot.left() - 20, g.plot.right() + 20 - w);
        // A label that would touch the one before it is left out, while its tick and grid line
        // stay.
        if (left > lastRight + 4) {
            painter.drawText(QPointF(left, g.plot.bottom() + 6 + fm.ascent()), tick.text);
            lastRight = left + w;
        }
    }
}

// A line through the buckets that have a value, broken at the gaps; with `points`, a dot on
// each, so a lone bucket between gaps shows too.
void drawSeriesLine(QPainter& painter, const std::vector<std::optional<QPointF>>& at,
                    const QColor& colour, bool points) {
    painter.setPen(QPen(colour, 2));
    painter.setBrush(Qt::NoBrush);
    QPolygonF line;
    // The loop goes one past the end, so the last run is drawn by the same branch that handles a
    // gap. With values at 0, 1, 2 and 4, a line joins the first three and 4 is left to its dot.
    for (std::size_t i = 0; i <= at.size(); ++i) {
        if (i < at.size() && at[i]) {
            line << *at[i];
        } else {
            if (line.size() > 1) {
                painter.drawPolyline(line);
            }
            line.clear();
        }
    }
    if (!points) {
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (const auto& p : at) {
        if (p) {
            painter.drawEllipse(*p, 2.5, 2.5);
        }
    }
}

// Bars for the channels, stacked from the bottom in the order of the list below, then the DX line
// over them on the other scale.
void drawRate(QPainter& painter, const std::vector<HistoryBucket>& buckets,
              const HistoryChartGeometry& g) {
    // Bars wider than 4 px get a gap of 15 percent, at most 2 px: a width of 10 leaves 1.5.
    // Narrower bars touch, since a gap would eat them up.
    const double gap = g.bucketWidth() > 4 ? std::min(2.0, g.bucketWidth() * 0.15) : 0;
    painter.setPen(Qt::NoPen);
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        const HistoryBucket& b = buckets[i];
        if (b.hoursHeard == 0) {
            continue;
        }
        const double left = g.bucketX(int(i)) - g.bucketWidth() / 2 + gap / 2;
        double base = 0;
        for (const auto& [value, series] :
             {std::pair{b.channelA, HistorySeries::kChannelA},
              std::pair{b.channelB, HistorySeries::kChannelB},
              std::pair{b.channelOther, HistorySeries::kChannelOther}}) {
            if (value <= 0) {
                continue;
            }
            painter.setBrush(historySeriesColour(series));
            // Each piece starts where the last one ended: 30 on channel A and 12 on B put B's bar
            // between 30 and 42.
            const double top = g.leftY(base + value);
            painter.drawRect(
                QRectF(QPointF(left, top), QPointF(left + g.bucketWidth() - gap, g.leftY(base))));
            base += value;
        }
    }
    // DX on the right axis.
    std::vector<std::optional<QPointF>> dx;
    // An unheard bucket goes in as an empty value rather than being skipped, because that is what
    // breaks the line there. A bucket that was heard without DX stays in it at zero.
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        dx.push_back(buckets[i].hoursHeard == 0
                         ? std::nullopt
                         : std::optional(QPointF(g.bucketX(int(i)), g.rightY(buckets[i].dx))));
    }
    // Under 5 px a bucket the dots would run together, so only the line is drawn.
    drawSeriesLine(painter, dx, historySeriesColour(HistorySeries::kDx), g.bucketWidth() >= 5);
}

// Farthest positions over the usual band. The band and its dashed median come first, so the points
// lie on top of them.
void drawRange(QPainter& painter, const HistoryChart& chart,
               const std::vector<HistoryBucket>& buckets, const HistoryChartGeometry& g) {
    if (chart.usual) {
        QColor band = historySeriesColour(HistorySeries::kUsual);
        band.setAlpha(55);
        painter.fillRect(QRectF(QPointF(g.plot.left(), g.leftY(chart.usual->highKm)),
                                QPointF(g.plot.right(), g.leftY(chart.usual->lowKm))),
                         band);
        painter.setPen(QPen(historySeriesColour(HistorySeries::kUsual), 1.2, Qt::DashLine));
        const double y = g.leftY(chart.usual->medianKm);
        painter.drawLine(QPointF(g.plot.left(), y), QPointF(g.plot.right(), y));
    }
    std::vector<std::optional<QPointF>> farthest;
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        // A negative distance means the bucket had no position and breaks the line; 0 km is a real
        // value and is drawn.
        farthest.push_back(
            buckets[i].farthestKm < 0
                ? std::nullopt
                : std::optional(QPointF(g.bucketX(int(i)), g.leftY(buckets[i].farthestKm))));
    }
    drawSeriesLine(painter, farthest, historySeriesColour(HistorySeries::kFarthest), true);
}

}  // namespace

// Drawing and geometry both take their buckets from here, so an index means the same bar in both.
std::vector<HistoryBucket> historyBuckets(const HistoryChart& chart) {
    return historyBuckets(chart.hours, chart.from, chart.until);
}

QString historyChartTitle(const HistoryChart& chart) {
    const bool rate = chart.kind == HistoryChartKind::kRate;
    QString title =
        rate ? QStringLiteral("Datagrams per hour") : QStringLiteral("Farthest position per hour");
    if (!chart.periodLabel.empty()) {
        title += QStringLiteral(", ") + QString::fromStdString(chart.periodLabel);
    }
    // The step comes from the period's length alone, so the title names it even when no hour was
    // heard. A step of 24 reads "1 day", 48 "2 days" and 6 "6 hours".
    const int step = historyBucketHours(chart.until - chart.from);
    if (step > 1) {
        const QString span =
            step % 24 == 0 ? QStringLiteral("%1 day%2").arg(step / 24).arg(step == 24 ? "" : "s")
                           : QStringLiteral("%1 hours").arg(step);
        title += rate ? QStringLiteral(" (bars of %1)").arg(span)
                      : QStringLiteral(" (points of %1)").arg(span);
    }
    return title;
}

// The one source of colours for the legend and the data, which keeps the two in agreement.
QColor historySeriesColour(HistorySeries series) {
    switch (series) {
        case HistorySeries::kChannelA:
            return QColor(40, 100, 190);
        case HistorySeries::kChannelB:
            return QColor(110, 175, 235);
        case HistorySeries::kChannelOther:
            return QColor(170, 170, 170);
        case HistorySeries::kDx:
            return QColor(215, 25, 28);
        case HistorySeries::kFarthest:
            return QColor(20, 120, 40);
        case HistorySeries::kUsual:
            return QColor(70, 90, 150);
    }
    return Qt::black;
}

// Fits the axes to the data, then takes from `rect` the room that title, legend and labels need.
// The remainder is the plot.
HistoryChartGeometry historyChartGeometry(const QRectF& rect, const HistoryChart& chart) {
    HistoryChartGeometry g;
    const std::vector<HistoryBucket> buckets = historyBuckets(chart);
    g.buckets = int(buckets.size());
    double left = 0, right = 0;
    for (const HistoryBucket& b : buckets) {
        if (chart.kind == HistoryChartKind::kRate) {
            // The bars are stacked, so the axis has to hold the sum of the channels and not the
            // largest of them.
            left = std::max(left, b.channelA + b.channelB + b.channelOther);
            right = std::max(right, b.dx);
        } else {
            left = std::max(left, double(b.farthestKm));
        }
    }
    // The band counts too, or its upper edge would leave the plot in a period of poor range.
    if (chart.kind == HistoryChartKind::kRange && chart.usual) {
        left = std::max(left, double(chart.usual->highKm));
    }
    g.leftMax = axisTop(left, true);
    // Below 4 the right axis may use fractions: a largest DX rate of 0.6 gives a top of 0.6, where
    // whole steps would give 1 and a flatter line.
    g.rightMax = axisTop(right, right >= 4);
    const QFontMetricsF title(chartFont(rect, 1.15));
    const QFontMetricsF fm(chartFont(rect));
    // The extra "0" leaves room for labels that are wider than the top value's own.
    const double leftLabels = fm.horizontalAdvance(valueText(g.leftMax) + QStringLiteral("0")) + 10;
    const double rightLabels =
        chart.kind == HistoryChartKind::kRate
            ? fm.horizontalAdvance(valueText(g.rightMax) + QStringLiteral("0")) + 10
            : 16;
    // Room for the title and two lines of text. It uses the title's full size, so the plot stays
    // in place when the title is shrunk.
    const double top = title.height() + fm.height() * 2 + 14;
    const double bottom = fm.height() + 12;
    g.plot = QRectF(QPointF(rect.left() + std::max(leftLabels, 30.0), rect.top() + top),
                    QPointF(rect.right() - std::max(rightLabels, 16.0), rect.bottom() - bottom));
    return g;
}

// Paints the whole chart inside `rect`; the painter's state is saved and restored around it.
void drawHistoryChart(QPainter& painter, const QRectF& rect, const HistoryChart& chart) {
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, Qt::white);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool rate = chart.kind == HistoryChartKind::kRate;
    const std::vector<HistoryBucket> buckets = historyBuckets(chart);
    const HistoryChartGeometry g = historyChartGeometry(rect, chart);

    // The title shrinks to fit a narrow chart rather than lose its end.
    QFont bold = chartFont(rect, 1.15);
    bold.setBold(true);
    const QString title = historyChartTitle(chart);
    while (bold.pixelSize() > 8 &&
           QFontMetricsF(bold).horizontalAdvance(title) > rect.width() - 20) {
        bold.setPixelSize(bold.pixelSize() - 1);
    }
    painter.setFont(bold);
    painter.setPen(Qt::black);
    const QFontMetricsF titleMetrics(bold);
    painter.drawText(QPointF(rect.left() + 10, rect.top() + 6 + titleMetrics.ascent()), title);
    std::vector<LegendItem> legend;
    if (rate) {
        legend = {{QStringLiteral("channel A"), HistorySeries::kChannelA, false},
                  {QStringLiteral("channel B"), HistorySeries::kChannelB, false},
                  {QStringLiteral("other"), HistorySeries::kChannelOther, false},
                  {QStringLiteral("DX per hour (right)"), HistorySeries::kDx, true}};
    } else {
        legend = {{QStringLiteral("farthest km"), HistorySeries::kFarthest, true}};
        if (chart.usual) {
            legend.push_back(
                {QStringLiteral("usual (median, middle half)"), HistorySeries::kUsual, false});
        }
    }
    drawLegend(painter, rect, rect.top() + 10 + titleMetrics.height(), legend);

    painter.setFont(chartFont(rect));
    // The axes come before the data, so the grid lines run beneath the bars and points.
    drawTimeAxis(painter, chart, g);
    drawValueAxis(painter, g, g.leftMax, false,
                  rate ? QStringLiteral("datagrams") : QStringLiteral("km"));
    if (rate) {
        drawValueAxis(painter, g, g.rightMax, true, QStringLiteral("DX"));
    }
    // Without a single heard hour the axes still appear, with the message in the middle of the
    // plot.
    if (!anyHeard(buckets)) {
        QFont big = chartFont(rect, 1.3);
        painter.setFont(big);
        painter.setPen(QColor(110, 110, 110));
        painter.drawText(g.plot, Qt::AlignCenter, QLatin1String(kNoHistoryText));
    } else if (rate) {
        drawRate(painter, buckets, g);
    } else {
        drawRange(painter, chart, buckets, g);
    }
    // The frame is drawn last, as the bars would otherwise cover the base line.
    painter.setPen(QPen(QColor(90, 90, 90), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(g.plot.bottomLeft(), g.plot.bottomRight());
    painter.drawLine(g.plot.bottomLeft(), g.plot.topLeft());
    if (rate) {
        painter.drawLine(g.plot.bottomRight(), g.plot.topRight());
    }
    painter.restore();
}

// The size is raised to at least 1 by 1, because a QPainter cannot paint on a null image.
QImage renderHistoryChart(const HistoryChart& chart, QSize size) {
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawHistoryChart(painter, QRectF(QPointF(0, 0), QSizeF(image.size())), chart);
    painter.end();
    return image;
}

// Reads the period from the log, widened to whole hours: 10:20 to 12:05 becomes 10:00 to 13:00.
HistoryChart historyChartFromLog(StationLog& log, HistoryChartKind kind, LocalTime from,
                                 LocalTime until, std::string periodLabel) {
    HistoryChart chart;
    chart.kind = kind;
    chart.from = std::chrono::floor<hours>(from);
    chart.until = std::chrono::ceil<hours>(until);
    chart.periodLabel = std::move(periodLabel);
    if (kind == HistoryChartKind::kRange) {
        // The usual band wants the month before the end, whatever the period.
        const LocalTime monthBefore = LocalTime(chart.until) - hours(24 * 30);
        std::vector<HistoryHour> rows =
            log.history(std::min(LocalTime(chart.from), monthBefore), LocalTime(chart.until));
        // The usual band is worked out while the rows still hold the whole month; the erase after
        // it drops the hours before the period, which must not be drawn.
        chart.usual = usualFarthest(rows, chart.until);
        rows.erase(std::remove_if(rows.begin(), rows.end(),
                                  [&](const HistoryHour& h) { return h.hour < chart.from; }),
                   rows.end());
        chart.hours = std::move(rows);
    } else {
        chart.hours = log.history(LocalTime(chart.from), LocalTime(chart.until));
    }
    return chart;
}

}  // namespace brenlow
