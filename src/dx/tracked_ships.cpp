/*
 * Keeps the tracked ships in parallel columns, with an index from MMSI to row. registerShip()
 * appends a row, and clear() blanks one without moving the others, so row numbers stay valid.
 * Non-zero MMSIs are found through indexOf_ and zero through firstZero_, so a change to
 * trackedMmsi has to be matched there.
 */
#include "dx/tracked_ships.h"

#include <new>

namespace brenlow {

int32_t TrackedShips::FIND_MMSI(int32_t mmsi) const {
    if (mmsi == 0) {
        return firstZero_;
    }
    const auto it = indexOf_.find(mmsi);
    return it == indexOf_.end() ? -1 : it->second;
}

void TrackedShips::noteZero(int32_t index) {
    // Only moves down, as no method here gives a cleared row a new MMSI.
    if (firstZero_ < 0 || index < firstZero_) {
        firstZero_ = index;
    }
}

int32_t TrackedShips::registerShip(int32_t mmsi, std::string_view shipLocator) {
    const int32_t n = size();
    int32_t index = -1;
    try {
        // Grow every column first, so a failure leaves them all the same length.
        if (trackedMmsi.size() == trackedMmsi.capacity()) {
            const std::size_t wanted = trackedMmsi.size() * 2 + 16;
            trackedMmsi.reserve(wanted);
            lastSpotTime.reserve(wanted);
            lastSpotLocator.reserve(wanted);
        }
        std::string locator(shipLocator);
        if (mmsi != 0) {
            // Expects an MMSI not tracked yet: emplace keeps an existing entry, so lookups would
            // not find a second row.
            indexOf_.emplace(mmsi, n);
        }
        trackedMmsi.push_back(mmsi);
        lastSpotTime.push_back(clock_.now() - kRegistrationOffset);
        lastSpotLocator.push_back(std::move(locator));
        if (mmsi == 0) {
            noteZero(n);
        }
        index = n;
    } catch (const std::bad_alloc&) {
        // Undoes whichever steps were reached: erasing an absent key does nothing, and a column
        // not yet extended already has n rows.
        indexOf_.erase(mmsi);
        trackedMmsi.resize(static_cast<std::size_t>(n));
        lastSpotTime.resize(static_cast<std::size_t>(n));
        lastSpotLocator.resize(static_cast<std::size_t>(n));
    }
    if (trace_.enabled()) {
        trace_.write("  >>> New MMSI ", std::to_string(mmsi), " to array. Ind=", std::to_string(n),
                     ", Loc=", shipLocator, " >>>");
    }
    return index;
}

void TrackedShips::setReference(int32_t index, std::string_view shipLocator, LocalTime time) {
    const auto i = static_cast<std::size_t>(index);
    lastSpotTime[i] = time;
    lastSpotLocator[i].assign(shipLocator);
}

void TrackedShips::clear(int32_t index, int32_t mmsi) {
    const auto i = static_cast<std::size_t>(index);
    // Goes by the MMSI stored in the row, so it must come before the row is zeroed; the argument
    // serves the trace only.
    if (trackedMmsi[i] != 0) {
        indexOf_.erase(trackedMmsi[i]);
    }
    trackedMmsi[i] = 0;
    lastSpotTime[i] = clock_.now();
    lastSpotLocator[i].clear();
    noteZero(index);
    if (trace_.enabled()) {
        trace_.write("  >>> MMSI ", std::to_string(mmsi),
                     " removed from array as it is no longer a DX >>>");
    }
}

}  // namespace brenlow
