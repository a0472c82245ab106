#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ais/cls_ais.h"
#include "dx/consistency_checks.h"
#include "dx/dx_records.h"
#include "dx/reception.h"
#include "platform/trace_writer.h"

namespace brenlow {

// The station's settings that the evaluation reads.
struct DxSettings {
    std::string_view stationLocator;
    int32_t minDistanceKm = 0;
    bool repeatersAllowed = false;
};

enum class DxOutcome : uint8_t {
    kNone,     // no position to look at (or the evaluation stopped before it got to one)
    kRefused,  // a position refused by the screening or as too far to believe
    kNearby,   // accepted, at or within the minimum distance: its ship is no DX any more
    kDx,       // accepted, beyond the minimum distance: the checks gave a verdict
};

// What the evaluation decided about one message.
struct DxDecision {
    bool decoded = false;  // the payload was decoded
    DxOutcome outcome = DxOutcome::kNone;
    // The decoder's values and what was worked out from them; what the evaluation did not
    // get to is zero or empty.
    Reception reception;
    // For kRefused: why, as the trace line ends (" ** Wrong Lat/Lon **").
    std::string_view refusal;
    RecordsChange records;
    DxVerdict verdict = DxVerdict::kSpot;  // for kDx
    std::string stationLocator;            // what the distance was measured from

    // From the station's locator to the ship's, in degrees (0 north, 90 east); 0 before the
    // ship's locator is known. Worked out when asked, so the road pays only where it is used.
    double bearingDegrees() const;

    // " (*)", " (T<15)", " (D>100)", " (D>200)", " (T>60)", or empty (a spot is due, or no DX).
    std::string_view mark() const {
        return outcome == DxOutcome::kDx ? dxMark(verdict) : std::string_view();
    }
    bool spotDue() const { return outcome == DxOutcome::kDx && verdict == DxVerdict::kSpot; }
};

// The evaluation of one decoded message: screening, locator and distance, the records, then the
// checks for a DX or the clearing of a ship that is no DX any more. Every refusal is told in the
// trace only.
class DxEvaluation {
  public:
    DxEvaluation(DxRecords& records, ConsistencyChecks& checks, TraceWriter& trace)
        : records_(records), checks_(checks), trace_(trace) {}

    // The body of PARSE_MESSAGE: decodes the payload with the decoder (made here on first use)
    // and evaluates it. A failure (a station locator too short to measure from, no memory)
    // throws, leaving the decision as far as it got. One decision is kept and remade on every
    // call, so its texts keep their storage.
    const DxDecision& evaluate(std::unique_ptr<cls_AIS>& decoder, const std::string& payload,
                               std::string_view channel, const DxSettings& settings);

    const DxDecision& decision() const { return d_; }

  private:
    DxRecords& records_;
    ConsistencyChecks& checks_;
    TraceWriter& trace_;
    DxDecision d_;

    void evaluatePosition(const cls_AIS& decoder, const DxSettings& settings);
    void refuse(std::string_view why);
    std::string rejectionPrefix() const;
};

}  // namespace brenlow
