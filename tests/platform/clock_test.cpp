/*
 * Checks that minuteCount counts the minute boundaries between two times, not full spans of 60
 * seconds, with a sign for the direction and a 64-bit result.
 */
#include "platform/clock.h"

#include <gtest/gtest.h>

namespace brenlow {
namespace {

// From 10:00:00 to 10:00:59 no boundary is crossed, which gives 0, while the one second from
// 10:00:59 to 10:01:00 gives 1. The widest case covers 10000 Gregorian years, 3652425 days of 1440
// minutes, less 1 because the last minute's end is not reached: 5259491999.
TEST(MinuteCount, BoundariesBetweenTwoTimes) {
    const struct {
        const char* name;
        LocalTime earlier;
        LocalTime later;
        int64_t minutes;
    } cases[] = {
        {"same minute", makeLocalTime(2024, 5, 1, 10, 0, 0), makeLocalTime(2024, 5, 1, 10, 0, 59),
         0},
        {"one boundary a second apart", makeLocalTime(2024, 5, 1, 10, 0, 59),
         makeLocalTime(2024, 5, 1, 10, 1, 0), 1},
        {"backwards", makeLocalTime(2024, 5, 1, 10, 1, 0), makeLocalTime(2024, 5, 1, 10, 0, 59),
         -1},
        {"across a year", makeLocalTime(2023, 12, 31, 23, 59, 30), makeLocalTime(2024, 1, 1), 1},
        // Spans beyond 32 bits of minutes, as a replay's stamps (years 0000-9999) can give:
        // wrapped, these would read as 5 and -5 minutes.
        {"2^32 + 5 minutes", makeLocalTime(1, 1, 1), makeLocalTime(8167, 2, 16, 4, 21), 4294967301},
        {"2^32 + 5 minutes backwards", makeLocalTime(8167, 2, 16, 4, 21), makeLocalTime(1, 1, 1),
         -4294967301},
        {"the widest stamps", makeLocalTime(0, 1, 1), makeLocalTime(9999, 12, 31, 23, 59, 59, 999),
         5259491999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(minuteCount(c.earlier, c.later), c.minutes) << c.name;
    }
}

}  // namespace
}  // namespace brenlow
