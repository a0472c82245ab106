#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "app/station_events.h"
#include "platform/clock.h"

namespace brenlow {

enum class EventLogFormat { kText, kJson };

class Form1;

// Prints what the window shows as event lines, one a line: a tag, a TAB and the text.
//   RAW    a line added to TBLog (only when asked for)
//   DX     a line of TBDX with its mark, once the evaluation of its message has ended
//   SPOT   a spot datagram handed to the spot socket
//   SPOTS  a line added to TBSpots
//   BEST   the caption of LBestDX, each time it is set
//   COUNT  the caption of LNumSpots, each time it changes
// Or the same events as JSON objects, one a line, each with the form's clock's time:
//   {"event":"raw"|"spots"|"best"|"count","time":"yyyy-MM-ddThh:nn:ss.mmm","text":...}
//   {"event":"spot","time":...,"datagram":...,"sent":false when the socket reported an error}
//   {"event":"dx","time":...,"mmsi":,"type":,"repeat":,"channel":,"lat":,"lon":,"locator":,
//    "km":,"bearing": one decimal,"mark": without its blank,"spot": true when it caused one,
//    "name": the message's, else the last one heard from the ship's static data,
//    "text": the DX line}
// Attach it after start-up: the captions set before are not printed.
// The line that tells a reader how many events did not fit while it was not reading:
// "DROPPED\t<count> events not printed", or as JSON {"event":"dropped","time":...,"text":...}.
std::string droppedEventLine(EventLogFormat format, LocalTime now, uint64_t count);

// What a dx event tells, wherever it comes from: a decision as it is made, or a reception the
// station log kept.
struct DxEventFields {
    LocalTime time{};
    int32_t mmsi = 0;
    int32_t type = 0;
    int32_t repeat = 0;
    std::string_view channel;
    double lat = 0;
    double lon = 0;
    std::string_view locator;
    int32_t km = 0;
    double bearing = 0;     // degrees, to a tenth
    std::string_view mark;  // without its blank
    bool spot = false;
    std::string_view name;
    std::string_view text;  // the DX line
};
// Degrees to one decimal, as a dx event shows them; one that rounds up to 360 is north, 0.
double bearingTenths(double degrees);

// A decision's fields; `name` is the ship's name as Form1::shipNameOf gives it. Throws what
// the bearing throws for a station locator too short to measure from.
DxEventFields dxEventFields(LocalTime time, const DxDecision& decision, bool spotted,
                            std::string_view dxLine, std::string_view name);

// The JSON objects of the dx and spot events, without the line end, appended to `out`: the
// web page's API and live push send the very objects the event lines print.
void appendDxEventJson(std::string& out, const DxEventFields& f);
void appendSpotEventJson(std::string& out, LocalTime time, const SpotOutcome& spot);

class EventLog final : public StationEvents {
  public:
    using Format = EventLogFormat;

    EventLog(Form1& form, std::ostream& out, bool raw, Format format = Format::kText);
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
    Format format_;
    std::string json_;  // the JSON line being built, kept for its storage

    void print(std::string_view tag, std::string_view text);
    // Starts a JSON object with its event name and time.
    void beginJson(std::string_view event);
    void endJson();
    // Writes the finished object as a line.
    void writeJson();
    // An event that holds only a text.
    void printText(std::string_view tag, std::string_view event, std::string_view text);
};

}  // namespace brenlow
