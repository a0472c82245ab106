/*
 * Compares each DX with the usual range of its 10-degree sector and reports when different ships
 * are heard far beyond it. position() first ticks, which moves the usual range to the current hour
 * and ends quiet openings. It then adds the distance to the hourly history and, for a DX beyond
 * the threshold, to the sector's window. Enough different ships in that window open the sector, a
 * quiet hour closes it, and tell_ receives both events. The text functions render events and
 * status.
 */
#include "dx/openings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace brenlow {

namespace {

using std::chrono::floor;

std::size_t indexOf(int sector) {
    // An index outside the array goes to the nearest end: -1 becomes 0.
    return static_cast<std::size_t>(std::clamp(sector, 0, kRangeSectors - 1));
}

}  // namespace

std::string_view compassPoint(int sectorDegrees) {
    static constexpr std::string_view kPoints[] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Folds negative bearings into 0-359 and adds 5 for the sector's middle. The next line rounds
    // to the nearest multiple of 45 in whole numbers: 40 gives 45, then 135 / 90 = 1, NE; 340
    // gives 345, then 735 / 90 = 8, which wraps to 0, N.
    const int middle = ((sectorDegrees % 360) + 360) % 360 + 5;
    return kPoints[((middle * 2 + 45) / 90) % 8];
}

std::string ratioText(double ratio) {
    // Not through the C locale: a reader of the line expects a point whatever the desktop's.
    const long long tenths =
        std::isfinite(ratio) && ratio > 0 && ratio < 1e9 ? std::llround(ratio * 10) : 0;
    // Works on whole tenths: 2.06 has become 21 and shows as 2.1x. A ratio that is not finite, not
    // positive, or 1e9 and more shows as 0.0x.
    std::string s = std::to_string(tenths / 10);
    s += '.';
    s += static_cast<char>('0' + tenths % 10);
    s += 'x';
    return s;
}

std::string sectorText(int sectorDegrees) {
    std::string s(compassPoint(sectorDegrees));
    s += ' ';
    s += std::to_string(sectorDegrees);
    s += '-';
    s += std::to_string(sectorDegrees + kSectorDegrees);
    s += " deg";
    return s;
}

std::string openingText(const OpeningEvent& e) {
    std::string s = sectorText(e.sector);
    s += ": ";
    if (!e.started) {
        s += "peak ";
    }
    s += std::to_string(e.km);
    s += " km, usual ";
    s += std::to_string(e.usualKm);
    s += " km, ";
    s += ratioText(e.ratio);
    s += ", ";
    s += std::to_string(e.ships);
    s += e.ships == 1 ? " ship" : " ships";
    return s;
}

// Finds the hour's entry or inserts one in its place, so hours_ stays sorted; advance() and
// workOut() rely on that order.
UsualRange::HourKm& UsualRange::hourOf(Hour hour) {
    // Hours come in order nearly always; a clock set back finds its hour from the end.
    auto it = std::find_if(hours_.rbegin(), hours_.rend(),
                           [hour](const HourKm& h) { return h.hour <= hour; });
    if (it != hours_.rend() && it->hour == hour) {
        return *it;
    }
    HourKm fresh;
    fresh.hour = hour;
    // -1 marks a sector not heard in this hour; 0 km is a real value and counts in the median.
    fresh.km.fill(-1);
    // base() is the place just after the newest earlier hour, or the front when there is none.
    return *hours_.insert(it.base(), fresh);
}

void UsualRange::add(Hour hour, int sector, int32_t km) {
    if (km < 0) {
        return;
    }
    // Before the first advance() there is no current hour, so hours of any age are taken; that
    // advance() then drops those beyond the span.
    if (current_ && hour < *current_ - kSpan) {
        return;
    }
    // Stays put when old hours are dropped, so the history length can grow past the span.
    if (!first_ || hour < *first_) {
        first_ = hour;
    }
    int32_t& cell = hourOf(hour).km[indexOf(sector)];
    if (km > cell) {
        cell = km;
        // Only a finished hour counts towards the usual.
        stale_ = stale_ || !current_ || hour < *current_;
    }
}

void UsualRange::advance(LocalTime now) {
    const Hour hour = floor<std::chrono::hours>(now);
    if (!current_ || hour != *current_) {
        current_ = hour;
        stale_ = true;
        // Sorted, so only the front can be too old. An hour exactly 30 days back stays.
        while (!hours_.empty() && hours_.front().hour < hour - kSpan) {
            hours_.pop_front();
        }
    }
    if (stale_) {
        workOut();
    }
}

int64_t UsualRange::historyHours() const {
    if (!first_ || !current_ || *current_ <= *first_) {
        return 0;
    }
    return (*current_ - *first_).count();
}

std::optional<int32_t> UsualRange::usualKm(int sectorIndex) const {
    if (!known()) {
        return std::nullopt;
    }
    const int32_t km = usual_[indexOf(sectorIndex)];
    // 0 counts as no usual too, which keeps the ratio's division away from zero.
    return km > 0 ? std::optional<int32_t>(km) : std::nullopt;
}

void UsualRange::workOut() {
    stale_ = false;
    std::vector<int32_t> values;
    values.reserve(hours_.size());
    for (std::size_t s = 0; s < usual_.size(); ++s) {
        values.clear();
        for (const HourKm& h : hours_) {
            // The current hour is unfinished, and after a clock set back later ones may follow;
            // the order lets the loop stop here.
            if (current_ && h.hour >= *current_) {
                break;
            }
            if (h.km[s] >= 0) {
                values.push_back(h.km[s]);
            }
        }
        if (values.empty()) {
            usual_[s] = -1;
            continue;
        }
        const std::size_t mid = values.size() / 2;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid),
                         values.end());
        int64_t median = values[mid];
        // nth_element leaves the smaller values before mid in no order, so the lower middle one is
        // their maximum. For 300, 400, 501, 700: (501 + 400 + 1) / 2 = 451, a half rounded up.
        if (values.size() % 2 == 0) {
            const int32_t below = *std::max_element(
                values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid));
            median = (median + below + 1) / 2;
        }
        usual_[s] = static_cast<int32_t>(median);
    }
}

int OpeningDetector::distinctShips(const std::deque<Heard>& heard) {
    std::vector<int32_t> ships;
    for (const Heard& h : heard) {
        if (std::find(ships.begin(), ships.end(), h.mmsi) == ships.end()) {
            ships.push_back(h.mmsi);
        }
    }
    return static_cast<int>(ships.size());
}

void OpeningDetector::position(LocalTime time, int32_t mmsi, int sectorIndex, int32_t km, bool dx) {
    tick(time);
    const std::size_t i = indexOf(sectorIndex);
    // Non-DX positions feed the history as well. After the tick this is the current hour, which
    // the usual leaves out, so a distance does not shift its own yardstick.
    usual_.add(floor<std::chrono::hours>(time), static_cast<int>(i), km);
    if (!dx) {
        return;
    }
    const std::optional<int32_t> usual = usual_.usualKm(static_cast<int>(i));
    // Exactly at the threshold is not enough: with usual 600 and factor 1.5, 900 km stops here and
    // 901 goes on.
    if (!usual || static_cast<double>(km) <= factor_ * *usual) {
        return;
    }
    Sector& s = sectors_[i];
    s.recent.push_back({time, mmsi, km});
    s.last = time;
    // Without this, tick() would return early and the sector would not age.
    anyHeard_ = true;
    if (s.open) {
        if (km > s.event.km) {
            s.event.km = km;
            // Measured against the usual at the start of the opening, even when the median has
            // moved since.
            s.event.ratio = static_cast<double>(km) / s.event.usualKm;
        }
        if (std::find(s.ships.begin(), s.ships.end(), mmsi) == s.ships.end()) {
            s.ships.push_back(mmsi);
        }
        return;
    }
    const int ships = distinctShips(s.recent);
    if (ships < kShipsToOpen) {
        return;
    }
    int32_t farthest = 0;
    s.ships.clear();
    for (const Heard& h : s.recent) {
        farthest = std::max(farthest, h.km);
        if (std::find(s.ships.begin(), s.ships.end(), h.mmsi) == s.ships.end()) {
            s.ships.push_back(h.mmsi);
        }
    }
    s.open = true;
    s.event = OpeningEvent{};
    s.event.started = true;
    s.event.time = time;
    s.event.since = time;
    s.event.sector = static_cast<int>(i) * kSectorDegrees;
    s.event.km = farthest;
    s.event.usualKm = *usual;
    s.event.ratio = static_cast<double>(farthest) / *usual;
    s.event.ships = ships;
    if (tell_) {
        tell_(s.event);
    }
}

void OpeningDetector::tick(LocalTime now) {
    usual_.advance(now);
    // Every datagram ticks: most of the time no sector has anything to age out.
    if (!anyHeard_) {
        return;
    }
    // Worked out anew by the loop, from the sectors still open or holding receptions.
    anyHeard_ = false;
    for (Sector& s : sectors_) {
        // A reception exactly 60 minutes old has left the window.
        while (!s.recent.empty() && s.recent.front().time <= now - kWindow) {
            s.recent.pop_front();
        }
        // A clock set back leaves later times behind; they age out when it catches up.
        if (!s.open || now - s.last < kWindow) {
            anyHeard_ = anyHeard_ || s.open || !s.recent.empty();
            continue;
        }
        s.open = false;
        OpeningEvent end = s.event;
        end.started = false;
        end.time = now;
        // The stored event still has the ship count of the start; the list has every ship since.
        end.ships = static_cast<int>(s.ships.size());
        s.ships.clear();
        s.recent.clear();
        if (tell_) {
            tell_(end);
        }
    }
}

std::vector<OpeningEvent> OpeningDetector::open() const {
    std::vector<OpeningEvent> out;
    for (const Sector& s : sectors_) {
        if (s.open) {
            out.push_back(s.event);
            out.back().ships = static_cast<int>(s.ships.size());
        }
    }
    // Stable, so equal ratios stay in order of bearing.
    std::stable_sort(out.begin(), out.end(), [](const OpeningEvent& a, const OpeningEvent& b) {
        return a.ratio > b.ratio;
    });
    return out;
}

std::string OpeningDetector::statusText() const {
    if (!usual_.known()) {
        std::string s = "Opening: no usual range yet (";
        // Whole days, rounded down: 71 hours show as 2, and at 72 the usual is known.
        s += std::to_string(usual_.historyHours() / 24);
        s += " of 3 days of history)";
        return s;
    }
    const std::vector<OpeningEvent> now = open();
    if (now.empty()) {
        return "Opening: none";
    }
    std::string s = "Opening: ";
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (i > 0) {
            s += ", ";
        }
        s += compassPoint(now[i].sector);
        s += ' ';
        s += ratioText(now[i].ratio);
    }
    return s;
}

double parseOpeningFactor(std::string_view text, std::string& complaint) {
    const std::string value(text);
    double factor = 0;
    const char* first = value.data();
    const char* last = first + value.size();
    const auto [end, error] = std::from_chars(first, last, factor);
    // from_chars stops at the first character it cannot use, so the end test refuses "1.5x". It
    // accepts "inf" and "nan", hence isfinite. 100 itself still passes.
    if (value.empty() || error != std::errc() || end != last || !std::isfinite(factor) ||
        factor <= 1 || factor > 100) {
        complaint = "OpeningFactor=" + value;
        complaint += " in config.ini is not a number above 1; openings use ";
        complaint += ratioText(OpeningDetector::kDefaultFactor);
        return OpeningDetector::kDefaultFactor;
    }
    return factor;
}

}  // namespace brenlow
