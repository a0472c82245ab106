#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "app/controls.h"
#include "dx/reception.h"
#include "dx/tracked_ships.h"
#include "platform/clock.h"
#include "platform/trace_log.h"

namespace brenlow {

// Decides whether a DX reception is spotted: only a ship heard at least twice, whose movement
// since its reference is plausible for the time passed, and not within a quarter of an hour
// of its last spot. Every other outcome leaves a mark on the reception's line in TBDX.
class ConsistencyChecks {
  public:
    // Sends one spot: the reception and the sentence's channel letter.
    using SendSpotFn = std::function<void(const Reception&, const std::string& channel)>;

    ConsistencyChecks(TrackedShips& ships, TextPane& TBDX, TraceLog& trace, const Clock& clock,
                      SendSpotFn sendSpot)
        : ships_(ships),
          TBDX_(TBDX),
          trace_(trace),
          clock_(clock),
          sendSpot_(std::move(sendSpot)) {}

    // A reception farther than the minimum DX distance; its line is already in TBDX.
    void dxReception(const Reception& r, const std::string& channel);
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
    TextPane& TBDX_;
    TraceLog& trace_;
    const Clock& clock_;
    SendSpotFn sendSpot_;

    void tooFar(float movedKm, const char* lapseText, const char* mark);
};

}  // namespace brenlow
