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
    const auto at = [&km](std::size_t quarter) { return km[(km.size() - 1) * quarter / 4]; };
    return FarthestBand{at(1), at(2), at(3)};
}

}  // namespace brenlow
