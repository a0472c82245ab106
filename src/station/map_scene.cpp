/*
 * Works out how much of a scene the map shows and thins its dots to what is worth drawing. The
 * fitted extent may leave out a few far dots, and rimMarks turns the dots beyond a given extent
 * into arrows by bearing; both measure with the same projection from the station, so they agree on
 * what lies outside. ShipMarks folds receptions into one dot per ship, and keepOneMarkPerShip
 * applies it to a whole scene in place.
 */
#include "station/map_scene.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "geo/azimuthal.h"
#include "platform/locale_format.h"
#include "station_log/log_time.h"

namespace brenlow {
namespace {

// Beyond the farthest thing shown, so it does not sit on the edge.
constexpr double kExtentMargin = 1.12;
// As a multiple of the farthest distance kept once the outliers are set aside.
constexpr double kKeepFarthestWithin = 1.5;

}  // namespace

double ringStepKm(double extentKm) {
    if (extentKm <= 1500) {
        return 250;
    }
    if (extentKm <= 3500) {
        return 500;
    }
    return 1000;
}

double fittedExtentKm(const MapScene& scene, bool all) {
    const AzimuthalProjection projection(scene.stationLatitude, scene.stationLongitude);
    std::vector<double> km;
    km.reserve(scene.dots.size());
    for (const MapDot& dot : scene.dots) {
        km.push_back(projection.distanceKm(dot.latitude, dot.longitude));
    }
    // The range stands in only when there are no dots at all; sectors with nothing heard are
    // passed over.
    if (km.empty()) {
        for (const MapRangePoint& p : scene.range) {
            if (p.km > 0) {
                km.push_back(projection.distanceKm(p.latitude, p.longitude));
            }
        }
    }
    std::sort(km.begin(), km.end());
    double fit = km.empty() ? 0 : km.back();
    if (!all && km.size() >= 3) {
        // A twentieth is left out, rounded down but at least one: 3 to 39 distances leave out one,
        // 40 leave out two. Having three or more keeps the index below in bounds.
        const std::size_t left = std::max<std::size_t>(1, km.size() / 20);
        // For 400, 800, 1000 and 3000 km, kept is 1000; 3000 exceeds 1500, so the fit is 1000 and
        // the extent 1120. Were the farthest 1400, it would stay in view and the extent be 1568.
        const double kept = km[km.size() - 1 - left];
        // A farthest just beyond the rest is shown, not sent to the rim.
        if (km.back() > kKeepFarthestWithin * kept) {
            fit = kept;
        }
    }
    return std::max(kMinimumExtentKm, fit * kExtentMargin);
}

MapDot mapDotFromLog(const LoggedReception& r, bool newSquare) {
    MapDot dot;
    // A time that does not parse leaves the dot's time and its text at their defaults; the rest is
    // still filled.
    if (const auto t = parseLogTime(r.time)) {
        dot.time = *t;
        dot.timeText = paneDateTime(*t);
    }
    dot.latitude = r.lat;
    dot.longitude = r.lon;
    dot.mmsi = static_cast<int32_t>(r.mmsi);
    dot.name = r.name;
    dot.locator = r.locator;
    dot.km = r.km;
    dot.bearing = r.bearing;
    // The log keeps the mark without the blank the DX line puts before it.
    dot.mark = r.mark.empty() ? std::string() : " " + r.mark;
    dot.spotted = r.spotted;
    dot.newSquare = newSquare;
    return dot;
}

void ShipMarks::add(const MapDot& dot, double timeSeconds) {
    ++receptions_;
    auto [it, added] = ships_.try_emplace(dot.mmsi, Ship{dot, timeSeconds});
    Ship& ship = it->second;
    if (added) {
        ship.mark.receptions = 1;
        return;
    }
    // Copied first, because taking over a farther dot overwrites the whole mark, with the count
    // and flags gathered so far.
    const MapDot before = ship.mark;
    if (dot.km > before.km || (dot.km == before.km && timeSeconds >= ship.timeSeconds)) {
        ship.mark = dot;
        ship.timeSeconds = timeSeconds;
    }
    ship.mark.receptions = before.receptions + 1;
    ship.mark.spotted = before.spotted || dot.spotted;
    ship.mark.newSquare = before.newSquare || dot.newSquare;
    ship.mark.bestConfirmed = before.bestConfirmed || dot.bestConfirmed;
    ship.mark.bestDirect = before.bestDirect || dot.bestDirect;
}

// Has no effect for a ship not yet added, so its receptions must go in first.
void ShipMarks::markBest(int32_t mmsi, bool confirmed) {
    const auto it = ships_.find(mmsi);
    if (it != ships_.end()) {
        (confirmed ? it->second.mark.bestConfirmed : it->second.mark.bestDirect) = true;
    }
}

std::vector<MapDot> ShipMarks::marks(double endSeconds) const {
    std::vector<const Ship*> order;
    order.reserve(ships_.size());
    for (const auto& entry : ships_) {
        order.push_back(&entry.second);
    }
    // Ties in time fall back to the MMSI, unique per ship, so the drawing order does not depend on
    // the hash map's order.
    std::sort(order.begin(), order.end(), [](const Ship* a, const Ship* b) {
        return a->timeSeconds != b->timeSeconds ? a->timeSeconds < b->timeSeconds
                                                : a->mark.mmsi < b->mark.mmsi;
    });
    std::vector<MapDot> out;
    out.reserve(order.size());
    for (const Ship* ship : order) {
        out.push_back(ship->mark);
        // The age is that of the reception the mark shows, the farthest, which need not be the
        // ship's latest.
        out.back().ageSeconds = std::max(0.0, endSeconds - ship->timeSeconds);
    }
    return out;
}

std::vector<MapRimMark> rimMarks(const MapScene& scene, double extentKm) {
    const AzimuthalProjection projection(scene.stationLatitude, scene.stationLongitude);
    std::array<MapRimMark, 360 / kRimDegrees> rim{};
    for (const MapDot& dot : scene.dots) {
        if (projection.distanceKm(dot.latitude, dot.longitude) <= extentKm) {
            continue;
        }
        // Brings any bearing into 0 to 360 before it picks a slot: -3 becomes 357 and falls in
        // slot 71, the last of 72.
        const double bearing = std::fmod(std::fmod(dot.bearing, 360) + 360, 360);
        MapRimMark& mark = rim[std::size_t(bearing / kRimDegrees) % rim.size()];
        if (dot.km > mark.km) {
            mark = {dot.bearing, dot.km};
        }
    }
    std::vector<MapRimMark> out;
    for (const MapRimMark& mark : rim) {
        if (mark.km > 0) {
            out.push_back(mark);
        }
    }
    return out;
}

void keepOneMarkPerShip(MapScene& scene) {
    ShipMarks ships;
    for (const MapDot& dot : scene.dots) {
        // The negated age serves as a time that grows towards now: 60 seconds ago is -60, before
        // -10. Ending at 0 below turns it back into an age of 60.
        ships.add(dot, -dot.ageSeconds);
    }
    // Each dot counts as one reception whatever count it carries, so a scene should pass through
    // here once.
    scene.receptions = ships.receptions();
    scene.dots = ships.marks(0);
}

}  // namespace brenlow
