#include "station/range_table.h"

#include <algorithm>

#include "station_log/log_time.h"

namespace brenlow {
namespace {

// A cell merged into the farthest so far: positions add up, and only a farther one takes the
// sector (RangeCell's tie rule), so of equals the first heard holds it.
void merge(RangeSpot& into, const RangeSpot& from) {
    if (from.cell.count == 0 && from.cell.km < 0) {
        return;
    }
    const int64_t count = into.cell.count + from.cell.count;
    if (RangeCell::widens(from.cell.km, into.cell.km)) {
        into = from;
    }
    into.cell.count = count;
}

}  // namespace

RangeTable::Row& RangeTable::rowOf(Hour hour) {
    if (newestRow_ != nullptr && hour == newest_) {
        return *newestRow_;
    }
    const auto [it, added] = hours_.try_emplace(hour);
    if (std::next(it) == hours_.end()) {
        // The newest hour (never erased below): what lies beyond the kept span goes.
        newest_ = hour;
        newestRow_ = &it->second;
        while (added && hours_.begin()->first < hour - kKept) {
            hours_.erase(hours_.begin());
        }
    }
    return it->second;
}

void RangeTable::add(LocalTime time, int sector, int32_t km, int32_t mmsi, double lat, double lon) {
    if (sector < 0 || sector >= kRangeSectors) {
        return;
    }
    const Hour hour = std::chrono::floor<std::chrono::hours>(time);
    if (!hours_.empty() && hour < hours_.rbegin()->first - kKept) {
        return;  // a clock set back beyond the span
    }
    RangeSpot& spot = rowOf(hour)[static_cast<std::size_t>(sector)];
    if (RangeCell::widens(km, spot.cell.km)) {
        spot.time = time;
    }
    spot.cell.add(km, mmsi, lat, lon);
}

void RangeTable::addLogged(const std::vector<LoggedRangeCell>& rows) {
    for (const LoggedRangeCell& row : rows) {
        if (row.sector < 0 || row.sector >= kRangeSectors) {
            continue;
        }
        const Hour hour = row.hour;
        merge(rowOf(hour)[static_cast<std::size_t>(row.sector)], {row.cell, LocalTime(hour)});
    }
}

const RangeSpot* RangeTable::at(Hour hour, int sector) const {
    const auto it = hours_.find(hour);
    if (it == hours_.end() || sector < 0 || sector >= kRangeSectors) {
        return nullptr;
    }
    const RangeSpot& spot = it->second[static_cast<std::size_t>(sector)];
    return spot.cell.count > 0 ? &spot : nullptr;
}

std::array<RangeSpot, kRangeSectors> RangeTable::farthest(Hour first, Hour last) const {
    std::array<RangeSpot, kRangeSectors> out{};
    for (auto it = hours_.lower_bound(first); it != hours_.end() && it->first <= last; ++it) {
        for (std::size_t s = 0; s < out.size(); ++s) {
            merge(out[s], it->second[s]);
        }
    }
    return out;
}

}  // namespace brenlow
