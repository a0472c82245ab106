#pragma once

#include <cstdint>
#include <string>

#include "dx/reception.h"
#include "dx/tracked_ships.h"
#include "platform/clock.h"

namespace brenlow {

// The one record rule of the station: a distance beats a record when it is farther, or as far
// when ties replace it (the window's records: the newer of two equal receptions holds it).
enum class RecordTies : uint8_t { kReplace, kKeep };
inline bool beatsRecord(double km, double recordKm, RecordTies ties) {
    return ties == RecordTies::kReplace ? km >= recordKm : km > recordKm;
}

// A record kept by that rule; none until the first distance.
struct KeptRecord {
    bool any = false;
    double km = 0;
    // True when `distance` beats what is kept, and then keeps it.
    bool take(double distance, RecordTies ties) {
        if (any && !beatsRecord(distance, km, ties)) {
            return false;
        }
        any = true;
        km = distance;
        return true;
    }
};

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
