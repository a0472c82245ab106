// `brenlow-log plot`: the DX map of a period of the log as a PNG, drawn by the window's own
// map code on Qt's offscreen platform, so it works with no display.
#include "log_tool/brenlow_log_plot.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "geo/locator.h"
#include "map/history_chart.h"
#include "map/map_drawing.h"
#include "platform/clock.h"
#include "settings/settings_store.h"
#include "station/map_scene.h"
#include "station_log/log_time.h"
#include "station_log/usual_from_log.h"

namespace brenlow {
namespace {

// The options of `plot` as typed. What was not given stays empty, so later steps can tell a
// missing option from a given one and choose their own default. A `size` with height 0 stands for
// a bare PX, as a typed height is at least 100; runChart and runPlot turn that 0 into a real
// height before drawing.
struct PlotOptions {
    std::string out;
    std::optional<int> hours;
    std::optional<std::chrono::local_days> since, until;
    std::optional<QSize> size;
    std::string locator;
    std::optional<HistoryChartKind> chart;
};

// "PX" (a square map; a chart half as high) or "WIDTHxHEIGHT".
std::string takeSize(std::string_view value, std::optional<QSize>& size) {
    // "800" gives QSize(800, 0) and "1200x600" gives QSize(1200, 600). The split is at the first
    // x, so in "800x600x2" the height text is "600x2", which wholeNumber refuses, as it does the
    // empty half of "x600".
    const auto x = value.find('x');
    if (x == std::string_view::npos) {
        const auto side = wholeNumber(value, 100, 8000);
        if (side) {
            size = QSize(*side, 0);
        }
        return side ? "" : "--size must be a whole number of pixels from 100 to 8000";
    }
    const auto width = wholeNumber(value.substr(0, x), 100, 8000);
    const auto height = wholeNumber(value.substr(x + 1), 100, 8000);
    if (width && height) {
        size = QSize(*width, *height);
    }
    return width && height ? "" : "--size must be PX or WIDTHxHEIGHT, each from 100 to 8000";
}

// Fills `o` from the command's arguments and then checks what a single option can't show: that
// --out is there and that the two ways of naming a period are not mixed. On false the error is
// already printed and `status` holds the exit status, so the caller just returns it.
bool readPlotOptions(LogCommandContext& c, PlotOptions& o, int& status) {
    const bool read = readLogOptions(
        c, {"--out", "--hours", "--since", "--until", "--size", "--locator", "--chart"}, {},
        [&o](std::string_view name, std::string_view value) -> std::string {
            if (name == "--out") {
                o.out = std::string(value);
                return o.out.empty() ? "--out needs a file name" : "";
            }
            if (name == "--hours") {
                o.hours = wholeNumber(value, 1, 24 * 366 * 10);
                return o.hours ? "" : "--hours must be a whole number of hours, 1 or more";
            }
            if (name == "--size") {
                return takeSize(value, o.size);
            }
            if (name == "--chart") {
                if (value == "rate") {
                    o.chart = HistoryChartKind::kRate;
                } else if (value == "range") {
                    o.chart = HistoryChartKind::kRange;
                } else {
                    return "--chart must be rate or range";
                }
                return "";
            }
            if (name == "--locator") {
                o.locator = NormalizeLocator(value);
                return IsValidLocator(o.locator)
                           ? ""
                           : "--locator must be a Maidenhead locator such as JO22HC";
            }
            // The names tested above have returned by now, so what is left of the allowed list is
            // --since or --until. A new option added to that list needs its own branch before this
            // line, or it would be read as --until.
            return takeLogDate(name, value, name == "--since" ? o.since : o.until);
        },
        status);
    if (!read) {
        return false;
    }
    if (o.out.empty()) {
        status = logUsageError(c.err, "plot needs --out FILE.png");
        return false;
    }
    if (o.hours && (o.since || o.until)) {
        status = logUsageError(c.err, "--hours goes without --since and --until");
        return false;
    }
    return true;
}

// The station's locator from config.ini beside the log, where the program keeps both.
std::string locatorBeside(const std::string& dbPath) {
    // "/data/log.db" leads to "/data/config.ini"; a path with no slash leads to config.ini in the
    // current folder. A file that can't be read, a missing key and a locator that isn't valid all
    // give an empty string, which runPlot reports as a missing locator.
    const auto slash = dbPath.rfind('/');
    const std::string ini =
        (slash == std::string::npos ? std::string() : dbPath.substr(0, slash + 1)) + "config.ini";
    std::ifstream in(ini, std::ios::binary);
    if (!in) {
        return {};
    }
    std::stringstream text;
    text << in.rdbuf();
    const auto value = profileLookup(text.str(), kSettingsSection, kMyLocatorKey.name);
    return value && IsValidLocator(NormalizeLocator(*value)) ? NormalizeLocator(*value)
                                                             : std::string();
}

// Seconds since the epoch of a log time: only differences are used.
std::optional<double> logSeconds(const std::string& time) {
    const auto t = parseLogTime(time);
    if (!t) {
        return std::nullopt;
    }
    return std::chrono::duration<double>(t->time_since_epoch()).count();
}

// The period of the picture: its log time texts, its end and its name ("last 24 hours").
struct PlotPeriod {
    std::string from, until;
    std::optional<LocalTime> fromTime, untilTime;
    std::string label;
};

// Turns the options into one period for both the map and the chart. A side not asked for stays
// empty, as text and as time, and means no limit there. readPlotOptions has made sure that --hours
// comes without the two dates, so the first branch can return early.
PlotPeriod plotPeriod(const PlotOptions& o) {
    PlotPeriod p;
    if (o.hours) {
        // `until` stays empty though untilTime is set: the query for the map runs to the log's
        // end, while the time is kept for work that needs a fixed end, such as the usual range.
        const LocalTime now = SystemClock().now();
        p.fromTime = now - std::chrono::hours(*o.hours);
        p.untilTime = now;
        p.from = logTimeText(*p.fromTime);
        p.label = std::string("last ");
        p.label += *o.hours == 1 ? std::string("hour") : std::to_string(*o.hours) + " hours";
        return p;
    }
    if (o.since) {
        p.fromTime = LocalTime(*o.since);
        p.from = logTimeText(*p.fromTime);
    }
    if (o.until) {
        // The end is the midnight after the last day named, so that day is included whole. --until
        // 2024-05-03 gives an end of 2024-05-04 00:00:00, while the label below still shows
        // 2024-05-03.
        p.untilTime = LocalTime(*o.until + std::chrono::days(1));
        p.until = logTimeText(*p.untilTime);
    }
    p.label = o.since || o.until ? (o.since ? logDateText(*o.since) : std::string("...")) + " to " +
                                       (o.until ? logDateText(*o.until) : std::string("..."))
                                 : std::string("all of the log");
    return p;
}

// Qt draws text only with an application object; no display is needed offscreen.
int savePicture(LogCommandContext& c, const std::string& out, const std::function<QImage()>& draw) {
    // A platform chosen in the environment is kept. This has to come before the application object
    // is made, since Qt picks its platform while constructing it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Qt keeps references to argc and argv, so they are locals that outlive `app`. The picture is
    // made through `draw` rather than passed in ready, because its text can be drawn only while
    // `app` exists.
    int argc = 1;
    char name[] = "brenlow-log";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    if (!draw().save(QString::fromStdString(out), "PNG")) {
        c.err << "brenlow-log: cannot write " << out << "\n";
        return 2;
    }
    return 0;
}

// Draws the hourly history and needs no locator, which is why runPlot comes here before it looks
// for one. Unlike the map, a chart needs both ends of its time axis, so the open sides of the
// period are filled in here: the end with the present, the start from the log.
int runChart(LogCommandContext& c, const PlotOptions& o) {
    const PlotPeriod p = plotPeriod(o);
    const LocalTime until = p.untilTime.value_or(SystemClock().now());
    LocalTime from = until - std::chrono::hours(24);
    if (p.fromTime) {
        from = *p.fromTime;
    } else {
        // All of the log: from its first hour kept.
        const auto all = c.log.history(LocalTime{}, until);
        // With an empty log the start stays 24 hours before the end, so there is still an axis to
        // draw.
        if (!all.empty()) {
            from = LocalTime(all.front().hour);
        }
    }
    // A period that starts after its end (a --since still to come): a day of nothing.
    const LocalTime end = until > from ? until : from + std::chrono::hours(24);
    const HistoryChart chart = historyChartFromLog(c.log, *o.chart, from, end, p.label);
    QSize size = o.size.value_or(QSize(1000, 500));
    // A bare --size 1200 becomes 1200 x 600. The floor of 100 matters for widths under 200: 150
    // would give 75 and gets 100, the least height that can be typed.
    if (size.height() == 0) {
        size.setHeight(std::max(100, size.width() / 2));
    }
    const int status = savePicture(c, o.out, [&] { return renderHistoryChart(chart, size); });
    if (status == 0) {
        c.out << "brenlow-log: " << chart.hours.size() << " hours drawn to " << o.out << "\n";
    }
    return status;
}

int runPlot(LogCommandContext& c) {
    PlotOptions o;
    int status = 0;
    if (!readPlotOptions(c, o, status)) {
        return status;
    }
    // `chart` holds a value here, which runChart relies on when it reads *o.chart without a check.
    if (o.chart) {
        return runChart(c, o);
    }
    if (o.locator.empty()) {
        o.locator = locatorBeside(c.dbPath);
    }
    if (o.locator.empty()) {
        return logUsageError(c.err,
                             "plot needs the station's locator: --locator LOC (or MyLocator in "
                             "the config.ini beside the log)");
    }

    const PlotPeriod period = plotPeriod(o);
    const std::string& from = period.from;
    const std::string& until = period.until;
    std::string label = period.label;
    // The label begins a title on the map, so "last 24 hours" becomes "Last 24 hours". plotPeriod
    // gives no empty label, so label[0] exists; the cast keeps a char with a negative value out of
    // toupper, where it would be undefined.
    label[0] = char(std::toupper(static_cast<unsigned char>(label[0])));

    MapScene scene;
    scene.stationLocator = o.locator;
    scene.stationLatitude = LocatorLatitude(o.locator);
    scene.stationLongitude = LocatorLongitude(o.locator);
    scene.periodLabel = label;
    // Streamed into one mark per ship: memory follows the ships, never the receptions.
    ShipMarks ships;
    // `newest` is tracked by comparing times, so it doesn't depend on the order in which the log
    // hands out its receptions.
    std::optional<double> newest;
    std::optional<LoggedReception> bestConfirmed, bestDirect;
    FirstOfSquares firstOfSquares(c.log);
    c.log.forEachReception(from, until, [&](const LoggedReception& r) {
        const auto t = logSeconds(r.time);
        if (t && (!newest || *t > *newest)) {
            newest = t;
        }
        // A reception whose time can't be read is still drawn and counted, with time 0, but it
        // doesn't move `newest`.
        ships.add(mapDotFromLog(r, firstOfSquares.take(r)), t.value_or(0));
        // The strict comparison keeps the first of equal distances. The reception is copied
        // because `r` refers to a row that belongs to the walk through the log, and the best ones
        // are needed after it.
        if (r.confirmed() && (!bestConfirmed || r.km > bestConfirmed->km)) {
            bestConfirmed = r;
        }
        if (r.direct() && (!bestDirect || r.km > bestDirect->km)) {
            bestDirect = r;
        }
    });
    if (bestConfirmed) {
        ships.markBest(static_cast<int32_t>(bestConfirmed->mmsi), true);
    }
    if (bestDirect) {
        ships.markBest(static_cast<int32_t>(bestDirect->mmsi), false);
    }
    // Ages are counted back from the end of the picture: now for --hours, else its newest DX,
    // so a day replayed long ago still shows how the opening went.
    std::optional<double> end = newest;
    if (o.hours) {
        // The present goes through log text and back, so it is parsed in the same way as the
        // receptions' times and the ages are differences of like values.
        end = logSeconds(logTimeText(SystemClock().now()));
    }
    // With no readable time in the period and no --hours, the end is 0.
    scene.dots = ships.marks(end.value_or(0));
    scene.receptions = ships.receptions();
    for (const RangeSector& sector : c.log.range(from, until)) {
        MapRangePoint point;
        // A negative distance means nothing was heard in that sector. Its default point is still
        // added, so that a point's place in the list remains its sector's. A distance of 0 km is
        // raised to 1.
        if (sector.km >= 0) {
            point.km = std::max(sector.km, 1);
            point.latitude = sector.lat;
            point.longitude = sector.lon;
        }
        scene.range.push_back(point);
    }

    // The usual range at the picture's end, worked out from the log as the station does.
    scene.usualKm = usualRangeFromLog(
        c.log, period.untilTime.value_or(c.log.newestTime().value_or(SystemClock().now())));
    QSize size = o.size.value_or(QSize(1000, 1000));
    // A bare --size means a square map: 800 becomes 800 x 800.
    if (size.height() == 0) {
        size.setHeight(size.width());
    }
    status = savePicture(c, o.out, [&] { return renderMapImage(scene, size); });
    if (status != 0) {
        return status;
    }
    c.out << "brenlow-log: " << scene.receptions << " DX receptions drawn to " << o.out << "\n";
    return 0;
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern first.
// The declaration in the header included above is what lets the program's main link to it.
const LogCommand kPlotCommand = {
    "plot",
    "plot --out FILE.png [--chart rate|range] [--hours N | --since YYYY-MM-DD --until "
    "YYYY-MM-DD] [--size PX|WxH] [--locator LOC]",
    "the DX map of the period (all of the log by default) as a PNG of PX x PX pixels "
    "(1000), with the usual range; centred on --locator or config.ini's MyLocator beside the "
    "log. With --chart, the hourly history instead (1000 x 500): rate is datagrams per hour by "
    "channel with the DX per hour, range the farthest km per hour against the usual band",
    runPlot};

}  // namespace brenlow
