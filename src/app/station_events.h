#pragma once

#include <cstdint>
#include <string_view>

#include "dx/dx_evaluation.h"
#include "spots/spot_sender.h"

namespace brenlow {

// How Form1 tells what it decided and showed. Every front end and feature that wants to know
// (the event printer, the replay tool...) is one of these and never reads pane text. Calls
// come in the order the window shows things; each has an empty default.
class StationEvents {
  public:
    virtual ~StationEvents() = default;

    // A line added to the raw pane (TBLog).
    virtual void rawLine(std::string_view /*line*/) {}
    // A position the evaluation looked at, told when the evaluation of its message has ended:
    // after the BEST caption of that message and after the COUNT, spot and SPOTS of a spot
    // it caused. `dxLine` is its line in TBDX with its mark (only for a DX, else empty);
    // `spot` the spot it caused, or null.
    virtual void reception(const DxDecision& /*decision*/, const SpotOutcome* /*spot*/,
                           std::string_view /*dxLine*/) {}
    // The name a decoded message gives its own ship (message codes 5, 19, 21 and part A of
    // 24), told before the message's reception, so a DX line can be named.
    virtual void shipName(int32_t /*mmsi*/, std::string_view /*name*/) {}
    // A spot datagram handed to the spot socket; `spot.sent` is false when the socket
    // reported an error.
    virtual void spot(const SpotOutcome& /*spot*/) {}
    // A line added to the spots pane (TBSpots).
    virtual void spotsLine(std::string_view /*line*/) {}
    // The caption of LBestDX, each time it is set.
    virtual void bestCaption(std::string_view /*caption*/) {}
    // The caption of LNumSpots, each time it changes.
    virtual void countCaption(std::string_view /*caption*/) {}
};

}  // namespace brenlow
