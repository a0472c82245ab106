#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/station_events.h"
#include "platform/clock.h"

namespace brenlow {

enum class EventLogFormat { kText, kJson };

// Prints what the window shows as event lines, one a line: a tag, a TAB and the text.
//   RAW    a line added to TBLog (only when asked for)
//   DX     a line of TBDX with its mark, once the evaluation of its message has ended
//   SPOT   a spot datagram handed to the spot socket
//   SPOTS  a line added to TBSpots
//   BEST   the caption of LBestDX, each time it is set
//   COUNT  the caption of LNumSpots, each time it changes
//   OPENING / OPENING END   a sector opened far beyond its usual range / closed again
// Or the same events as JSON objects, one a line, each with the form's clock's time:
//   {"event":"raw"|"spots"|"best"|"count","time":"yyyy-MM-ddThh:nn:ss.mmm","text":...}
//   {"event":"spot","time":...,"datagram":...,"sent":false when the socket reported an error}
//   {"event":"dx","time":...,"mmsi":,"type":,"repeat":,"channel":,"lat":,"lon":,"locator":,
//    "km":,"bearing": one decimal,"mark": without its blank,"spot": true when it caused one,
//    "name": the message's, else the last one heard from the ship's static data,
//    "text": the DX line, "new_square": true only for the first reception of its grid
//    square}
// Add it as an observer after start-up: the captions set before are not printed.
// The line that tells a reader how many events did not fit while it was not reading:
// "DROPPED\t<count> events not printed", or as JSON {"event":"dropped","time":...,"text":...}.
std::string droppedEventLine(EventLogFormat format, LocalTime now, uint64_t count);

// The tags an event line can have, as bits of a choice of them.
// OPENING chooses the OPENING END lines too.
inline constexpr std::string_view kEventTags[] = {"RAW",  "DX",    "SPOT",   "SPOTS",
                                                  "BEST", "COUNT", "OPENING"};
inline constexpr unsigned kEveryEventTag = (1u << std::size(kEventTags)) - 1;
// A comma-separated list of tags ("DX,SPOT", any case) as bits; nothing, with the reason in
// `error`, when one is not a tag.
std::optional<unsigned> parseEventTags(std::string_view list, std::string& error);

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
    // Whether the spot it caused left; nothing when not known (the log keeps spots apart):
    // taken as sent.
    std::optional<bool> spotSent;
    // The first reception of its grid square, all time.
    bool newSquare = false;
};
// A reception event's fields.
DxEventFields dxEventFields(const ReceptionEvent& event);

// The JSON objects of the dx and spot events, without the line end, appended to `out`: the
// web page's API and live push send the very objects the event lines print.
void appendDxEventJson(std::string& out, const DxEventFields& f);
void appendSpotEventJson(std::string& out, LocalTime time, const SpotOutcome& spot);
// {"event":"opening"|"opening-end","time":...,"sector":,"km":,"usual_km":,"ratio":,
//  "ships":,"text": the OPENING / OPENING END line's text}
void appendOpeningEventJson(std::string& out, const OpeningEvent& e);

class EventLog final : public StationEvents {
  public:
    using Format = EventLogFormat;

    EventLog(const Clock& clock, std::ostream& out, bool raw, Format format = Format::kText);
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    void rawLine(std::string_view line) override;
    void reception(const ReceptionEvent& event) override;

    // A dx event names the ship only as its message does (brenlow-replay's events, as they
    // always were); else also by the name heard in static data.
    bool messageNamesOnly = false;
    // The tags printed (bits of kEventTags); the others' events are left out.
    unsigned tags = kEveryEventTag;
    void spot(const SpotOutcome& spot) override;
    void spotsLine(std::string_view line) override;
    void bestCaption(std::string_view caption) override;
    void countCaption(std::string_view caption) override;
    void opening(const OpeningEvent& event) override;

  private:
    const Clock& clock_;
    std::ostream& out_;
    bool raw_;
    Format format_;
    std::string json_;  // the JSON line being built, kept for its storage

    void print(std::string_view tag, std::string_view text);
    bool wanted(std::string_view tag) const;
    // Starts a JSON object with its event name and time.
    void beginJson(std::string_view event);
    void endJson();
    // Writes the finished object as a line.
    void writeJson();
    // An event that holds only a text.
    void printText(std::string_view tag, std::string_view event, std::string_view text);
};

}  // namespace brenlow
