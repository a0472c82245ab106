#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dx/openings.h"
#include "station_log/station_log.h"

namespace brenlow {

// The hourly range the log keeps goes into the usual range as the station heard it, so a
// restart, the station and a picture drawn from the log all know the same usual.
void addLoggedRange(UsualRange& usual, const std::vector<LoggedRangeCell>& rows);

// The first hour the usual range at `now` counts, as the log's range rows name hours.
std::string usualRangeFromHour(LocalTime now);

// The usual km of each sector at `now` from the log's hourly range, -1 where none; empty when
// the log holds too little history to know it.
std::vector<int32_t> usualRangeFromLog(StationLog& log, LocalTime now);

}  // namespace brenlow
