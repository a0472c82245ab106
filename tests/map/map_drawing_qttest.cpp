#include "map/map_drawing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdlib>

namespace brenlow {
namespace {

// A station in JO22 with dots to the east, north and south-west.
MapScene smallScene() {
    MapScene scene;
    scene.stationLatitude = 52.1;
    scene.stationLongitude = 5.2;
    scene.stationLocator = "JO22HC";
    scene.periodLabel = "Last 24 hours";
    auto dot = [](double lat, double lon, int32_t mmsi) {
        MapDot d;
        d.latitude = lat;
        d.longitude = lon;
        d.mmsi = mmsi;
        d.timeText = "17/Dec/2026 10:00:00";
        return d;
    };
    scene.dots = {dot(52.1, 14.0, 244000001), dot(58.0, 5.2, 244000002), dot(48.0, -2.0, 244000003),
                  // two dots on the same spot: the later one is on top
                  dot(50.0, 0.0, 244000004), dot(50.0, 0.0, 244000005)};
    return scene;
}

TEST(MapHitTest, FindsTheDotUnderThePoint) {
    const MapScene scene = smallScene();
    const QRectF rect(0, 0, 800, 600);
    const MapView view;
    const MapTransform t(rect, scene, view);
    auto at = [&](int i) { return t.toScreen(scene.dots[i].latitude, scene.dots[i].longitude); };
    struct Case {
        const char* name;
        QPointF point;
        int expected;
    };
    const Case cases[] = {
        {"on the east dot", at(0), 0},
        {"on the north dot", at(1), 1},
        {"a few pixels off the south-west dot", at(2) + QPointF(3, -3), 2},
        {"just inside the reach", at(1) + QPointF(6.5, 0), 1},
        {"just outside the reach", at(1) + QPointF(7.5, 0), -1},
        {"the station itself: no dot", t.centre(), -1},
        {"two dots at one place: the one drawn last", at(3), 4},
        {"far outside the map", QPointF(-500, -500), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hitTest(rect, scene, view, c.point), c.expected)
            << c.name << " at " << c.point.x() << "," << c.point.y();
    }
    // Zooming in moves the dots, and hit-testing follows.
    const MapView zoomed{2};
    const MapTransform tz(rect, scene, zoomed);
    const QPointF east = tz.toScreen(scene.dots[0].latitude, scene.dots[0].longitude);
    EXPECT_EQ(hitTest(rect, scene, zoomed, east), 0);
    EXPECT_EQ(hitTest(rect, scene, zoomed, at(0)), -1);
}

TEST(MapHitTest, EmptySceneHasNothingToHit) {
    MapScene scene;
    EXPECT_EQ(hitTest(QRectF(0, 0, 100, 100), scene, {}, QPointF(50, 50)), -1);
}

TEST(MapTransform, FitsTheFarthestThingAndPutsNorthUp) {
    MapScene scene = smallScene();
    const QRectF rect(0, 0, 1000, 600);
    const MapTransform t(rect, scene, {});
    EXPECT_EQ(t.centre(), rect.center());
    for (const MapDot& d : scene.dots) {
        EXPECT_TRUE(rect.contains(t.toScreen(d.latitude, d.longitude))) << d.mmsi;
    }
    // North is up, east is right.
    EXPECT_LT(t.toScreen(scene.dots[1].latitude, scene.dots[1].longitude).y(), t.centre().y());
    EXPECT_GT(t.toScreen(scene.dots[0].latitude, scene.dots[0].longitude).x(), t.centre().x());
    // With nothing near, the map still shows at least 500 km each way.
    MapScene empty;
    EXPECT_DOUBLE_EQ(MapTransform(rect, empty, {}).extentKm(), MapTransform::kMinimumExtentKm);
    // A range sector farther than every dot widens the map.
    scene.range.assign(kMapSectors, MapRangePoint{});
    scene.range[9] = MapRangePoint{2500, 52.0, 42.0};
    EXPECT_GT(MapTransform(rect, scene, {}).extentKm(), 2500);
}

TEST(MapDrawing, RingStepSuitsTheScale) {
    const struct {
        double extentKm, step;
    } cases[] = {{500, 250}, {1500, 250}, {1501, 500}, {3500, 500}, {3501, 1000}, {20000, 1000}};
    for (const auto& c : cases) {
        EXPECT_EQ(ringStepKm(c.extentKm), c.step) << c.extentKm;
    }
}

TEST(MapDrawing, ImageHasTheRequestedSize) {
    const QSize sizes[] = {{1000, 1000}, {640, 480}, {300, 900}, {1, 1}};
    for (const QSize& size : sizes) {
        const QImage image = renderMapImage(smallScene(), size);
        EXPECT_EQ(image.size(), size);
        EXPECT_FALSE(image.isNull());
    }
    // Nothing to draw still gives a picture, not a failure.
    EXPECT_EQ(renderMapImage(MapScene{}, QSize(200, 100)).size(), QSize(200, 100));
}

TEST(MapDrawing, DrawsTenThousandDotsAndTheMarks) {
    MapScene scene = smallScene();
    scene.dots.clear();
    for (int i = 0; i < 10000; ++i) {
        MapDot d;
        d.latitude = 30 + (i % 100) * 0.4;
        d.longitude = -20 + (i / 100) * 0.5;
        d.ageSeconds = i * 300.0;
        d.spotted = i % 7 == 0;
        scene.dots.push_back(d);
    }
    scene.dots[1234].bestConfirmed = true;
    scene.dots[4321].bestDirect = true;
    scene.range.assign(kMapSectors, MapRangePoint{1000, 55, 20});
    const QImage image = renderMapImage(scene, QSize(1000, 1000));
    ASSERT_EQ(image.size(), QSize(1000, 1000));
    // Dots of the newest age band are red where they are drawn.
    const MapTransform t(QRectF(0, 0, 1000, 1000), scene, {});
    const QPoint newest = t.toScreen(scene.dots[3].latitude, scene.dots[3].longitude).toPoint();
    const QColor c = image.pixelColor(newest);
    EXPECT_GT(c.red(), 150) << c.name().toStdString();
    EXPECT_LT(c.green(), 100) << c.name().toStdString();
}

TEST(MapDrawing, DotDescriptionNamesEverything) {
    MapDot d;
    d.timeText = "17/Dec/2026 10:00:00";
    d.mmsi = 2442;
    d.name = "NORDIC STAR";
    d.locator = "IO91WM";
    d.km = 1000;
    d.bearing = 359.7;
    d.mark = " (*)";
    d.spotted = true;
    const QString text = describeDot(d);
    for (const char* part : {"17/Dec/2026 10:00:00", "MMSI 000002442", "NORDIC STAR", "IO91WM",
                             "1000 km / 539 NM", "bearing 0", "(*)", "spotted"}) {
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " in " << text.toStdString();
    }
}

}  // namespace
}  // namespace brenlow

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
