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

using HistoryHourTime = std::chrono::local_time<std::chrono::hours>;

// Hours a bar (or point) stands for, so a long period stays readable: 1, 2, 3, 6, 12, 24, 48
// or 168, the least that keeps the chart to kMostHistoryBuckets. Every chart of the history
// (the window's, the picture's, the page's) is bucketed by this one rule.
inline constexpr int kMostHistoryBuckets = 120;
int historyBucketHours(std::chrono::hours span);

// One bar or point: the hours of the bucket that have a row, and per hour of those the mean
// datagrams by channel and DX; the farthest of any, -1 when none had a position; the sum of
// the datagrams.
struct HistoryBucket {
    HistoryHourTime start{};
    int hoursHeard = 0;  // 0: a gap
    double channelA = 0, channelB = 0, channelOther = 0, dx = 0;
    int32_t farthestKm = -1;
    int64_t datagrams = 0;
};
// The buckets of [from, until), on whole multiples of their length so days start at local
// midnight, from the hours given (oldest first or not).
std::vector<HistoryBucket> historyBuckets(const std::vector<HistoryHour>& hours,
                                          HistoryHourTime from, HistoryHourTime until);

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
