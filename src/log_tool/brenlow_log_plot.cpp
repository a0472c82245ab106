// `brenlow-log plot`: the DX map of a period of the log as a PNG, drawn by the window's own
// map code on Qt's offscreen platform, so it works with no display.
#include "log_tool/brenlow_log_plot.h"

#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "app/settings_store.h"
#include "geo/locator.h"
#include "map/map_drawing.h"
#include "map/map_log.h"
#include "platform/clock.h"
#include "station_log/log_time.h"

namespace brenlow {
namespace {

struct PlotOptions {
    std::string out;
    std::optional<int> hours;
    std::optional<std::chrono::local_days> since, until;
    int size = 1000;
    std::string locator;
};

bool readPlotOptions(LogCommandContext& c, PlotOptions& o, int& status) {
    const bool read = readLogOptions(
        c, {"--out", "--hours", "--since", "--until", "--size", "--locator"}, {},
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
                const auto size = wholeNumber(value, 100, 8000);
                o.size = size.value_or(o.size);
                return size ? "" : "--size must be a whole number of pixels from 100 to 8000";
            }
            if (name == "--locator") {
                o.locator = NormalizeLocator(value);
                return IsValidLocator(o.locator)
                           ? ""
                           : "--locator must be a Maidenhead locator such as JO22HC";
            }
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

int runPlot(LogCommandContext& c) {
    PlotOptions o;
    int status = 0;
    if (!readPlotOptions(c, o, status)) {
        return status;
    }
    if (o.locator.empty()) {
        o.locator = locatorBeside(c.dbPath);
    }
    if (o.locator.empty()) {
        return logUsageError(c.err,
                             "plot needs the station's locator: --locator LOC (or MyLocator in "
                             "the config.ini beside the log)");
    }

    std::string from, until, label;
    if (o.hours) {
        const LocalTime now = SystemClock().now();
        from = logTimeText(now - std::chrono::hours(*o.hours));
        label = *o.hours == 1 ? std::string("Last hour")
                              : "Last " + std::to_string(*o.hours) + " hours";
    } else {
        if (o.since) {
            from = logTimeText(LocalTime(*o.since));
        }
        if (o.until) {
            until = logTimeText(LocalTime(*o.until + std::chrono::days(1)));
        }
        label = o.since || o.until
                    ? (o.since ? logDateText(*o.since) : std::string("...")) + " to " +
                          (o.until ? logDateText(*o.until) : std::string("..."))
                    : std::string("All of the log");
    }

    MapScene scene;
    scene.stationLocator = o.locator;
    scene.stationLatitude = LocatorLatitude(o.locator);
    scene.stationLongitude = LocatorLongitude(o.locator);
    scene.periodLabel = label;
    // Streamed into one mark per ship: memory follows the ships, never the receptions.
    ShipMarks ships;
    std::optional<double> newest;
    std::optional<LoggedReception> bestConfirmed, bestDirect;
    FirstOfSquares firstOfSquares(c.log);
    c.log.forEachReception(from, until, [&](const LoggedReception& r) {
        const auto t = logSeconds(r.time);
        if (t && (!newest || *t > *newest)) {
            newest = t;
        }
        ships.add(mapDotFromLog(r, firstOfSquares.take(r)), t.value_or(0));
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
        end = logSeconds(logTimeText(SystemClock().now()));
    }
    scene.dots = ships.marks(end.value_or(0));
    scene.receptions = ships.receptions();
    for (const RangeSector& sector : c.log.range(from, until)) {
        MapRangePoint point;
        if (sector.km >= 0) {
            point.km = std::max(sector.km, 1);
            point.latitude = sector.lat;
            point.longitude = sector.lon;
        }
        scene.range.push_back(point);
    }

    // Qt draws text only with an application object; no display is needed offscreen.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int argc = 1;
    char name[] = "brenlow-log";
    char* argv[] = {name, nullptr};
    QGuiApplication app(argc, argv);
    const QImage image = renderMapImage(scene, QSize(o.size, o.size));
    if (!image.save(QString::fromStdString(o.out), "PNG")) {
        c.err << "brenlow-log: cannot write " << o.out << "\n";
        return 2;
    }
    c.out << "brenlow-log: " << scene.receptions << " DX receptions drawn to " << o.out << "\n";
    return 0;
}

}  // namespace

const LogCommand kPlotCommand = {
    "plot",
    "plot --out FILE.png [--hours N | --since YYYY-MM-DD --until YYYY-MM-DD] [--size PX] "
    "[--locator LOC]",
    "the DX map of the period (all of the log by default) as a PNG of PX x PX pixels "
    "(1000); centred on --locator or config.ini's MyLocator beside the log",
    runPlot};

}  // namespace brenlow
