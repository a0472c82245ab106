#pragma once

#include <cstdint>
#include <string_view>

#include "dx/reception.h"
#include "dx/tracked_ships.h"
#include "platform/clock.h"
#include "platform/trace_writer.h"

namespace brenlow {

// What the checks decided about a DX reception: a spot, or why not.
enum class DxVerdict : uint8_t {
    kSpot,
    kFirstHeard,        // " (*)"
    kTooSoon,           // " (T<15)"
    kMovedTooFarShort,  // " (D>100)"
    kMovedTooFarLong,   // " (D>200)"
    kSilentTooLong,     // " (T>60)"
};

// The mark the verdict leaves on the reception's line in TBDX, with its leading blank; empty
// for a spot.
std::string_view dxMark(DxVerdict verdict);

// Decides whether a DX reception is spotted: only a ship heard at least twice, whose movement
// since its reference is plausible for the time passed, and not within a quarter of an hour
// of its last spot.
class ConsistencyChecks {
  public:
    ConsistencyChecks(TrackedShips& ships, TraceWriter& trace, const Clock& clock)
        : ships_(ships), trace_(trace), clock_(clock) {}

    // A reception farther than the minimum DX distance. On kSpot the ship's reference has
    // already moved to this reception; sending the spot is the caller's.
    DxVerdict dxReception(const Reception& r);
    // A reception at or below the minimum: the ship is no DX any more.
    void notADx(int32_t mmsi);

    // Minute counts and distances that decide.
    static constexpr int32_t kQuietMinutes = 15;
    static constexpr int32_t kShortLapseMinutes = 30;
    static constexpr int32_t kLongLapseMinutes = 60;
    static constexpr float kShortLapseMaxKm = 100;
    static constexpr float kLongLapseMaxKm = 200;

  private:
    TrackedShips& ships_;
    TraceWriter& trace_;
    const Clock& clock_;

    void traceTooFar(float movedKm, const char* lapseText);
};

}  // namespace brenlow
