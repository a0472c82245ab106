/*
 * Remembers ship bearings for one station at a time in a table with one entry per slot. A lookup
 * packs the locator's bytes into a key, hashes it to a slot and measures only when a different key
 * sits there, which it then replaces. Lookups change the table without a lock.
 */
#include "geo/bearing_cache.h"

#include <cmath>
#include <cstring>

#include "geo/azimuthal.h"
#include "geo/distance.h"

namespace brenlow {
namespace {

LocatorBearing measure(std::string_view stationLocator, std::string_view shipLocator) {
    const double degrees = LocatorBearingDeg(stationLocator, shipLocator);
    return {degrees, rangeSector(degrees)};
}

}  // namespace

double bearingTenths(double degrees) {
    const double rounded = std::round(degrees * 10) / 10;
    return rounded >= 360 ? 0 : rounded;
}

LocatorBearing BearingCache::bearing(std::string_view stationLocator,
                                     std::string_view shipLocator) {
    // A text over eight bytes does not fit the key, so it is measured on every call.
    if (shipLocator.empty() || shipLocator.size() > sizeof(uint64_t)) {
        return measure(stationLocator, shipLocator);
    }
    if (stationLocator != station_) {
        // The keys hold the ship's locator alone, so bearings stored for another station must go.
        station_.assign(stationLocator);
        slots_.fill({});
    }
    uint64_t key = 0;
    std::memcpy(&key, shipLocator.data(), shipLocator.size());
    // The top 12 bits of the product give 0..4095, exactly the slots there are.
    Slot& slot = slots_[(key * 0x9E3779B97F4A7C15ULL) >> 52];
    if (slot.key != key) {
        slot = {key, measure(stationLocator, shipLocator)};
    }
    return slot.value;
}

}  // namespace brenlow
