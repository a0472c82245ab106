/*
 * Keeps what the map draws: receptions in time order, at most kMaxDots of them, and for each hour
 * the farthest point in each bearing sector. reception() feeds both from the station's decisions,
 * and scene() builds a picture of one period from them without changing either. An accepted
 * addition calls `changed`, if set, so a view can follow.
 */
#include "gui/live_map_data.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "geo/locator.h"
#include "platform/locale_format.h"

namespace brenlow {

void LiveMapData::addReception(LocalTime time, MapDot dot, bool confirmedRecord,
                               bool directRecord) {
    // Normally in time order; one from the past (the log at start) goes to its place.
    auto at = receptions_.end();
    // Equal times keep their order of arrival: with 10, 20 and 30 stored, another 20 goes between
    // 20 and 30.
    while (at != receptions_.begin() && std::prev(at)->time > time) {
        --at;
    }
    receptions_.insert(at, Stored{time, std::move(dot), confirmedRecord, directRecord});
    // The oldest go first, so a reception older than a full list is dropped again at once.
    while (receptions_.size() > kMaxDots) {
        receptions_.pop_front();
    }
    if (changed) {
        changed();
    }
}

void LiveMapData::addRangePoint(LocalTime time, int sector, const MapRangePoint& point) {
    // Written as a negated comparison so that a NaN distance is turned away too.
    if (sector < 0 || sector >= kMapSectors || !(point.km > 0)) {
        return;
    }
    MapRangePoint& cell = range_[std::chrono::floor<std::chrono::hours>(time)][sector];
    if (point.km > cell.km) {
        cell = point;
        if (changed) {
            changed();
        }
    }
}

void LiveMapData::reception(const DxDecision& d, const SpotOutcome* spot,
                            std::string_view /*dxLine*/) {
    // A nearby reception widens the range but gets no dot; only a DX gets both.
    if (d.outcome != DxOutcome::kNearby && d.outcome != DxOutcome::kDx) {
        return;
    }
    const Reception& r = d.reception;
    const LocalTime now = clock_.now();
    double bearing = 0;
    try {
        bearing = d.bearingDegrees();
    } catch (const std::exception&) {
        return;  // no usable station locator: nowhere to put it
    }
    if (d.outcome == DxOutcome::kDx) {
        MapDot dot;
        dot.timeText = paneDateTime(now);
        dot.latitude = r.latitude;
        dot.longitude = r.longitude;
        dot.mmsi = r.mmsi;
        dot.name = nameOf ? std::string(nameOf(r)) : r.shipName;
        dot.locator = r.shipLocator;
        dot.km = r.distanceKm;
        dot.bearing = bearing;
        dot.mark = std::string(r.repeaterMark) + std::string(d.mark());
        dot.spotted = spot != nullptr && spot->sent;
        addReception(now, std::move(dot), d.records.bestConfirmed, d.records.bestDirect);
    }
    addRangePoint(now, rangeSector(bearing),
                  MapRangePoint{double(r.distanceKm), r.latitude, r.longitude});
}

MapScene LiveMapData::scene(const Query& q) const {
    MapScene scene;
    scene.stationLocator = q.stationLocator;
    try {
        scene.stationLatitude = LocatorLatitude(q.stationLocator);
        scene.stationLongitude = LocatorLongitude(q.stationLocator);
    } catch (const std::exception&) {
        scene.stationLocator.clear();
    }
    // A span of zero or less means the whole history.
    const bool all = q.span.count() <= 0;
    const LocalTime from = q.now - q.span;

    auto first = receptions_.begin();
    if (!all) {
        // The binary search needs the time order that addReception() keeps; a reception exactly at
        // `from` is included.
        first = std::lower_bound(receptions_.begin(), receptions_.end(), from,
                                 [](const Stored& s, LocalTime t) { return s.time < t; });
    }
    scene.dots.reserve(std::size_t(receptions_.end() - first));
    // Positions in scene.dots, -1 for none. At most one dot gets each mark, and none does when the
    // record was set before the period.
    int confirmed = -1;
    int direct = -1;
    for (auto it = first; it != receptions_.end(); ++it) {
        MapDot dot = it->dot;
        dot.ageSeconds = std::chrono::duration<double>(q.now - it->time).count();
        // The latest reception that set a record holds it now.
        if (it->confirmedRecord) {
            confirmed = int(scene.dots.size());
        }
        if (it->directRecord) {
            direct = int(scene.dots.size());
        }
        scene.dots.push_back(std::move(dot));
    }
    if (confirmed >= 0) {
        scene.dots[confirmed].bestConfirmed = true;
    }
    if (direct >= 0) {
        scene.dots[direct].bestDirect = true;
    }

    // An hour counts when any of it lies within the period.
    const auto fromHour = std::chrono::floor<std::chrono::hours>(from);
    bool any = false;
    std::array<MapRangePoint, kMapSectors> farthest{};
    // With `from` at 14:20 the search starts at the 14:00 row, so points heard between 14:00 and
    // 14:20 count as well.
    for (auto it = all ? range_.begin() : range_.lower_bound(fromHour); it != range_.end(); ++it) {
        for (int s = 0; s < kMapSectors; ++s) {
            if (it->second[s].km > farthest[s].km) {
                farthest[s] = it->second[s];
                any = true;
            }
        }
    }
    // The range stays empty when nothing was heard; otherwise it has an entry for every sector,
    // including the silent ones.
    if (any) {
        scene.range.assign(farthest.begin(), farthest.end());
    }
    return scene;
}

}  // namespace brenlow
