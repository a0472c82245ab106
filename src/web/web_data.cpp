#include "web/web_data.h"

#include <algorithm>
#include <cmath>

#include "app/event_log.h"
#include "app/form1.h"
#include "app/json_writer.h"
#include "geo/azimuthal.h"
#include "platform/locale_format.h"
#include "station_log/log_time.h"
#include "station_log/station_log.h"

namespace brenlow {
namespace {

using std::chrono::floor;
using Days = std::chrono::days;
using Hours = std::chrono::hours;

bool sameDay(LocalTime a, LocalTime b) {
    return floor<Days>(a) == floor<Days>(b);
}

// A record of the period `record` covers is replaced by one at least as far (ties replace, as
// the window's records do), or by anything once the period is over.
void keep(std::optional<WebItem>& record, const WebItem& item, bool daily) {
    if (!record || item.km >= record->km || (daily && !sameDay(record->time, item.time))) {
        record = item;
    }
}

std::vector<WebItem> newestFirst(const std::deque<WebItem>& items, std::optional<LocalTime> since,
                                 std::size_t limit) {
    std::vector<WebItem> out;
    for (auto it = items.rbegin(); it != items.rend() && out.size() < limit; ++it) {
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
    if (items.size() > bound) {
        items.pop_front();
    }
}

// "YYYY-MM-DD HH:MM:SS" (or its first 13 characters and more) as a time.
std::optional<LocalTime> parseLogTime(std::string_view s) {
    const auto day = s.size() >= 10 ? parseLogDate(s.substr(0, 10)) : std::nullopt;
    if (!day) {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t at = 11 + (i * 3);
        for (std::size_t k = at; k < at + 2 && k < s.size(); ++k) {
            if (s[k] < '0' || s[k] > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (s[k] - '0');
        }
    }
    return LocalTime{*day + Hours(parts[0]) + std::chrono::minutes(parts[1]) +
                     std::chrono::seconds(parts[2])};
}

// The dx event object of a logged reception; the log keeps no DX line, so its text is empty.
std::optional<WebItem> loggedItem(const LoggedReception& r) {
    const auto time = parseLogTime(r.time);
    if (!time) {
        return std::nullopt;
    }
    WebItem item{*time, {}, r.km};
    appendDxEventJson(
        item.json, {*time, static_cast<int32_t>(r.mmsi), r.type, r.repeat, r.channel, r.lat, r.lon,
                    r.locator, r.km, r.bearing, r.mark, r.spotted, r.name, ""});
    return item;
}

}  // namespace

MemoryWebData::MemoryWebData(Form1& form, std::function<int()> boundPort)
    : form_(form),
      boundPort_(std::move(boundPort)),
      started_(now()),
      activity_(form.services().clock) {
    form_.addObserver(*this);
}

MemoryWebData::~MemoryWebData() {
    form_.removeObserver(*this);
}

LocalTime MemoryWebData::now() const {
    return form_.services().clock.now();
}

WebStatus MemoryWebData::status() const {
    const LocalTime t = now();
    WebStatus s;
    s.version = form_.programVersion;
    s.callsign = form_.TBCallsign.text();
    s.locator = form_.TBLocator.text();
    s.udpPort = boundPort_ ? boundPort_() : 0;
    s.datagramsLastMinute = activity_.lastMinute(t);
    s.lastDatagram = activity_.last();
    s.uptimeSeconds = std::max<int64_t>(
        0, std::chrono::duration_cast<std::chrono::seconds>(t - started_).count());
    s.spotsSent = form_.spotsSent;
    s.log = logState ? logState() : "in memory";
    if (feedState) {
        s.feeds = feedState();
    }
    return s;
}

std::vector<WebItem> MemoryWebData::dx(std::optional<LocalTime> since, std::size_t limit) const {
    return newestFirst(dx_, since, limit);
}

std::vector<WebItem> MemoryWebData::spots(std::optional<LocalTime> since, std::size_t limit) const {
    return newestFirst(spots_, since, limit);
}

WebRecords MemoryWebData::records() const {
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
    const int64_t last = floor<Hours>(now()).time_since_epoch().count();
    const int64_t first = last - std::clamp(hours, 1, kKeptHours) + 1;
    std::array<SectorBest, kSectors> best{};
    for (auto it = range_.lower_bound(first); it != range_.end() && it->first <= last; ++it) {
        for (int s = 0; s < kSectors; ++s) {
            const SectorBest& hour = it->second[static_cast<std::size_t>(s)];
            SectorBest& b = best[static_cast<std::size_t>(s)];
            if (!hour.any) {
                continue;
            }
            const int64_t positions = b.point.positions + hour.point.positions;
            if (!b.any || hour.point.km >= b.point.km) {
                b.point = hour.point;
            }
            b.point.positions = positions;
            b.any = true;
        }
    }
    std::vector<WebRangePoint> out;
    for (const SectorBest& b : best) {
        if (b.any) {
            out.push_back(b.point);
        }
    }
    return out;
}

void MemoryWebData::rawLine(std::string_view line) {
    activity_.rawLine(line);  // every datagram makes one raw line
}

void MemoryWebData::reception(const DxDecision& decision, const SpotOutcome* spot,
                              std::string_view dxLine) {
    if (decision.outcome != DxOutcome::kNearby && decision.outcome != DxOutcome::kDx) {
        return;
    }
    const LocalTime t = now();
    addRange(decision, t);
    if (decision.outcome != DxOutcome::kDx) {
        return;
    }
    WebItem item{t, {}, decision.reception.distanceKm};
    appendDxEventJson(item.json, dxEventFields(t, decision, spot != nullptr, dxLine,
                                               form_.shipNameOf(decision.reception)));
    keepRecords(item, decision);
    if (onEvent) {
        onEvent(item.json);
    }
    keepBounded(dx_, std::move(item), kKeptItems);
}

void MemoryWebData::spot(const SpotOutcome& spot) {
    const LocalTime t = now();
    WebItem item{t, {}, 0};
    appendSpotEventJson(item.json, t, spot);
    if (onEvent) {
        onEvent(item.json);
    }
    keepBounded(spots_, std::move(item), kKeptItems);
}

void MemoryWebData::seed(StationLog& log) {
    const LocalTime t = now();
    const std::string from = logTimeText(t - Hours(kKeptHours));
    log.forEachReception(from, "", [this](const LoggedReception& r) {
        if (auto item = loggedItem(r)) {
            keepBounded(dx_, std::move(*item), kKeptItems);
        }
    });
    log.forEachSpot(from, "", [this](const LoggedSpot& s) {
        if (const auto time = parseLogTime(s.time)) {
            WebItem item{*time, {}, 0};
            SpotOutcome spot;
            spot.sent = s.sent;
            spot.datagram = s.datagram;
            appendSpotEventJson(item.json, *time, spot);
            keepBounded(spots_, std::move(item), kKeptItems);
        }
    });
    SqliteStatement hours(log.db(),
                          "SELECT hour, sector, km, lat, lon, mmsi, count FROM range_hourly "
                          "WHERE hour >= ?1 LIMIT ?2");
    hours.bind(1, std::string_view(from)).bind(2, int64_t{kKeptHours} * kSectors);
    while (hours.step()) {
        const auto time = parseLogTime(hours.columnText(0));
        const int64_t sector = hours.columnInt(1);
        if (!time || sector < 0 || sector >= kSectors) {
            continue;
        }
        SectorBest& b = range_[floor<Hours>(*time).time_since_epoch().count()]
                              [static_cast<std::size_t>(sector)];
        b.point = {static_cast<int>(sector),
                   static_cast<int32_t>(hours.columnInt(2)),
                   hours.columnDouble(3),
                   hours.columnDouble(4),
                   static_cast<int32_t>(hours.columnInt(5)),
                   *time,
                   hours.columnInt(6)};
        b.any = true;
    }
    const std::string today = logDateText(floor<Days>(t));
    // Newest day first: an older day takes an all-time record only when strictly farther.
    for (const DayBest& day : log.bestPerDay("", "")) {
        const auto take = [&](std::optional<WebItem>& allTime, std::optional<WebItem>& daily,
                              const std::optional<LoggedReception>& best) {
            const auto item = best ? loggedItem(*best) : std::nullopt;
            if (!item) {
                return;
            }
            if (day.date == today) {
                daily = item;
            }
            if (!allTime || item->km > allTime->km) {
                allTime = item;
            }
        };
        take(records_.confirmedAllTime, records_.confirmedToday, day.confirmed);
        take(records_.directAllTime, records_.directToday, day.direct);
    }
}

void MemoryWebData::keepRecords(const WebItem& item, const DxDecision& decision) {
    // A ship's first DX reception is not confirmed yet; it never sets a record.
    if (decision.verdict == DxVerdict::kFirstHeard) {
        return;
    }
    keep(records_.confirmedToday, item, true);
    keep(records_.confirmedAllTime, item, false);
    if (decision.reception.repeatIndicator == 0) {
        keep(records_.directToday, item, true);
        keep(records_.directAllTime, item, false);
    }
}

void MemoryWebData::addRange(const DxDecision& decision, LocalTime time) {
    const Reception& r = decision.reception;
    const double bearing = decision.bearingDegrees();
    const int sector = rangeSector(bearing);
    const int64_t hour = floor<Hours>(time).time_since_epoch().count();
    SectorBest& b = range_[hour][static_cast<std::size_t>(sector)];
    const int64_t positions = b.point.positions + 1;
    if (!b.any || r.distanceKm >= b.point.km) {
        b.point = {sector, r.distanceKm, r.latitude, r.longitude, r.mmsi, time, 0};
    }
    b.point.positions = positions;
    b.any = true;
    while (!range_.empty() && range_.begin()->first <= hour - kKeptHours) {
        range_.erase(range_.begin());
    }
}

}  // namespace brenlow
