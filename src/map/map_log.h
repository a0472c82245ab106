#pragma once

#include "map/map_scene.h"
#include "station_log/station_log.h"

namespace brenlow {

// A reception the station log kept, as a dot; its age and record flags are left to the scene.
MapDot mapDotFromLog(const LoggedReception& r);

}  // namespace brenlow
