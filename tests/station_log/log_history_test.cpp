#include "station_log/log_history.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"

namespace brenlow {
namespace {

using Hour = std::chrono::local_time<std::chrono::hours>;

const Hour kNow = std::chrono::floor<std::chrono::hours>(makeLocalTime(2026, 3, 1, 10, 0, 0));

HistoryHour hourAt(int hoursBack, int32_t km) {
    HistoryHour h;
    h.hour = kNow - std::chrono::hours(hoursBack);
    h.farthestKm = km;
    return h;
}

std::string band(const std::optional<FarthestBand>& b) {
    if (!b) {
        return "none";
    }
    return std::to_string(b->lowKm) + "/" + std::to_string(b->medianKm) + "/" +
           std::to_string(b->highKm);
}

// `count` hours each of `km`, going back from the hour before now, after `after` hours.
std::vector<HistoryHour> run(int after, int count, int32_t km) {
    std::vector<HistoryHour> hours;
    for (int i = 0; i < count; ++i) {
        hours.push_back(hourAt(after + 1 + i, km));
    }
    return hours;
}

std::vector<HistoryHour> operator+(std::vector<HistoryHour> a, const std::vector<HistoryHour>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(UsualFarthestTest, QuartilesSpanAndLeastHistory) {
    const struct {
        const char* what;
        std::vector<HistoryHour> hours;
        const char* band;
    } cases[] = {
        // Quartiles: the values at (n - 1) * q / 4 of the sorted km, the lower middle for an even
        // count. Half at 100 and half at 200: the median is the lower half's top.
        {"36 hours at 100 km and 36 at 200 km", run(0, 36, 200) + run(36, 36, 100), "100/100/200"},
        {"one hour more at 200 km", run(0, 37, 200) + run(37, 36, 100), "100/200/200"},
        {"four values of 72 hours",
         run(0, 18, 400) + run(18, 18, 300) + run(36, 18, 200) + run(54, 18, 100), "100/200/300"},
        // Least history: the first hour exactly 72 hours back, or one hour less.
        {"lowest-: 71 hours of history", run(0, 71, 100), "none"},
        {"lowest: 72 hours of history", run(0, 72, 100), "100/100/100"},
        {"72 hours back, one hour only", {hourAt(72, 100)}, "100/100/100"},
        // Span: the hour 720 hours back counts, the one before it not, nor the current hour.
        {"highest: the hour 720 hours back counts", run(0, 72, 100) + run(647, 73, 5000),
         "100/5000/5000"},
        {"highest+: 721 hours back does not", run(0, 72, 100) + run(648, 73, 5000), "100/100/5000"},
        {"the current hour does not either",
         run(0, 72, 100) + run(72, 72, 5000) + std::vector{hourAt(0, 5000)}, "100/100/5000"},
        // Hours without a position carry no farthest.
        {"hours without a position", run(0, 72, -1) + run(72, 1, 300), "300/300/300"},
        {"nothing heard at all", run(0, 100, -1), "none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(band(usualFarthest(c.hours, kNow)), c.band) << c.what;
    }
}

}  // namespace
}  // namespace brenlow
