#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace brenlow {

// What one hour brought the station; an hour is local time at its first second.
struct HistoryHour {
    std::chrono::local_time<std::chrono::hours> hour{};
    int64_t datagrams = 0;
    int64_t positions = 0;
    int64_t dx = 0;
    int64_t spotsSent = 0;
    int64_t spotsFailed = 0;
    int32_t farthestKm = -1;  // -1: no position
    int32_t farthestMmsi = 0;
    int64_t channelA = 0;
    int64_t channelB = 0;
    int64_t channelOther = 0;
    std::map<int, int64_t> types;  // datagrams per message type
};

// The usual farthest km of an hour, as a band: the quartiles and the median of the hourly
// farthest km over the 30 days before `now`'s hour, counting hours with a position. Nothing
// when the hours given span less than 3 days.
struct FarthestBand {
    int32_t lowKm = 0;
    int32_t medianKm = 0;
    int32_t highKm = 0;
};
std::optional<FarthestBand> usualFarthest(const std::vector<HistoryHour>& hours,
                                          std::chrono::local_time<std::chrono::hours> now);

}  // namespace brenlow
