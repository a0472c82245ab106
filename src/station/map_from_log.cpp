#include "station/live_map_data.h"

#include <chrono>
#include <exception>

#include "dx/dx_records.h"
#include "station/map_scene.h"
#include "station_log/log_time.h"
#include "station_log/station_log.h"

namespace brenlow {

std::size_t loadMapFromLog(LiveMapData& map, const std::string& path, LocalTime now) {
    std::size_t read = 0;
    try {
        const auto log = StationLog::openReadOnly(path);
        const std::string from = logTimeText(now - std::chrono::days(30));
        // The records as they stood when each was heard, by the window's rule.
        KeptRecord bestConfirmed, bestDirect;
        FirstOfSquares firstOfSquares(*log);
        for (const LoggedReception& r : log->newestReceptions(from, LiveMapData::kMaxDots)) {
            const auto time = parseLogTime(r.time);
            if (!time) {
                continue;
            }
            const bool confirmedRecord =
                r.confirmed() && bestConfirmed.take(r.km, RecordTies::kReplace);
            const bool directRecord = r.direct() && bestDirect.take(r.km, RecordTies::kReplace);
            map.addReception(*time, mapDotFromLog(r, firstOfSquares.take(r)), confirmedRecord,
                             directRecord);
            ++read;
        }
    } catch (const std::exception&) {
        // No log yet, or one the recorder will report: the map starts empty.
    }
    return read;
}

}  // namespace brenlow
