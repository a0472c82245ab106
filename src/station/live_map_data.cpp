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
    Stored stored;
    stored.time = time;
    stored.logged = std::make_shared<const MapDot>(std::move(dot));
    keep(std::move(stored), confirmedRecord, directRecord);
}

void LiveMapData::keep(Stored stored, bool confirmedRecord, bool directRecord) {
    const LocalTime time = stored.time;
    const std::size_t n = ring_.size();
    // After every one heard at its time or before: normally the end; one from the past (the
    // log at start, a clock set back) goes to its place.
    std::size_t at = n;
    while (at > 0 && slot(at - 1).time > time) {
        --at;
    }
    const uint64_t id = nextId_++;
    stored.id = id;
    if (n < kMaxDots) {
        ring_.push_back(std::move(stored));  // not yet a ring: head_ is 0
        std::rotate(ring_.begin() + std::ptrdiff_t(at), ring_.end() - 1, ring_.end());
    } else if (at > 0) {
        // The oldest goes: its slot becomes the newest end, and the later ones move up.
        head_ = (head_ + 1) % n;
        --at;
        for (std::size_t i = n - 1; i > at; --i) {
            slot(i) = std::move(slot(i - 1));
        }
        slot(at) = std::move(stored);
    } else {
        return;  // older than all the ring keeps
    }
    if (confirmedRecord) {
        confirmedHolder_.take(id, time);
    }
    if (directRecord) {
        directHolder_.take(id, time);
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
        Stored dot;
        dot.time = e.time;
        dot.mmsi = r.mmsi;
        dot.km = r.distanceKm;
        dot.latitude = r.latitude;
        dot.longitude = r.longitude;
        dot.bearing = e.bearing;
        dot.verdict = e.decision.verdict;
        dot.relayed = !r.repeaterMark.empty();
        dot.spotted = e.spot != nullptr && e.spot->sent;
        dot.newSquare = e.newSquare;
        keep(std::move(dot), records.bestConfirmed, records.bestDirect);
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

    // The first within the period, by halves: the ring is in time order.
    std::size_t first = 0;
    for (std::size_t last = ring_.size(); !all && first < last;) {
        const std::size_t mid = first + (last - first) / 2;
        if (slot(mid).time < from) {
            first = mid + 1;
        } else {
            last = mid;
        }
    }
    scene.dots.reserve(ring_.size() - first);
    for (std::size_t i = first; i < ring_.size(); ++i) {
        const Stored* it = &slot(i);
        MapDot& dot = scene.dots.emplace_back(it->logged ? *it->logged : MapDot{});
        if (!it->logged) {
            dot.mmsi = it->mmsi;
            dot.km = it->km;
            dot.latitude = it->latitude;
            dot.longitude = it->longitude;
            dot.bearing = it->bearing;
            dot.locator = LocatorFromLatLon(it->latitude, it->longitude);
            dot.mark.assign(it->relayed ? " (R)" : "");
            dot.mark.append(dxMark(it->verdict));
            dot.spotted = it->spotted;
            dot.newSquare = it->newSquare;
        }
        dot.time = it->time;
        // Written as the scene is made, for the few dots a picture shows, in one form.
        dot.timeText = paneDateTime(it->time);
        if (dot.name.empty() && names_ != nullptr) {
            dot.name = std::string(names_->find(dot.mmsi));
        }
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
