#include "map/history_chart.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "station_log/station_log.h"

namespace brenlow {
namespace {

using std::chrono::hours;

// 14 December 2024, 00:00 local.
const HistoryHourTime kDay{
    std::chrono::local_days(std::chrono::year(2024) / 12 / 14).time_since_epoch()};

HistoryHour row(int hour, int64_t a, int64_t b, int64_t other, int64_t dx, int32_t farthest) {
    HistoryHour h;
    h.hour = kDay + hours(hour);
    h.channelA = a;
    h.channelB = b;
    h.channelOther = other;
    h.datagrams = a + b + other;
    h.dx = dx;
    h.farthestKm = farthest;
    return h;
}

HistoryChart day(HistoryChartKind kind, std::vector<HistoryHour> rows) {
    HistoryChart chart;
    chart.kind = kind;
    chart.from = kDay;
    chart.until = kDay + hours(24);
    chart.periodLabel = "last 24 hours";
    chart.hours = std::move(rows);
    return chart;
}

bool near(const QColor& a, const QColor& b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(HistoryChart, BucketsKeepLongPeriodsReadable) {
    const struct {
        int spanHours, bucketHours;
    } cases[] = {
        {1, 1},         {24, 1},         {120, 1},  // up to 120 hours: one bar an hour
        {121, 2},       {24 * 7, 2},     {24 * 30, 6},     {24 * 60, 12},
        {24 * 120, 24}, {24 * 365, 168}, {24 * 3650, 168},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(historyBucketHours(hours(c.spanHours)), c.bucketHours) << c.spanHours;
    }
}

TEST(HistoryChart, BucketsAreMeansOverTheHoursHeardAndGapsWhereNone) {
    HistoryChart week = day(HistoryChartKind::kRate, {});
    week.until = kDay + hours(24 * 7);
    // Two-hour buckets: hours 0 and 1 share one, hour 3 is alone in the next, 4-5 are a gap.
    week.hours = {row(0, 100, 50, 0, 2, 300), row(1, 300, 50, 10, 0, 800), row(3, 40, 0, 0, 4, -1)};
    // Datagrams the channels miss count as other.
    week.hours.push_back(row(6, 10, 0, 0, 0, 100));
    week.hours.back().datagrams = 30;
    const std::vector<HistoryBucket> b = historyBuckets(week);
    ASSERT_EQ(b.size(), 84u);
    EXPECT_EQ(b[0].hoursHeard, 2);
    EXPECT_DOUBLE_EQ(b[0].channelA, 200);
    EXPECT_DOUBLE_EQ(b[0].channelB, 50);
    EXPECT_DOUBLE_EQ(b[0].channelOther, 5);
    EXPECT_DOUBLE_EQ(b[0].dx, 1);
    EXPECT_EQ(b[0].farthestKm, 800);
    EXPECT_EQ(b[1].hoursHeard, 1);
    EXPECT_DOUBLE_EQ(b[1].dx, 4);
    EXPECT_EQ(b[1].farthestKm, -1);
    EXPECT_EQ(b[2].hoursHeard, 0);
    EXPECT_DOUBLE_EQ(b[3].channelOther, 20);
    // Rows outside the period are left out.
    week.hours = {row(-1, 5, 5, 5, 5, 5), row(24 * 7, 5, 5, 5, 5, 5)};
    for (const HistoryBucket& bucket : historyBuckets(week)) {
        EXPECT_EQ(bucket.hoursHeard, 0);
    }
}

// A period that ends within an hour takes that hour in: 24 hours up to 10:30 run from 10:00 the
// day before to 11:00, so the hour under way has its bar; one that ends on the hour stops there.
TEST(HistoryChart, FromTheLogThePeriodTakesInTheHoursItTouches) {
    char folder[] = "/tmp/brenlow-chart-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/brenlow.sqlite";
    {
        auto log = StationLog::openForWriting(path, LocalTime(kDay + hours(12)));
        LogBatch batch;
        for (int h = 0; h <= 11; ++h) {
            batch.hours.push_back(row(h, 10, 0, 0, 0, 100 + h));
        }
        log->write(batch);
    }
    auto log = StationLog::openReadOnly(path);
    const LocalTime at1030 = LocalTime(kDay + hours(10)) + std::chrono::minutes(30);
    const struct {
        const char* what;
        LocalTime from, until;
        int first, last;  // hours of the day of the first and last rows drawn
    } cases[] = {
        {"to 10:30", at1030 - hours(24), at1030, 0, 10},
        {"to 10:00:00.001", LocalTime(kDay + hours(10)) + std::chrono::milliseconds(1),
         LocalTime(kDay + hours(10)) + std::chrono::milliseconds(1), 10, 10},
        {"to 10:00", LocalTime(kDay + hours(8)), LocalTime(kDay + hours(10)), 8, 9},
        {"from 08:30", LocalTime(kDay + hours(8)) + std::chrono::minutes(30), at1030, 8, 10},
    };
    for (const auto& c : cases) {
        for (const HistoryChartKind kind : {HistoryChartKind::kRate, HistoryChartKind::kRange}) {
            const HistoryChart chart = historyChartFromLog(*log, kind, c.from, c.until, "p");
            ASSERT_FALSE(chart.hours.empty()) << c.what;
            EXPECT_EQ(chart.hours.front().hour, kDay + hours(c.first)) << c.what;
            EXPECT_EQ(chart.hours.back().hour, kDay + hours(c.last)) << c.what;
            EXPECT_EQ(chart.until, std::chrono::ceil<hours>(c.until)) << c.what;
        }
    }
    log.reset();
    std::filesystem::remove_all(folder);
}

TEST(HistoryChart, TitleNamesWhatAndWhenAndTheBucket) {
    HistoryChart chart = day(HistoryChartKind::kRate, {});
    EXPECT_EQ(historyChartTitle(chart), QStringLiteral("Datagrams per hour, last 24 hours"));
    chart.kind = HistoryChartKind::kRange;
    chart.until = kDay + hours(24 * 30);
    chart.periodLabel = "last 30 days";
    EXPECT_EQ(historyChartTitle(chart),
              QStringLiteral("Farthest position per hour, last 30 days (points of 6 hours)"));
}

// Each row's bar or point lands where the geometry says, in its series' colour; an hour with
// nothing stays blank.
TEST(HistoryChart, DrawsBarsLinesAndBandWhereTheRowsSay) {
    const QSize size(960, 480);
    const QRectF rect(QPointF(0, 0), QSizeF(size));
    struct Probe {
        int bucket;
        double value;  // on the left axis; the pixel just inside the bar's end or the point
        HistorySeries series;
    };
    const struct Case {
        const char* name;
        HistoryChart chart;
        std::vector<Probe> probes;
        std::vector<int> blank;  // buckets with nothing drawn half-way up
    } cases[] = {
        {"channel A alone",
         day(HistoryChartKind::kRate, {row(5, 1000, 0, 0, 0, -1)}),
         {{5, 500, HistorySeries::kChannelA}},
         {4, 6}},
        {"A under B under other",
         day(HistoryChartKind::kRate, {row(10, 400, 400, 200, 0, -1)}),
         {{10, 200, HistorySeries::kChannelA},
          {10, 600, HistorySeries::kChannelB},
          {10, 900, HistorySeries::kChannelOther}},
         {9, 11}},
        {"farthest points",
         day(HistoryChartKind::kRange, {row(2, 10, 0, 0, 0, 600), row(20, 10, 0, 0, 0, 1200)}),
         {{2, 600, HistorySeries::kFarthest}, {20, 1200, HistorySeries::kFarthest}},
         {}},
    };
    for (const Case& c : cases) {
        const QImage image = renderHistoryChart(c.chart, size);
        ASSERT_EQ(image.size(), size) << c.name;
        const HistoryChartGeometry g = historyChartGeometry(rect, c.chart);
        for (const Probe& p : c.probes) {
            const QPoint at(int(g.bucketX(p.bucket)), int(g.leftY(p.value)));
            const QColor got = image.pixelColor(at);
            EXPECT_TRUE(near(got, historySeriesColour(p.series)))
                << c.name << ": bucket " << p.bucket << " at " << p.value << " is "
                << got.name().toStdString();
        }
        for (int bucket : c.blank) {
            const QPoint at(int(g.bucketX(bucket)), int(g.plot.center().y()));
            EXPECT_TRUE(near(image.pixelColor(at), Qt::white, 40))
                << c.name << ": bucket " << bucket << " is "
                << image.pixelColor(at).name().toStdString();
        }
    }

    // DX per hour on the right axis, in its own colour.
    const HistoryChart dx = day(HistoryChartKind::kRate, {row(8, 100, 0, 0, 6, -1)});
    const HistoryChartGeometry g = historyChartGeometry(rect, dx);
    EXPECT_TRUE(
        near(renderHistoryChart(dx, size).pixelColor(QPoint(int(g.bucketX(8)), int(g.rightY(6)))),
             historySeriesColour(HistorySeries::kDx), 40));

    // The usual band: tinted between its quartiles, clear above.
    HistoryChart range = day(HistoryChartKind::kRange, {row(3, 1, 0, 0, 0, 2000)});
    range.usual = FarthestBand{400, 500, 700};
    const QImage banded = renderHistoryChart(range, size);
    const HistoryChartGeometry rg = historyChartGeometry(rect, range);
    const int x = int(rg.bucketX(15));
    const QColor inBand = banded.pixelColor(QPoint(x, int(rg.leftY(600))));
    const QColor above = banded.pixelColor(QPoint(x, int(rg.leftY(1250))));
    EXPECT_LT(inBand.red(), 235) << inBand.name().toStdString();
    EXPECT_GT(inBand.blue(), inBand.red()) << inBand.name().toStdString();
    EXPECT_TRUE(near(above, Qt::white, 20)) << above.name().toStdString();
}

// Nothing in the period: no bars, and the chart says so in its middle.
TEST(HistoryChart, EmptyPeriodSaysNoHistoryYet) {
    for (const HistoryChartKind kind : {HistoryChartKind::kRate, HistoryChartKind::kRange}) {
        const HistoryChart empty = day(kind, {});
        const QImage image = renderHistoryChart(empty, QSize(800, 400));
        const HistoryChartGeometry g = historyChartGeometry(QRectF(0, 0, 800, 400), empty);
        int dark = 0;
        const QRect middle =
            g.plot.toRect().adjusted(int(g.plot.width() / 3), 0, -int(g.plot.width() / 3), 0);
        for (int y = middle.top() + 1; y < middle.bottom(); ++y) {
            for (int x = middle.left(); x < middle.right(); ++x) {
                dark += image.pixelColor(x, y).lightness() < 160 ? 1 : 0;
            }
        }
        // The words, and nothing else there: only a text's worth of pixels.
        EXPECT_GT(dark, 50);
        EXPECT_LT(dark, 3000);
    }
    EXPECT_STREQ(kNoHistoryText, "No history yet");
}

}  // namespace
}  // namespace brenlow
