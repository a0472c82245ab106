#include "station/station.h"

#include <exception>
#include <utility>

namespace brenlow {

Station::Station(Form1Services services)
    : form_(std::move(services)),
      staticData_([this](int32_t mmsi, std::string_view name) { heardName(mmsi, name); }) {
    form_.knownShipName = [this](int32_t mmsi) { return names_.find(mmsi); };
    form_.addObserver(nameListener_);
}

Station::~Station() {
    closeLog();
    form_.removeObserver(nameListener_);
    form_.knownShipName = nullptr;
}

void Station::receive(std::string_view datagram) {
    try {
        staticData_.read(datagram, clock().now());
    } catch (const std::exception&) {
        // Out of memory: the names of this datagram are lost; the road still runs.
    }
    form_.Winsock1_DataArrival(datagram);
}

void Station::heardName(int32_t mmsi, std::string_view name) {
    const LocalTime now = clock().now();
    if (names_.heard(mmsi, name, now) && log_) {
        log_->keepName(mmsi, name, now);
    }
}

bool Station::openLog(StationLogSettings settings) {
    closeLog();
    log_ = std::make_unique<StationLogRecorder>(clock(), std::move(settings));
    if (!log_->open(&names_)) {
        return false;
    }
    form_.addObserver(*log_);
    return true;
}

void Station::closeLog() {
    if (!log_) {
        return;
    }
    form_.removeObserver(*log_);
    log_->close();
}

}  // namespace brenlow
