#include "station_log/usual_from_log.h"

#include "station_log/log_time.h"

namespace brenlow {

void addLoggedRange(UsualRange& usual, const std::vector<LoggedRangeCell>& rows) {
    for (const LoggedRangeCell& row : rows) {
        usual.add(row.hour, row.sector, row.cell.km);
    }
}

std::string usualRangeFromHour(LocalTime now) {
    return logHourText(std::chrono::floor<std::chrono::hours>(now - UsualRange::kSpan));
}

std::vector<int32_t> usualRangeFromLog(StationLog& log, LocalTime now) {
    UsualRange usual;
    // A month and a day of cells: the span, and the hour it starts in.
    addLoggedRange(usual,
                   log.rangeHours(usualRangeFromHour(now), std::size_t{kRangeSectors} * 24 * 31));
    usual.advance(now);
    if (!usual.known()) {
        return {};
    }
    return std::vector<int32_t>(usual.usual().begin(), usual.usual().end());
}

}  // namespace brenlow
