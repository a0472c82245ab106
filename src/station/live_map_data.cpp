#include "station/live_map_data.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "geo/locator.h"
#include "platform/locale_format.h"
#include "station_log/log_batch.h"

namespace brenlow {

void LiveMapData::addReception(LocalTime time, MapDot dot, bool confirmedRecord,
                               bool directRecord) {
    // Normally in time order; one from the past (the log at start) goes to its place.
    auto at = receptions_.end();
    while (at != receptions_.begin() && std::prev(at)->time > time) {
        --at;
    }
    const uint64_t id = nextId_++;
    receptions_.insert(at, Stored{time, std::move(dot), id});
    if (confirmedRecord) {
        confirmedHolder_.take(id, time);
    }
    if (directRecord) {
        directHolder_.take(id, time);
    }
    while (receptions_.size() > kMaxDots) {
        receptions_.pop_front();
    }
    if (changed) {
        changed();
    }
}

void LiveMapData::reception(const ReceptionEvent& e) {
    if (!e.position() || !e.measured) {
        return;
    }
    const Reception& r = e.reception();
    const RecordsChange& records = e.decision.records;
    if (e.dx()) {
        MapDot dot;
        dot.timeText = paneDateTime(e.time);
        dot.latitude = r.latitude;
        dot.longitude = r.longitude;
        dot.mmsi = r.mmsi;
        dot.name = std::string(e.name);
        dot.locator = r.shipLocator;
        dot.km = r.distanceKm;
        dot.bearing = e.bearing;
        dot.mark = std::string(r.repeaterMark) + std::string(e.decision.mark());
        dot.spotted = e.spot != nullptr && e.spot->sent;
        dot.newSquare = e.newSquare;
        addReception(e.time, std::move(dot), records.bestConfirmed, records.bestDirect);
    } else {
        // A nearby position set the record: no dot holds it now.
        if (records.bestConfirmed) {
            confirmedHolder_ = {0, e.time};
        }
        if (records.bestDirect) {
            directHolder_ = {0, e.time};
        }
    }
    // The station's range heard it first: redrawn when it took its sector's hour.
    if (range_ != nullptr && changed) {
        const RangeSpot* spot =
            range_->at(std::chrono::floor<std::chrono::hours>(e.time), e.sector);
        if (spot != nullptr && spot->time == e.time && spot->cell.mmsi == r.mmsi &&
            spot->cell.km == r.distanceKm) {
            changed();
        }
    }
}

void LiveMapData::recordsReset() {
    confirmedHolder_ = {0, clock_.now()};
    directHolder_ = {0, clock_.now()};
    if (changed) {
        changed();
    }
}

void LiveMapData::opening(const OpeningEvent& e) {
    const int sector = std::clamp(e.sector / kSectorDegrees, 0, kMapSectors - 1);
    if (e.started) {
        open_[sector] = MapOpening{sector, double(e.km), e.ratio};
    } else {
        open_.erase(sector);
    }
    if (changed) {
        changed();
    }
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
    const bool all = q.span.count() <= 0;
    const LocalTime from = q.now - q.span;

    auto first = receptions_.begin();
    if (!all) {
        first = std::lower_bound(receptions_.begin(), receptions_.end(), from,
                                 [](const Stored& s, LocalTime t) { return s.time < t; });
    }
    scene.dots.reserve(std::size_t(receptions_.end() - first));
    for (auto it = first; it != receptions_.end(); ++it) {
        MapDot& dot = scene.dots.emplace_back(it->dot);
        dot.time = it->time;
        dot.ageSeconds = std::chrono::duration<double>(q.now - it->time).count();
        dot.bestConfirmed = it->id == confirmedHolder_.id;
        dot.bestDirect = it->id == directHolder_.id;
    }

    // An hour counts when any of it lies within the period.
    if (range_ != nullptr) {
        const Hour fromHour = all ? Hour::min() : std::chrono::floor<std::chrono::hours>(from);
        bool any = false;
        std::array<MapRangePoint, kMapSectors> farthest{};
        const auto spots = range_->farthest(fromHour, Hour::max());
        for (std::size_t s = 0; s < spots.size(); ++s) {
            const RangeCell& c = spots[s].cell;
            if (c.km > 0) {
                farthest[s] = {double(c.km), c.lat, c.lon};
                any = true;
            }
        }
        if (any) {
            scene.range.assign(farthest.begin(), farthest.end());
        }
    }
    if (usual_ != nullptr && usual_->known()) {
        scene.usualKm.assign(usual_->usual().begin(), usual_->usual().end());
    }
    for (const auto& [sector, open] : open_) {
        scene.openings.push_back(open);
    }
    return scene;
}

}  // namespace brenlow
