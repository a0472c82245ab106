/*
 * Joins the parts of one station and takes each datagram through them in a fixed order. receive()
 * shows the raw datagram to the log and the observers, reads its names, moves the opening
 * detector's time on and then runs the road in form_, whose events come back to the two listeners,
 * the map, the activity count and the log. Openings found on the way wait in openingsSeen_ until
 * the road has ended. openLog() fills the shared tables from the log.
 */
#include "station/station.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "receiver/datagram_intake.h"
#include "station_log/usual_from_log.h"

namespace brenlow {

Station::Station(Form1Services services)
    : form_(std::move(services)),
      staticData_([this](int32_t mmsi, std::string_view name) { heardName(mmsi, name); }) {
    form_.knownShipName = [this](int32_t mmsi) { return names_.find(mmsi); };
    form_.squareWorked = [this](std::string_view square) { return squares_.add(square); };
    // Both are added before the map and the log, so names_ and range_ are up to date when those
    // hear the same reception.
    form_.addObserver(nameListener_);
    form_.addObserver(positionListener_);
    // The map is handed pointers into this object; the members they point at are declared before
    // map_, so they are destroyed after it.
    map_.setRange(&range_);
    map_.setUsualRange(&openings_.usual());
    map_.setNames(&names_);
    addObserver(map_);
    addObserver(activity_);
}

Station::~Station() {
    closeLog();
    removeObserver(activity_);
    removeObserver(map_);
    form_.removeObserver(positionListener_);
    form_.removeObserver(nameListener_);
    // form_ is the first member and so the last destroyed; left set, its callbacks would point at
    // names_ and squares_ after those are gone.
    form_.knownShipName = nullptr;
    form_.squareWorked = nullptr;
}

void Station::addObserver(StationEvents& observer) {
    form_.addObserver(observer);
    // form_ tells the road's events; this second list is for what the station tells by itself, raw
    // datagrams and openings. The log is not in it and is called separately.
    observers_.push_back(&observer);
}

void Station::removeObserver(StationEvents& observer) {
    form_.removeObserver(observer);
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

void Station::PositionListener::reception(const ReceptionEvent& e) {
    if (!e.position() || !e.measured) {
        return;
    }
    const Reception& r = e.reception();
    station_.range_.add(e.time, e.sector, r.distanceKm, r.mmsi, r.latitude, r.longitude);
    // A movement the checks found too far is no evidence of an opening.
    const DxVerdict v = e.decision.verdict;
    const bool believable =
        e.dx() && v != DxVerdict::kMovedTooFarShort && v != DxVerdict::kMovedTooFarLong;
    station_.openings_.position(e.time, e.reception().mmsi, e.sector, e.reception().distanceKm,
                                believable);
}

void Station::tellOpenings() {
    if (openingsSeen_.empty()) {
        return;
    }
    std::vector<OpeningEvent> seen;
    // Swapped out first, so an opening raised while the observers are being told lands in the
    // emptied member and not in the vector being walked.
    seen.swap(openingsSeen_);
    for (const OpeningEvent& e : seen) {
        if (log_) {
            log_->opening(e);
        }
        for (StationEvents* observer : observers_) {
            observer->opening(e);
        }
    }
}

void Station::receive(std::string_view datagram, LocalTime time) {
    const DatagramHeard heard{time, rawPaneLine(datagram)};
    if (log_) {
        log_->datagram(heard);
    }
    for (StationEvents* observer : observers_) {
        observer->datagram(heard);
    }
    try {
        staticData_.read(datagram, time);
    } catch (const std::exception&) {
        // Out of memory: the names of this datagram are lost; the road still runs.
    }
    openings_.tick(time);
    form_.Winsock1_DataArrival(datagram);
    tellOpenings();
}

void Station::heardName(int32_t mmsi, std::string_view name) {
    const LocalTime now = clock().now();
    // heard() stands first, so the cache learns the name even when there is no log; when it
    // returns false the log is spared the write.
    if (names_.heard(mmsi, name, now) && log_) {
        log_->keepName(mmsi, name, now);
    }
}

bool Station::openLog(StationLogSettings settings) {
    closeLog();
    log_ = std::make_unique<StationLogRecorder>(clock(), std::move(settings));
    // A log that fails to open stays in log_, so status() can still give its state, but it is not
    // added as an observer of the road.
    if (!log_->open(&names_)) {
        return false;
    }
    form_.addObserver(*log_);
    seedOpenings();
    seedSquares();
    // Once, as the range: a log opened again holds what this run has already drawn.
    if (!mapSeeded_) {
        loadMapFromLog(map_, log_->path(), clock().now());
        mapSeeded_ = true;
    }
    return true;
}

StationStatus Station::status() const {
    const LocalTime now = clock().now();
    StationStatus s;
    s.version = form_.programVersion;
    StationSettings settings = form_.settings();
    s.callsign = std::move(settings.callsign);
    s.locator = std::move(settings.locator);
    s.qrgIndex = settings.qrgIndex;
    s.datagramsLastMinute = activity_.lastMinute(now);
    s.lastDatagram = activity_.last();
    s.uptimeSeconds = std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(now - started_).count());
    s.spotsSent = form_.spotsSent();
    if (log_) {
        s.log = log_->stateText();
        s.logOn = log_->on();
        s.logPath = log_->path();
    }
    s.opening = openings_.statusText();
    s.spots.destination = spotDestination(form_.spotHost());
    return s;
}

void Station::seedSquares() {
    for (const std::string& square : log_->workedSquares()) {
        squares_.add(square);
    }
}

void Station::seedOpenings() {
    const LocalTime now = clock().now();
    const auto rows = log_->recentRange(now - std::max(UsualRange::kSpan, RangeTable::kKept));
    addLoggedRange(openings_.usual(), rows);
    // Once: a log opened again holds what this run has already heard.
    if (!rangeSeeded_) {
        range_.addLogged(rows);
        rangeSeeded_ = true;
    }
    openings_.tick(now);
}

void Station::closeLog() {
    if (!log_) {
        return;
    }
    form_.removeObserver(*log_);
    // Nobody watches an opening once the log closes: the log ends it now, not never.
    for (OpeningEvent e : openings_.open()) {
        // Only this copy is ended: the detector's own opening is left as it was, and the observers
        // are not told.
        e.started = false;
        e.time = clock().now();
        log_->opening(e);
    }
    log_->close();
}

}  // namespace brenlow
