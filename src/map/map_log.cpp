#include "map/map_log.h"

namespace brenlow {

MapDot mapDotFromLog(const LoggedReception& r) {
    MapDot dot;
    dot.timeText = r.time;
    dot.latitude = r.lat;
    dot.longitude = r.lon;
    dot.mmsi = static_cast<int32_t>(r.mmsi);
    dot.name = r.name;
    dot.locator = r.locator;
    dot.km = r.km;
    dot.bearing = r.bearing;
    // The log keeps the mark without the blank the DX line puts before it.
    dot.mark = r.mark.empty() ? std::string() : " " + r.mark;
    dot.spotted = r.spotted;
    return dot;
}

}  // namespace brenlow
