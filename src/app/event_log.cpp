/*
 * Prints the events of Form1 to a stream, one per line, as tab-separated text or as JSON objects.
 * EventLog registers itself as an observer for its whole lifetime, and the form calls its
 * handlers. Simple events go through printText, which picks the format; reception and spot choose
 * it themselves because their JSON carries more members than their text line. JSON is built in the
 * shared buffer json_, so each beginJson must be followed by its members and endJson before
 * another event starts.
 */
#include "app/event_log.h"

#include <cmath>

#include "app/event_text.h"
#include "app/form1.h"
#include "app/json_writer.h"
#include "platform/locale_format.h"

namespace brenlow {
namespace {

void writeEvent(std::ostream& out, std::string_view tag, std::string_view text) {
    // Declared here so that a view into it stays valid until the write below. The tag is written
    // as it is, without escaping.
    std::string scratch;
    text = escapeControlBytes(text, scratch);
    out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
    out.put('\t');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
}

// A JSON member's key, with the comma before it.
void appendKey(std::string& out, std::string_view key) {
    out += ",\"";
    out += key;
    out += "\":";
}

// Degrees to one decimal; a bearing that rounds up to 360 is north, 0.
double bearingTenths(double degrees) {
    // 359.96 becomes 3600 / 10 = 360 and is returned as 0, while 359.94 becomes 359.9. Testing
    // after the rounding is what catches the first case.
    const double rounded = std::round(degrees * 10) / 10;
    return rounded >= 360 ? 0 : rounded;
}

}  // namespace

// Needs no EventLog: the caller supplies the time and writes the returned line, which already ends
// in a newline.
std::string droppedEventLine(EventLogFormat format, LocalTime now, uint64_t count) {
    const std::string text = std::to_string(count) + " events not printed";
    if (format == EventLogFormat::kText) {
        return "DROPPED\t" + text + "\n";
    }
    std::string line = "{\"event\":\"dropped\"";
    appendKey(line, "time");
    appendJsonString(line, isoDateTime(now));
    appendKey(line, "text");
    appendJsonString(line, text);
    line += "}\n";
    return line;
}

EventLog::EventLog(Form1& form, std::ostream& out, bool raw, Format format)
    : form_(form), out_(out), raw_(raw), format_(format) {
    form_.addObserver(*this);
}

// The form must still exist here, so it has to outlive the log.
EventLog::~EventLog() {
    form_.removeObserver(*this);
}

void EventLog::print(std::string_view tag, std::string_view text) {
    writeEvent(out_, tag, text);
}

// assign discards the previous event but lets the string reuse its storage. The time is the form's
// clock when the event is printed, and the event name goes in unescaped.
void EventLog::beginJson(std::string_view event) {
    json_.assign("{\"event\":\"");
    json_ += event;
    json_ += '"';
    appendKey(json_, "time");
    appendJsonString(json_, isoDateTime(form_.services().clock.now()));
}

void EventLog::endJson() {
    json_ += "}\n";
    out_.write(json_.data(), static_cast<std::streamsize>(json_.size()));
}

void EventLog::printText(std::string_view tag, std::string_view event, std::string_view text) {
    if (format_ != Format::kJson) {
        print(tag, text);
        return;
    }
    beginJson(event);
    appendKey(json_, "text");
    appendJsonString(json_, text);
    endJson();
}

void EventLog::rawLine(std::string_view line) {
    if (raw_) {
        printText("RAW", "raw", line);
    }
}

void EventLog::reception(const DxDecision& decision, const SpotOutcome* spot,
                         std::string_view dxLine) {
    // Other outcomes print nothing in either format.
    if (decision.outcome != DxOutcome::kDx) {
        return;
    }
    if (format_ != Format::kJson) {
        print("DX", dxLine);
        return;
    }
    const Reception& r = decision.reception;
    std::string_view mark = decision.mark();
    // The JSON mark leaves out the first character of the decision's mark. remove_prefix on an
    // empty view is undefined, hence the test.
    if (!mark.empty()) {
        mark.remove_prefix(1);
    }
    beginJson("dx");
    appendKey(json_, "mmsi");
    appendJsonNumber(json_, r.mmsi);
    appendKey(json_, "type");
    // The braces refuse a narrowing conversion at compile time, so a field changed to a wider type
    // would not build here.
    appendJsonNumber(json_, int32_t{r.messageCode});
    appendKey(json_, "repeat");
    appendJsonNumber(json_, int32_t{r.repeatIndicator});
    appendKey(json_, "channel");
    appendJsonString(json_, r.channel);
    appendKey(json_, "lat");
    appendJsonNumber(json_, r.latitude);
    appendKey(json_, "lon");
    appendJsonNumber(json_, r.longitude);
    appendKey(json_, "locator");
    appendJsonString(json_, r.shipLocator);
    appendKey(json_, "km");
    appendJsonNumber(json_, int32_t{r.distanceKm});
    appendKey(json_, "bearing");
    appendJsonFixed(json_, bearingTenths(decision.bearingDegrees()), 1);
    appendKey(json_, "mark");
    appendJsonString(json_, mark);
    appendKey(json_, "spot");
    // True means that a spot outcome came with the reception, not that it was sent; the spot
    // event's "sent" member tells that.
    appendJsonBool(json_, spot != nullptr);
    appendKey(json_, "name");
    appendJsonString(json_, r.shipName);
    appendKey(json_, "text");
    appendJsonString(json_, dxLine);
    endJson();
}

// The text line is the same whether or not the datagram was sent; only the JSON form records it.
void EventLog::spot(const SpotOutcome& spot) {
    if (format_ != Format::kJson) {
        print("SPOT", spot.datagram);
        return;
    }
    beginJson("spot");
    appendKey(json_, "datagram");
    appendJsonString(json_, spot.datagram);
    appendKey(json_, "sent");
    appendJsonBool(json_, spot.sent);
    endJson();
}

void EventLog::spotsLine(std::string_view line) {
    printText("SPOTS", "spots", line);
}

void EventLog::bestCaption(std::string_view caption) {
    printText("BEST", "best", caption);
}

void EventLog::countCaption(std::string_view caption) {
    printText("COUNT", "count", caption);
}

}  // namespace brenlow
