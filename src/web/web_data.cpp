/*
 * Turns what the station hears into JSON event objects, hands them to a live listener, and answers
 * the page's questions about them. A DX reception or spot is rendered once on arrival, passed to
 * onEvent and then stored in a bounded queue, oldest first, which the queries read from the back.
 * Map, range, sector state and, unless statusSource is set, status come from the station at each
 * call, while history and openings are read from the log file at logPath. seed fills the same
 * queues and records from the log and has to run before the first live event.
 */
#include "web/web_data.h"

#include <algorithm>
#include <cmath>

#include "app/form1.h"
#include "dx/dx_records.h"
#include "dx/openings.h"
#include "outputs/event_log.h"
#include "outputs/json_writer.h"
#include "platform/locale_format.h"
#include "station/station.h"
#include "station_log/log_time.h"
#include "station_log/station_log.h"

namespace brenlow {
namespace {

using std::chrono::floor;
using Days = std::chrono::days;
using Hours = std::chrono::hours;

// Compares calendar days of local time, not elapsed time: 23:59 and 00:01 are two minutes apart
// but differ.
bool sameDay(LocalTime a, LocalTime b) {
    return floor<Days>(a) == floor<Days>(b);
}

// A record of the period `record` covers is replaced by one that beats it by the window's rule
// (ties replace), or by anything once the period is over.
void keep(std::optional<WebItem>& record, const WebItem& item, bool daily) {
    // The empty test comes first because the other two read the record. The day test lets a weaker
    // item in: with 900 km from yesterday, a 300 km item of today replaces it when daily is set.
    if (!record || beatsRecord(item.km, record->km, RecordTies::kReplace) ||
        (daily && !sameDay(record->time, item.time))) {
        record = item;
    }
}

std::vector<WebItem> newestFirst(const std::deque<WebItem>& items, std::optional<LocalTime> since,
                                 std::size_t limit) {
    std::vector<WebItem> out;
    for (auto it = items.rbegin(); it != items.rend() && out.size() < limit; ++it) {
        // Stopping here instead of skipping relies on the queue being in time order; an item
        // stored out of order would hide newer ones in front of it. An item exactly at `since` is
        // left out, so a caller can pass the time of the last item it has.
        if (since && it->time <= *since) {
            break;
        }
        out.push_back(*it);
    }
    return out;
}

template <class Item>
void keepBounded(std::deque<Item>& items, Item item, std::size_t bound) {
    items.push_back(std::move(item));
    // One call adds one item, so dropping one is enough to hold the bound: with 2000 kept, the
    // 2001st pushes out the oldest.
    if (items.size() > bound) {
        items.pop_front();
    }
}

// The dx event object of a logged reception; the log keeps no DX line, so its text is empty.
std::optional<WebItem> loggedItem(const LoggedReception& r, bool newSquare = false) {
    // A row whose time can't be parsed gives no item, since the queue order and the day tests both
    // depend on the time.
    const auto time = parseLogTime(r.time);
    if (!time) {
        return std::nullopt;
    }
    // The log may hold any number; the page's distances are whole kilometres of the planet.
    const auto km = static_cast<int32_t>(std::clamp<int64_t>(r.km, 0, INT32_MAX));
    WebItem item{*time, {}, km};
    appendDxEventJson(item.json, {*time, static_cast<int32_t>(r.mmsi), r.type, r.repeat, r.channel,
                                  r.lat, r.lon, r.locator, km, r.bearing, r.mark, r.spotted, r.name,
                                  "", std::nullopt, newSquare});
    return item;
}

}  // namespace

WebOpenings webOpenings(const OpeningDetector& openings) {
    WebOpenings o;
    // The sector's own answer: the array alone holds zeros before the usual is first worked out.
    for (int s = 0; s < kRangeSectors; ++s) {
        o.usualKm[static_cast<std::size_t>(s)] = openings.usual().usualKm(s).value_or(-1);
    }
    for (const OpeningEvent& e : openings.open()) {
        o.openSectors.push_back(e.sector);
    }
    return o;
}

// The station and its form are held by reference, so they must outlive this object.
MemoryWebData::MemoryWebData(const Station& station, std::function<int()> boundPort)
    : station_(station), form_(station.form()), boundPort_(std::move(boundPort)) {}

std::optional<MapScene> MemoryWebData::map(std::chrono::seconds span) const {
    MapScene scene = station_.map().scene({span, now(), form_.settings().locator});
    keepOneMarkPerShip(scene);
    return scene;
}

LocalTime MemoryWebData::now() const {
    return form_.services().clock.now();
}

WebStatus MemoryWebData::status() const {
    WebStatus s = statusSource ? statusSource() : station_.status();
    // The port is filled in only for the station's own status; a statusSource is taken to report
    // its own. Calling an empty std::function would throw, hence the test of boundPort_.
    if (!statusSource && boundPort_) {
        s.udpPort = boundPort_();
    }
    if (s.log.empty()) {
        s.log = "in memory";
    }
    return s;
}

WebOpenings MemoryWebData::sectorState() const {
    return webOpenings(station_.openings());
}

std::vector<WebItem> MemoryWebData::dx(std::optional<LocalTime> since, std::size_t limit) const {
    return newestFirst(dx_, since, limit);
}

std::vector<WebItem> MemoryWebData::spots(std::optional<LocalTime> since, std::size_t limit) const {
    return newestFirst(spots_, since, limit);
}

WebRecords MemoryWebData::records() const {
    // Works on a copy: records_ may still hold yesterday's best until keep replaces it, so a
    // record set at 23:50 is already absent from an answer given at 00:05.
    WebRecords r = records_;
    const LocalTime t = now();
    for (auto* today : {&r.confirmedToday, &r.directToday}) {
        if (*today && !sameDay((*today)->time, t)) {
            today->reset();
        }
    }
    return r;
}

std::vector<WebRangePoint> MemoryWebData::range(int hours) const {
    const auto last = floor<Hours>(now());
    // The current hour counts as one of the hours, hence the minus 1: at 14:30, 24 hours run from
    // 15:00 yesterday to the 14:00 hour of today.
    const auto first = last - Hours(std::clamp(hours, 1, kKeptHours) - 1);
    const auto farthest = station_.range().farthest(first, last);
    std::vector<WebRangePoint> out;
    for (int s = 0; s < kRangeSectors; ++s) {
        const RangeSpot& spot = farthest[static_cast<std::size_t>(s)];
        if (spot.cell.count > 0) {
            out.push_back({s, spot.cell.km, spot.cell.lat, spot.cell.lon,
                           static_cast<int32_t>(spot.cell.mmsi), spot.time, spot.cell.count});
        }
    }
    return out;
}

WebHistory MemoryWebData::history(int hours) const {
    const auto current = floor<Hours>(now());
    const auto first = current - Hours(std::max(hours, 1) - 1);
    if (logPath.empty()) {
        // The period's bars all empty, as a log of nothing would draw them.
        WebHistory none = WebData::history(hours);
        none.from = first;
        none.until = current + Hours(1);
        return none;
    }
    // One read covers the hours asked for and the usual band's 30 days before the current one.
    constexpr Hours kUsualSpan{24 * 30};
    WebHistory h;
    h.from = first;
    h.until = current + Hours(1);
    // The earlier start wins: for 24 hours the read still goes back 720, for 1000 hours it starts
    // 999 hours before the current one.
    std::vector<HistoryHour> read = StationLog::openReadOnly(logPath)->history(
        std::min(first, current - kUsualSpan), current + Hours(1));
    // Has to run before the rows are moved into h.hours below, as it needs them intact.
    h.usual = usualFarthest(read, current);
    if (!h.usual) {
        h.usualNote = "less than 3 days of history";
    }
    // Rows come oldest first, so everything from the first match on belongs to the period; with no
    // match, h.hours stays empty.
    const auto kept = std::find_if(read.begin(), read.end(),
                                   [first](const HistoryHour& row) { return row.hour >= first; });
    h.hours.assign(std::make_move_iterator(kept), std::make_move_iterator(read.end()));
    return h;
}

std::vector<OpeningRow> MemoryWebData::openings(std::optional<std::chrono::local_days> since,
                                                std::size_t limit) const {
    if (logPath.empty()) {
        return {};
    }
    return StationLog::openReadOnly(logPath)->openings(since ? logDateText(*since) : std::string(),
                                                       "", limit);
}

void MemoryWebData::reception(const ReceptionEvent& e) {
    if (!e.position() || !e.measured) {
        return;
    }
    if (!e.dx()) {
        return;
    }
    WebItem item{e.time, {}, e.reception().distanceKm};
    appendDxEventJson(item.json, dxEventFields(e));
    // The order matters: records copy the item and the listener reads its JSON before the item is
    // moved into the queue.
    keepRecords(item, e.decision);
    if (onEvent) {
        onEvent(item.json);
    }
    keepBounded(dx_, std::move(item), kKeptItems);
}

void MemoryWebData::spot(const SpotOutcome& spot) {
    // One clock reading serves both the item and its JSON, so filtering by `since` agrees with the
    // time the page sees.
    const LocalTime t = now();
    WebItem item{t, {}, 0};
    appendSpotEventJson(item.json, t, spot);
    if (onEvent) {
        onEvent(item.json);
    }
    keepBounded(spots_, std::move(item), kKeptItems);
}

void MemoryWebData::opening(const OpeningEvent& event) {
    // Openings are only passed on, not stored; openings() reads them from the log. The text is
    // local to this block, so a listener that keeps it must copy it.
    if (onEvent) {
        std::string json;
        appendOpeningEventJson(json, event);
        onEvent(json);
    }
}

// Appends to the queues and overwrites the records without comparing, so running it after live
// events would put old items behind new ones and could lose a better record. Nothing seeded goes
// to onEvent.
void MemoryWebData::seed(StationLog& log) {
    const LocalTime t = now();
    const std::string from = logTimeText(t - Hours(kKeptHours));
    FirstOfSquares firstOfSquares(log);
    for (const LoggedReception& r : log.newestReceptions(from, kKeptItems)) {
        if (auto item = loggedItem(r, firstOfSquares.take(r))) {
            keepBounded(dx_, std::move(*item), kKeptItems);
        }
    }
    for (const LoggedSpot& s : log.newestSpots(from, kKeptItems)) {
        if (const auto time = parseLogTime(s.time)) {
            WebItem item{*time, {}, 0};
            SpotOutcome spot;
            spot.sent = s.sent;
            spot.datagram = s.datagram;
            appendSpotEventJson(item.json, *time, spot);
            keepBounded(spots_, std::move(item), kKeptItems);
        }
    }
    // The records by the window's rule, each read by the distance index.
    const std::string today = logTimeText(floor<Days>(t));
    const auto item = [](const std::optional<LoggedReception>& r) {
        return r ? loggedItem(*r) : std::nullopt;
    };
    records_.confirmedToday = item(log.farthest(today, false));
    records_.directToday = item(log.farthest(today, true));
    records_.confirmedAllTime = item(log.farthest("", false));
    records_.directAllTime = item(log.farthest("", true));
}

void MemoryWebData::keepRecords(const WebItem& item, const DxDecision& decision) {
    // A ship's first DX reception is not confirmed yet; it never sets a record.
    if (decision.verdict == DxVerdict::kFirstHeard) {
        return;
    }
    keep(records_.confirmedToday, item, true);
    keep(records_.confirmedAllTime, item, false);
    // A direct reception competes in both pairs: 500 km direct against a confirmed 700 and a
    // direct 400 replaces only the direct one.
    if (decision.reception.repeatIndicator == 0) {
        keep(records_.directToday, item, true);
        keep(records_.directAllTime, item, false);
    }
}

}  // namespace brenlow
