#pragma once

#include <memory>
#include <string>

#include "ais/cls_ais.h"
#include "app/controls.h"
#include "dx/consistency_checks.h"
#include "dx/dx_records.h"
#include "dx/reception.h"
#include "platform/clock.h"
#include "platform/trace_log.h"

namespace brenlow {

// The window's controls and state the evaluation reads or writes.
struct DxEvaluationParts {
    const ComboBox& CBDistance;  // the minimum DX distance is its item data
    const CheckBox& CBRepeaters;
    const TextBox& TBLocator;
    Label& LNumSpots;
    TextPane& TBDX;
    const LocalTime& spotsSince;
};

// The evaluation of one decoded message: screening, locator and distance, the records, then
// the checks for a DX or the clearing of a ship that is no DX any more. Every refusal is told
// in the trace only.
class DxEvaluation {
  public:
    DxEvaluation(DxEvaluationParts parts, DxRecords& records, ConsistencyChecks& checks,
                 TraceLog& trace, const Clock& clock)
        : p_(parts), records_(records), checks_(checks), trace_(trace), clock_(clock) {}

    // PARSE_MESSAGE: decodes the payload with the decoder (made here on first use) and
    // evaluates it. Nothing thrown inside leaves: the next message is evaluated afresh.
    void evaluate(std::unique_ptr<cls_AIS>& decoder, const std::string& payload,
                  const std::string& channel);

    // The last message's values, kept for reuse of their texts' storage.
    const Reception& reception() const { return r_; }

  private:
    DxEvaluationParts p_;
    DxRecords& records_;
    ConsistencyChecks& checks_;
    TraceLog& trace_;
    const Clock& clock_;
    Reception r_;

    void startupNotice();
    void evaluatePosition(const cls_AIS& decoder, const std::string& channel);
    std::string rejectionPrefix() const;
};

}  // namespace brenlow
