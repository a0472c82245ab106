#pragma once

#include <string>

#include "dx/reception.h"
#include "dx/tracked_ships.h"
#include "platform/clock.h"

namespace brenlow {

// Which records one reception set.
struct RecordsChange {
    bool bestConfirmed = false;  // LBestDX shows it
    bool bestDirect = false;     // shown on request
};

// The farthest confirmed reception of the run (shown in LBestDX) and the farthest confirmed
// one that came straight from the ship (shown on request). A reception is confirmed when it
// is not a DX at all, or when its ship is already tracked: a ship's first DX reception never
// sets a record.
class DxRecords {
  public:
    DxRecords(const TrackedShips& ships, const Clock& clock) : ships_(ships), clock_(clock) {}

    double bestConfirmedKm = 0;
    double bestDirectKm = 0;
    std::string bestDirectMmsi;
    LocalTime bestDirectTime{};

    // Before the checks change the table. Ties replace the record.
    RecordsChange update(const Reception& r, double minDistanceKm);

    // What a click on LBestDX shows.
    std::string bestDirectMessage() const;

    // "< Reset": the time of the best direct record and the table are left alone.
    void reset();

  private:
    const TrackedShips& ships_;
    const Clock& clock_;

    bool confirmed(const Reception& r, double minDistanceKm) const;
};

}  // namespace brenlow
