#include "station/range_table.h"

#include <gtest/gtest.h>

#include "station_log/log_time.h"

namespace brenlow {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using Hour = RangeTable::Hour;

const LocalTime kNow = makeLocalTime(2024, 12, 14, 12, 30, 0);
const Hour kHour = std::chrono::floor<hours>(kNow);

TEST(RangeTableTest, EachHourKeepsItsFarthestAndCountsEveryPosition) {
    RangeTable range;
    range.add(kNow, 3, 400, 1, 45, 3);
    range.add(kNow + minutes(1), 3, 200, 2, 41, 1);  // nearer: counted, not kept
    range.add(kNow - hours(2), 3, 900, 3, 50, 10);
    range.add(kNow, 36, 999, 4, 0, 0);  // no such sector
    range.add(kNow, -1, 999, 5, 0, 0);
    range.add(kNow + minutes(2), 3, 400, 6, 46, 4);  // as far: the first heard holds it

    const auto hour = range.farthest(kHour, kHour);
    EXPECT_EQ(hour[3].cell.km, 400);
    EXPECT_EQ(hour[3].cell.mmsi, 1);
    EXPECT_EQ(hour[3].time, kNow);
    EXPECT_EQ(hour[3].cell.count, 3);
    EXPECT_EQ(hour[4].cell.km, -1);
    EXPECT_EQ(hour[4].cell.count, 0);
    const auto three = range.farthest(kHour - hours(2), kHour);
    EXPECT_EQ(three[3].cell.km, 900);
    EXPECT_EQ(three[3].cell.lat, 50);
    EXPECT_EQ(three[3].cell.count, 4);
    EXPECT_EQ(range.at(kHour, 3)->cell.km, 400);
    EXPECT_EQ(range.at(kHour - hours(1), 3), nullptr);
    EXPECT_EQ(range.at(kHour, 5), nullptr);
}

// 30 days: the hour 720 hours before the newest stays (a 30-day period begins in it), the one
// before it goes; so does a position a clock set back puts beyond them.
TEST(RangeTableTest, KeepsThe720HoursBeforeTheNewest) {
    RangeTable range;
    range.add(kNow - hours(721), 0, 100, 1, 0, 0);
    range.add(kNow - hours(720), 1, 100, 2, 0, 0);
    range.add(kNow, 2, 100, 3, 0, 0);
    EXPECT_EQ(range.at(kHour - hours(721), 0), nullptr);
    EXPECT_NE(range.at(kHour - hours(720), 1), nullptr);
    range.add(kNow - hours(800), 0, 100, 4, 0, 0);
    EXPECT_EQ(range.at(kHour - hours(800), 0), nullptr);
    range.add(kNow + hours(1), 2, 100, 5, 0, 0);
    EXPECT_EQ(range.at(kHour - hours(720), 1), nullptr);
}

TEST(RangeTableTest, WhatTheLogKeptMergesByTheSameRule) {
    RangeTable range;
    LoggedRangeCell far;
    far.hour = kHour;
    far.sector = 7;
    far.cell = {1000, 227000001, 40.5, 13.0, 5};
    LoggedRangeCell bad = far;
    bad.sector = kRangeSectors;
    range.addLogged({far, bad});
    range.add(kNow, 7, 800, 2, 0, 0);
    range.add(kNow, 7, 1000, 3, 0, 0);  // as far as the log's: the log's was first
    const RangeSpot* spot = range.at(kHour, 7);
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->cell.km, 1000);
    EXPECT_EQ(spot->cell.mmsi, 227000001);
    EXPECT_EQ(spot->cell.count, 7);
    EXPECT_EQ(spot->time, LocalTime(kHour)) << "the log keeps the hour, not the moment";
}

}  // namespace
}  // namespace brenlow
