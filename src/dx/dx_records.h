#pragma once

#include <string>
#include <string_view>

#include "app/controls.h"
#include "dx/reception.h"
#include "dx/tracked_ships.h"
#include "platform/clock.h"

namespace brenlow {

// The farthest confirmed reception of the run (shown in LBestDX) and the farthest confirmed
// one that came straight from the ship (shown on request). A reception is confirmed when it
// is not a DX at all, or when its ship is already tracked: a ship's first DX reception never
// sets a record.
class DxRecords {
  public:
    DxRecords(Label& LBestDX, const TrackedShips& ships, const Clock& clock)
        : LBestDX_(LBestDX), ships_(ships), clock_(clock) {}

    double bestConfirmedKm = 0;
    double bestDirectKm = 0;
    std::string bestDirectMmsi;
    LocalTime bestDirectTime{};

    // Before the checks change the table. Ties replace the record.
    void update(const Reception& r, double minDistanceKm);

    // What a click on LBestDX shows.
    std::string bestDirectMessage() const;

    // "< Reset": the time of the best direct record and the table are left alone.
    void reset();

  private:
    Label& LBestDX_;
    const TrackedShips& ships_;
    const Clock& clock_;

    bool confirmed(const Reception& r, double minDistanceKm) const;
};

// Adds the line of one DX reception to the pane; the checks may then append a mark to it.
void addDxLine(TextPane& TBDX, const Reception& r, std::string_view userLocator, LocalTime now);

}  // namespace brenlow
