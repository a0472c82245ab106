/*
 * Checks how repeated receptions are reduced to one mark per ship, at its farthest reception, both
 * when fed one by one with their times and when a finished scene is reduced in place.
 */
#include <gtest/gtest.h>

#include "station/map_scene.h"

namespace brenlow {
namespace {

MapDot reception(int32_t mmsi, double km, bool spotted = false) {
    MapDot d;
    d.mmsi = mmsi;
    d.km = km;
    d.spotted = spotted;
    d.timeText = std::to_string(km);
    return d;
}

// Ages are the end less the time of the reception kept: 100 - 20 = 80 for ship 2, and 100 - 40 =
// 60 for ship 1, whose tie at 900 km goes to the later one.
TEST(ShipMarks, OneMarkPerShipAtItsFarthestReception) {
    ShipMarks ships;
    ships.add(reception(1, 400, true), 10);
    ships.add(reception(2, 700), 20);
    ships.add(reception(1, 900), 30);
    ships.add(reception(1, 900), 40);  // as far again, later: this one
    ships.add(reception(1, 500), 50);
    ships.markBest(2, true);
    ships.markBest(3, false);  // not heard: nothing happens
    EXPECT_EQ(ships.receptions(), 5);
    const std::vector<MapDot> marks = ships.marks(100);
    ASSERT_EQ(marks.size(), 2U);
    // Oldest first, ages from the end given.
    EXPECT_EQ(marks[0].mmsi, 2);
    EXPECT_DOUBLE_EQ(marks[0].ageSeconds, 80);
    EXPECT_TRUE(marks[0].bestConfirmed);
    EXPECT_EQ(marks[0].receptions, 1);
    EXPECT_EQ(marks[1].mmsi, 1);
    EXPECT_DOUBLE_EQ(marks[1].km, 900);
    EXPECT_DOUBLE_EQ(marks[1].ageSeconds, 60);
    EXPECT_EQ(marks[1].receptions, 4);
    EXPECT_TRUE(marks[1].spotted);  // an earlier reception was spotted
    EXPECT_FALSE(marks[1].bestConfirmed || marks[1].bestDirect);
}

TEST(ShipMarks, SceneKeepsItsAgesAndCountsTheReceptions) {
    MapScene scene;
    // Ships 0 and 1 alternate at 300 to 305 km with ages falling from 600 to 100, so ship 0 keeps
    // i = 4 (304 km, age 200) and ship 1 keeps i = 5.
    for (int i = 0; i < 6; ++i) {
        MapDot d = reception(i % 2, 300 + i);
        d.ageSeconds = 600 - i * 100;
        scene.dots.push_back(d);
    }
    keepOneMarkPerShip(scene);
    EXPECT_EQ(scene.receptions, 6);
    ASSERT_EQ(scene.dots.size(), 2U);
    EXPECT_DOUBLE_EQ(scene.dots[0].km, 304);
    EXPECT_DOUBLE_EQ(scene.dots[0].ageSeconds, 200);
    EXPECT_DOUBLE_EQ(scene.dots[1].km, 305);
    EXPECT_DOUBLE_EQ(scene.dots[1].ageSeconds, 100);
}

}  // namespace
}  // namespace brenlow
