/*
 * Notes datagrams at chosen moments and checks how many DatagramActivity counts in the last minute
 * and which it holds as the last.
 */
#include "app/datagram_activity.h"

#include <gtest/gtest.h>

namespace brenlow {
namespace {

using std::chrono::seconds;

TEST(DatagramActivityTest, CountsTheLastMinute) {
    ManualClock clock(makeLocalTime(2024, 12, 14, 12, 0, 0));
    DatagramActivity activity;
    EXPECT_EQ(activity.lastMinute(clock.now()), 0);
    EXPECT_FALSE(activity.last().has_value());
    const LocalTime t0 = clock.now();
    for (int i = 0; i < 5; ++i) {
        activity.note(t0);  // five in one second
    }
    activity.note(t0 + seconds(30));
    activity.note(t0 + seconds(59) + std::chrono::milliseconds(999));
    struct Case {
        const char* name;
        LocalTime now;
        int64_t count;
    } const cases[] = {
        {"all within the minute", t0 + seconds(59), 7},
        {"the first second has just left", t0 + seconds(60), 2},
        {"only the last left", t0 + seconds(90), 1},
        {"a quiet minute later", t0 + seconds(200), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(activity.lastMinute(c.now), c.count) << c.name;
    }
    EXPECT_EQ(*activity.last(), t0 + seconds(59) + std::chrono::milliseconds(999));
    // A bucket a minute old is reused, not added to.
    activity.note(t0 + seconds(60));
    // The notes at seconds 30, 59 and 60 remain.
    EXPECT_EQ(activity.lastMinute(t0 + seconds(60)), 3);
}

}  // namespace
}  // namespace brenlow
