/*
 * Condenses hourly history rows into figures for the charts: the usual band of hourly farthest
 * distances, and the bars of a period. historyBuckets() takes its bar length from
 * historyBucketHours(), lays out the empty bars first and then files each row by arithmetic, so
 * the rows may come in any order. The functions work on their arguments alone and keep no state.
 */
#include "station_log/log_history.h"

#include <algorithm>

namespace brenlow {

std::optional<FarthestBand> usualFarthest(const std::vector<HistoryHour>& hours,
                                          std::chrono::local_time<std::chrono::hours> now) {
    // The same span and least history as the sectors' usual range.
    constexpr std::chrono::hours kSpan{24 * 30};
    constexpr std::chrono::hours kLeastHistory{24 * 3};
    std::vector<int32_t> km;
    std::optional<std::chrono::local_time<std::chrono::hours>> first;
    for (const HistoryHour& h : hours) {
        if (h.hour >= now || h.hour < now - kSpan || h.farthestKm < 0) {
            continue;
        }
        first = first ? std::min(*first, h.hour) : h.hour;
        km.push_back(h.farthestKm);
    }
    if (!first || now - *first < kLeastHistory) {
        return std::nullopt;
    }
    std::sort(km.begin(), km.end());
    // Takes the value at a rank rounded down, without interpolation: of 10 hours the sorted
    // indexes are 9*1/4 = 2, 9*2/4 = 4 and 9*3/4 = 6. km has at least one entry here, since
    // `first` is set together with it.
    const auto at = [&km](std::size_t quarter) { return km[(km.size() - 1) * quarter / 4]; };
    return FarthestBand{at(1), at(2), at(3)};
}

namespace {

constexpr int kBucketChoices[] = {1, 2, 3, 6, 12, 24, 48, 168};

}  // namespace

int historyBucketHours(std::chrono::hours span) {
    // The choices rise, so the first that fits is the least: 30 days are 720 hours, 3 * 120 falls
    // short and 6 * 120 just fits, which gives 6.
    for (int b : kBucketChoices) {
        if (span.count() <= int64_t(b) * kMostHistoryBuckets) {
            return b;
        }
    }
    // Beyond 168 * 120 = 20160 hours the longest length stays and the number of buckets grows past
    // kMostHistoryBuckets.
    return kBucketChoices[std::size(kBucketChoices) - 1];
}

std::vector<HistoryBucket> historyBuckets(const std::vector<HistoryHour>& hours,
                                          HistoryHourTime from, HistoryHourTime until) {
    const int step = historyBucketHours(until - from);
    // Buckets on whole multiples of their length, so days start at local midnight.
    const int64_t first = from.time_since_epoch().count() / step * step;
    const int64_t end = until.time_since_epoch().count();
    std::vector<HistoryBucket> buckets;
    for (int64_t h = first; h < end; h += step) {
        buckets.push_back(HistoryBucket{HistoryHourTime{std::chrono::hours(h)}});
    }
    for (const HistoryHour& row : hours) {
        const int64_t h = row.hour.time_since_epoch().count();
        // The first bucket can begin before `from`: with a step of 6, hour 100 goes down to 96,
        // and rows of hours 96 to 99 are still left out. The test against `end` keeps the index
        // below inside the vector.
        if (row.hour < from || h >= end) {
            continue;
        }
        HistoryBucket& b = buckets[std::size_t((h - first) / step)];
        ++b.hoursHeard;
        b.datagrams += row.datagrams;
        b.channelA += double(row.channelA);
        b.channelB += double(row.channelB);
        // Datagrams the channels do not account for count as other.
        b.channelOther +=
            double(std::max(row.channelOther, row.datagrams - row.channelA - row.channelB));
        b.dx += double(row.dx);
        b.farthestKm = std::max(b.farthestKm, row.farthestKm);
    }
    for (HistoryBucket& b : buckets) {
        if (b.hoursHeard > 0) {
            b.channelA /= b.hoursHeard;
            b.channelB /= b.hoursHeard;
            b.channelOther /= b.hoursHeard;
            b.dx /= b.hoursHeard;
        }
    }
    return buckets;
}

}  // namespace brenlow
