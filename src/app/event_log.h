#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "app/station_events.h"

namespace brenlow {

class Form1;

// Prints what the window shows as event lines, one a line: a tag, a TAB and the text.
//   RAW    a line added to TBLog (only when asked for)
//   DX     a line of TBDX with its mark, once the evaluation of its message has ended
//   SPOT   a spot datagram handed to the spot socket
//   SPOTS  a line added to TBSpots
//   BEST   the caption of LBestDX, each time it is set
//   COUNT  the caption of LNumSpots, each time it changes
// Attach it after start-up: the captions set before are not printed.
class EventLog final : public StationEvents {
  public:
    EventLog(Form1& form, std::ostream& out, bool raw);
    ~EventLog() override;
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void rawLine(std::string_view line) override;
    void reception(const DxDecision& decision, const SpotOutcome* spot,
                   std::string_view dxLine) override;
    void spot(const SpotOutcome& spot) override;
    void spotsLine(std::string_view line) override;
    void bestCaption(std::string_view caption) override;
    void countCaption(std::string_view caption) override;

  private:
    Form1& form_;
    std::ostream& out_;
    bool raw_;

    void print(std::string_view tag, std::string_view text);
};

}  // namespace brenlow
