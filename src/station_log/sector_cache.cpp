/*
 * Looks up a locator's range sector in a table held for one station, computing the bearing on a
 * miss and emptying the table when the station changes.
 */
#include "station_log/sector_cache.h"

#include <cstring>

#include "geo/distance.h"
#include "station_log/log_batch.h"

namespace brenlow {

int SectorCache::sector(std::string_view stationLocator, std::string_view shipLocator) {
    if (shipLocator.empty() || shipLocator.size() > sizeof(uint64_t)) {
        return rangeSector(LocatorBearingDeg(stationLocator, shipLocator));
    }
    if (stationLocator != station_) {
        station_.assign(stationLocator);
        slots_.fill({});
    }
    uint64_t key = 0;
    std::memcpy(&key, shipLocator.data(), shipLocator.size());
    // The top 12 bits of the product index slots 0 to 4095.
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15ULL) >> 52];
    if (slot.key != key) {
        slot = {key, rangeSector(LocatorBearingDeg(stationLocator, shipLocator))};
    }
    return slot.sector;
}

}  // namespace brenlow
