#pragma once

#include <cstdint>
#include <string_view>

#include "dx/dx_evaluation.h"
#include "dx/openings.h"
#include "dx/worked_squares.h"
#include "platform/clock.h"
#include "receiver/datagram_kind.h"
#include "spots/spot_sender.h"

namespace brenlow {

// A position the evaluation looked at, with everything an observer shows or keeps of it,
// worked out once: no observer reaches back for the clock, a name or a bearing.
struct ReceptionEvent {
    ReceptionEvent(LocalTime when, const DxDecision& d, const SpotOutcome* caused,
                   std::string_view line, std::string_view shipName = {})
        : time(when), decision(d), spot(caused), dxLine(line), name(shipName) {}

    LocalTime time{};  // when it was heard, on the station's clock
    const DxDecision& decision;
    // The spot it caused (counted), or null.
    const SpotOutcome* spot = nullptr;
    // Its line in TBDX with its mark; only for a DX, else empty.
    std::string_view dxLine;
    // The message's own name, else the last one heard from the ship's static data; may be "".
    std::string_view name;
    // Degrees from the station's locator to the ship's and its 10-degree sector; false when
    // the station locator is too short to measure from.
    bool measured = false;
    double bearing = 0;
    int sector = 0;
    // Its grid square was never worked before, by the station's tally of squares (which the
    // log seeds, so a restart keeps it).
    bool newSquare = false;

    const Reception& reception() const { return decision.reception; }
    bool position() const {
        return decision.outcome == DxOutcome::kNearby || decision.outcome == DxOutcome::kDx;
    }
    bool dx() const { return decision.outcome == DxOutcome::kDx; }
    // The grid square it adds to the squares worked: a DX that reached the DX pane and that
    // the checks believe; else empty.
    std::string_view square() const {
        return dxLine.empty() ? std::string_view() : workedSquare(decision);
    }
};

// A datagram or stream line as the station received it: when, and the line as the raw pane
// shows it; its kind is read only by the observer that asks.
struct DatagramHeard {
    LocalTime time{};
    std::string_view line;
    DatagramKind kind() const { return datagramKind(line); }
};

// How Form1 tells what it decided and showed. Every front end and feature that wants to know
// (the event printer, the replay tool...) is one of these and never reads pane text. Calls
// come in the order the window shows things; each has an empty default.
class StationEvents {
  public:
    virtual ~StationEvents() = default;

    // A datagram the station received, told by the station before the road runs (a front end
    // that feeds Form1 itself tells none).
    virtual void datagram(const DatagramHeard& /*heard*/) {}
    // A line added to the raw pane (TBLog).
    virtual void rawLine(std::string_view /*line*/) {}
    // A position the evaluation looked at, told when the evaluation of its message has ended:
    // after the BEST caption of that message and after the COUNT, spot and SPOTS of a spot
    // it caused.
    virtual void reception(const ReceptionEvent& /*event*/) {}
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
    // "< Reset" of the best DX: no reception holds a record until one sets it anew.
    virtual void recordsReset() {}
    // The caption of LNumSpots, each time it changes.
    virtual void countCaption(std::string_view /*caption*/) {}
    // A sector opened or closed, told after the events of the datagram that showed it.
    virtual void opening(const OpeningEvent& /*event*/) {}
};

}  // namespace brenlow
