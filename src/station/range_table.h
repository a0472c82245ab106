#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "geo/azimuthal.h"
#include "platform/clock.h"
#include "station_log/log_batch.h"
#include "station_log/station_log.h"

namespace brenlow {

// A sector's farthest accepted position over some hours, and every position it had there.
struct RangeSpot {
    RangeCell cell;    // km -1 where the sector heard nothing
    LocalTime time{};  // when the farthest was heard (its hour, when it came from the log)
};

// The range by hour and 10-degree sector, kept once for every face of the station (the page,
// the window's map): each hour's farthest accepted position of each sector, with the hour's
// count of positions, for the last 30 days. Fed by the station with every accepted position
// and seeded from the log when it opens.
class RangeTable {
  public:
    using Hour = std::chrono::local_time<std::chrono::hours>;
    // The hours kept before the newest: a 30-day period's first hour included.
    static constexpr std::chrono::hours kKept{30 * 24};

    // An accepted position at `time`, `km` from the station in `sector` (index 0-35).
    void add(LocalTime time, int sector, int32_t km, int32_t mmsi, double lat, double lon);
    // What the station log kept of its hours, merged by the same rule.
    void addLogged(const std::vector<LoggedRangeCell>& rows);

    // Each sector's farthest over the hours from `first` to `last`, both included, with the
    // positions of all those hours; sectors by index from north clockwise.
    std::array<RangeSpot, kRangeSectors> farthest(Hour first, Hour last) const;
    // The hour's own farthest in `sector`, or null when it heard nothing there.
    const RangeSpot* at(Hour hour, int sector) const;
    bool empty() const { return hours_.empty(); }

  private:
    using Row = std::array<RangeSpot, kRangeSectors>;
    std::map<Hour, Row> hours_;
    // The newest hour's row, where nearly every position goes: found without a search.
    Hour newest_{};
    Row* newestRow_ = nullptr;

    Row& rowOf(Hour hour);
};

}  // namespace brenlow
