/*
 * Turns station events into lines on a stream, either as tag, tab and text or as one JSON object
 * per line. Each handler of EventLog first checks that its tag is wanted, then prints the text or
 * builds the object in the shared json_ buffer and writes it out. The append functions do not
 * depend on EventLog, so other callers can build the same objects in their own strings. Events
 * with nothing but a text go through printText.
 */
#include "outputs/event_log.h"

#include <algorithm>

#include "geo/bearing_cache.h"
#include "outputs/event_text.h"
#include "outputs/json_keys.h"
#include "outputs/json_writer.h"
#include "platform/locale_format.h"
#include "settings/basic_text.h"

namespace brenlow {
namespace {

// Escaping keeps a line break inside the text from splitting the event over two lines. The text
// may then point into scratch, which therefore has to live until the write.
void writeEvent(std::ostream& out, std::string_view tag, std::string_view text) {
    std::string scratch;
    text = escapeControlBytes(text, scratch);
    out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
    out.put('\t');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
}

// `{"event":"<event>","time":"..."` of every JSON event.
void appendEventStart(std::string& out, std::string_view event, LocalTime time) {
    // Leaves the object open: the caller adds its own keys and the closing brace.
    out += '{';
    appendJsonKey(out, key::kEvent);
    appendJsonString(out, event);
    appendJsonKey(out, key::kTime);
    appendJsonString(out, isoDateTimeOffset(time));
}

}  // namespace

std::string droppedEventLine(EventLogFormat format, LocalTime now, uint64_t count) {
    const std::string text = std::to_string(count) + " events not printed";
    if (format == EventLogFormat::kText) {
        return "DROPPED\t" + text + "\n";
    }
    std::string line;
    appendEventStart(line, "dropped", now);
    appendJsonKey(line, key::kText);
    appendJsonString(line, text);
    line += "}\n";
    return line;
}

// The text fields are views that own nothing, so use the result while the event and its strings
// are still alive. The initialiser is positional and must follow the member order of
// DxEventFields.
DxEventFields dxEventFields(const ReceptionEvent& e) {
    const Reception& r = e.reception();
    std::string_view mark = e.decision.mark();
    // Drops the leading blank, so " (*)" becomes "(*)"; an empty mark has no character to remove.
    if (!mark.empty()) {
        mark.remove_prefix(1);
    }
    return {e.time,
            r.mmsi,
            int32_t{r.messageCode},
            int32_t{r.repeatIndicator},
            r.channel,
            r.latitude,
            r.longitude,
            r.shipLocator,
            int32_t{r.distanceKm},
            bearingTenths(e.bearing),
            mark,
            e.spot != nullptr,
            e.name,
            e.dxLine,
            e.spot != nullptr && e.spot->sent,
            e.newSquare};
}

void appendDxEventJson(std::string& out, const DxEventFields& f) {
    appendEventStart(out, "dx", f.time);
    appendJsonKey(out, key::kMmsi);
    appendJsonNumber(out, f.mmsi);
    appendJsonKey(out, key::kType);
    appendJsonNumber(out, f.type);
    appendJsonKey(out, key::kRepeat);
    appendJsonNumber(out, f.repeat);
    appendJsonKey(out, key::kChannel);
    appendJsonString(out, f.channel);
    appendJsonKey(out, key::kLat);
    appendJsonNumber(out, f.lat);
    appendJsonKey(out, key::kLon);
    appendJsonNumber(out, f.lon);
    appendJsonKey(out, key::kLocator);
    appendJsonString(out, f.locator);
    appendJsonKey(out, key::kKm);
    appendJsonNumber(out, f.km);
    appendJsonKey(out, key::kBearing);
    appendJsonFixed(out, f.bearing, 1);
    appendJsonKey(out, key::kMark);
    appendJsonString(out, f.mark);
    appendJsonKey(out, key::kSpot);
    appendJsonBool(out, f.spot);
    appendJsonKey(out, key::kSpotSent);
    // False whenever no spot was caused; with a spot, an unknown outcome counts as sent. So spot
    // true with spotSent empty gives true, and spot false gives false whatever spotSent holds.
    appendJsonBool(out, f.spot && f.spotSent.value_or(true));
    appendJsonKey(out, key::kName);
    appendJsonString(out, f.name);
    appendJsonKey(out, key::kText);
    appendJsonString(out, f.text);
    // Only when true: every other line stays as it always was.
    if (f.newSquare) {
        appendJsonKey(out, key::kNewSquare);
        appendJsonBool(out, true);
    }
    out += '}';
}

void appendSpotEventJson(std::string& out, LocalTime time, const SpotOutcome& spot) {
    appendEventStart(out, "spot", time);
    appendJsonKey(out, key::kDatagram);
    appendJsonString(out, spot.datagram);
    appendJsonKey(out, key::kSent);
    appendJsonBool(out, spot.sent);
    appendJsonKey(out, key::kError);
    appendJsonString(out, spot.error);
    out += '}';
}

void appendOpeningEventJson(std::string& out, const OpeningEvent& e) {
    // Start and end differ only in the event name here; the remaining keys are the same for both.
    appendEventStart(out, e.started ? "opening" : "opening-end", e.time);
    appendJsonKey(out, key::kSector);
    appendJsonNumber(out, int32_t{e.sector});
    appendJsonKey(out, key::kKm);
    appendJsonNumber(out, e.km);
    appendJsonKey(out, key::kUsualKm);
    appendJsonNumber(out, e.usualKm);
    appendJsonKey(out, key::kRatio);
    appendJsonFixed(out, e.ratio, 2);
    appendJsonKey(out, key::kShips);
    appendJsonNumber(out, int32_t{e.ships});
    appendJsonKey(out, key::kText);
    appendJsonString(out, openingText(e));
    out += '}';
}

// Sets one bit per tag, at its index in kEventTags: "DX,SPOT" gives 2 | 4 = 6, and a repeated tag
// changes nothing. An empty list or a trailing comma yields an empty name, which fails like any
// unknown tag. `error` is written only on failure.
std::optional<unsigned> parseEventTags(std::string_view list, std::string& error) {
    unsigned tags = 0;
    while (true) {
        const std::size_t comma = list.find(',');
        const std::string name = UCase(list.substr(0, comma));
        const auto* found = std::find(std::begin(kEventTags), std::end(kEventTags), name);
        if (found == std::end(kEventTags)) {
            error = "not an event tag: \"" + name + "\" (tags:";
            for (std::string_view tag : kEventTags) {
                error += ' ';
                error += tag;
                error += tag == kEventTags[std::size(kEventTags) - 1] ? ")" : ",";
            }
            return std::nullopt;
        }
        tags |= 1u << (found - std::begin(kEventTags));
        // Has to come before the prefix is removed: npos + 1 wraps to 0, which would leave the
        // list as it is and loop forever.
        if (comma == list.npos) {
            return tags;
        }
        list.remove_prefix(comma + 1);
    }
}

// A tag missing from kEventTags has no bit to switch it off and is always printed.
bool EventLog::wanted(std::string_view tag) const {
    const auto* found = std::find(std::begin(kEventTags), std::end(kEventTags), tag);
    return found == std::end(kEventTags) || (tags & (1u << (found - std::begin(kEventTags)))) != 0;
}

EventLog::EventLog(const Clock& clock, std::ostream& out, bool raw, Format format)
    : clock_(clock), out_(out), raw_(raw), format_(format) {}

void EventLog::print(std::string_view tag, std::string_view text) {
    writeEvent(out_, tag, text);
}

// Pairs with endJson; keys appended to json_ in between become part of the object. The time is the
// clock's at this call, not one carried by an event.
void EventLog::beginJson(std::string_view event) {
    json_.clear();
    appendEventStart(json_, event, clock_.now());
}

void EventLog::endJson() {
    json_ += '}';
    writeJson();
}

// Expects a closed object in json_. The buffer is left filled, so whoever builds the next object
// clears it first.
void EventLog::writeJson() {
    json_ += '\n';
    out_.write(json_.data(), static_cast<std::streamsize>(json_.size()));
}

// `tag` selects the event and labels the text line, while `event` is the name used in JSON.
void EventLog::printText(std::string_view tag, std::string_view event, std::string_view text) {
    if (!wanted(tag)) {
        return;
    }
    if (format_ != Format::kJson) {
        print(tag, text);
        return;
    }
    beginJson(event);
    appendJsonKey(json_, key::kText);
    appendJsonString(json_, text);
    endJson();
}

void EventLog::rawLine(std::string_view line) {
    if (raw_) {
        printText("RAW", "raw", line);
    }
}

void EventLog::reception(const ReceptionEvent& event) {
    if (!event.dx() || !wanted("DX")) {
        return;
    }
    if (format_ != Format::kJson) {
        print("DX", event.dxLine);
        return;
    }
    json_.clear();
    DxEventFields fields = dxEventFields(event);
    // Replaces only the JSON name; the text format prints the finished DX line and has returned by
    // now.
    if (messageNamesOnly) {
        fields.name = event.reception().shipName;
    }
    appendDxEventJson(json_, fields);
    writeJson();
}

void EventLog::spot(const SpotOutcome& spot) {
    if (!wanted("SPOT")) {
        return;
    }
    if (format_ != Format::kJson) {
        print("SPOT", spot.datagram);
        return;
    }
    json_.clear();
    appendSpotEventJson(json_, clock_.now(), spot);
    writeJson();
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

void EventLog::opening(const OpeningEvent& event) {
    const std::string_view tag = event.started ? "OPENING" : "OPENING END";
    // Asks for "OPENING" rather than `tag`: "OPENING END" is not in kEventTags, so wanted() would
    // let it through even with openings switched off.
    if (!wanted("OPENING")) {
        return;
    }
    if (format_ != Format::kJson) {
        print(tag, openingText(event));
        return;
    }
    json_.clear();
    appendOpeningEventJson(json_, event);
    writeJson();
}

}  // namespace brenlow
