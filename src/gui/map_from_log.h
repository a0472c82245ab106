#pragma once

#include <string>

#include "gui/live_map_data.h"
#include "platform/clock.h"

namespace brenlow {

// Fills the map with what the station log at `path` holds of the 30 days before `now`: the DX
// receptions and the range by hour, so the map survives a restart. Reads with a connection of
// its own; a missing or unreadable log leaves the map as it is. Returns the receptions read.
std::size_t loadMapFromLog(LiveMapData& map, const std::string& path, LocalTime now);

}  // namespace brenlow
