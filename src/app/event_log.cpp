#include "app/event_log.h"

#include "app/form1.h"

namespace brenlow {
namespace {

void writeEvent(std::ostream& out, std::string_view tag, std::string_view text) {
    out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
    out.put('\t');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
}

}  // namespace

EventLog::EventLog(Form1& form, std::ostream& out, bool raw) : form_(form), out_(out), raw_(raw) {
    form_.addObserver(*this);
}

EventLog::~EventLog() {
    form_.removeObserver(*this);
}

void EventLog::print(std::string_view tag, std::string_view text) {
    writeEvent(out_, tag, text);
}

void EventLog::rawLine(std::string_view line) {
    if (raw_) {
        print("RAW", line);
    }
}

void EventLog::reception(const DxDecision& decision, const SpotOutcome*, std::string_view dxLine) {
    if (decision.outcome == DxOutcome::kDx) {
        print("DX", dxLine);
    }
}

void EventLog::spot(const SpotOutcome& spot) {
    print("SPOT", spot.datagram);
}

void EventLog::spotsLine(std::string_view line) {
    print("SPOTS", line);
}

void EventLog::bestCaption(std::string_view caption) {
    print("BEST", caption);
}

void EventLog::countCaption(std::string_view caption) {
    print("COUNT", caption);
}

}  // namespace brenlow
