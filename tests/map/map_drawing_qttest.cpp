/*
 * Checks the map's scale, hit-testing, range outline, drawn pixels and dot text against scenes
 * built by hand. The pixel tests render a scene to an image and use a MapTransform with the same
 * rectangle, scene and view to find where a position lands; if the two differed, the probes would
 * read the wrong spot. Per-sector vectors hold kMapSectors entries of ten degrees each, clockwise
 * from north and indexed by sector number. The entry point at the end sets up Qt before any test
 * paints.
 */
#include "map/map_drawing.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>
#include <vector>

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
    // The tests pick dots by index, so the order matters: 0 is east, 1 north, 2 south-west, and 3
    // and 4 share a spot. New dots belong at the end.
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
    // Uses the same rectangle, scene and view as the hitTest calls in the loop, so the point
    // returned is where hitTest places the dot.
    auto at = [&](int i) { return t.toScreen(scene.dots[i].latitude, scene.dots[i].longitude); };
    struct Case {
        const char* name;
        QPointF point;
        int expected;
    };
    // The offsets of 6.5 and 7.5 pixels bracket the reach of a dot, so a change of the hit radius
    // beyond either shows up here. Dots 3 and 4 project to one point, and the higher index has to
    // win because it is drawn later.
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
    MapView zoomed;
    zoomed.zoom = 2;
    const MapTransform tz(rect, scene, zoomed);
    const QPointF east = tz.toScreen(scene.dots[0].latitude, scene.dots[0].longitude);
    EXPECT_EQ(hitTest(rect, scene, zoomed, east), 0);
    // The lambda still holds the unzoomed transform, so this is the east dot's old pixel. At zoom
    // 2 the dot has moved farther from the centre and nothing is left within reach there.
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
    // A scene without dots or range falls back to the floor exactly, with no margin added on top.
    EXPECT_DOUBLE_EQ(MapTransform(rect, empty, {}).extentKm(), kMinimumExtentKm);
    // Without dots, the range sets the scale.
    scene.dots.clear();
    // The vector needs one entry for each sector; a default MapRangePoint stands for a sector
    // where nothing was heard.
    scene.range.assign(kMapSectors, MapRangePoint{});
    // Sector 9 covers bearings 90 to 100. The extent has to come out above 2500 km, so that the
    // farthest point does not sit right on the edge.
    scene.range[9] = MapRangePoint{2500, 52.0, 42.0};
    EXPECT_GT(MapTransform(rect, scene, {}).extentKm(), 2500);
}

TEST(MapTransform, FittedViewSpreadsTheDxAndLeavesOutliersAtTheRim) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> dots;  // how many at how many km
        bool all;
        double expectedKm;  // before the margin
    };
    // Far dots are dropped from the fit only when they are few and well beyond the rest. One in 41
    // (2.4%) is dropped, and so are 5 in 100, exactly a twentieth; 10 in 100 are kept. One in 11
    // is about 9%, so the 1400 km dot counts. An expected 0 means that the minimum extent decides.
    const Case cases[] = {
        {"empty", {}, false, 0},
        {"all close", {{5, 100}}, false, 0},
        {"all far", {{10, 3000}, {10, 3950}}, false, 3950},
        {"one far outlier", {{40, 1000}, {1, 10545}}, false, 1000},
        {"one far outlier, all shown", {{40, 1000}, {1, 10545}}, true, 10545},
        {"a few far outliers in a hundred", {{95, 1500}, {5, 9000}}, false, 1500},
        {"more than a twentieth far", {{90, 1500}, {10, 9000}}, false, 9000},
        {"the farthest just beyond the rest", {{10, 1000}, {1, 1400}}, false, 1400},
        {"two dots: both shown", {{1, 100}, {1, 5000}}, false, 5000},
    };
    for (const Case& c : cases) {
        MapScene scene;
        scene.stationLatitude = 39.6;
        scene.stationLongitude = 2.6;
        const AzimuthalProjection projection(scene.stationLatitude, scene.stationLongitude);
        // Runs on across the groups of a case, so the second group continues round the compass
        // instead of repeating the bearings of the first.
        int n = 0;
        for (const auto& [count, km] : c.dots) {
            for (int i = 0; i < count; ++i, ++n) {
                // Spread round the compass: the fit is by distance alone.
                const double a = n * 0.7;
                const LatLon p = projection.inverse(MapPoint{km * std::sin(a), km * std::cos(a)});
                MapDot d;
                d.latitude = p.latitude;
                d.longitude = p.longitude;
                // The distance is filled in by hand next to the position, and both come from the
                // same km, so they agree.
                d.km = km;
                scene.dots.push_back(d);
            }
        }
        // The margin of 12% comes before the floor: 1000 km gives 1120, while 100 km gives 112 and
        // is raised to the minimum.
        const double expected = std::max(kMinimumExtentKm, c.expectedKm * 1.12);
        EXPECT_NEAR(fittedExtentKm(scene, c.all), expected, 1) << c.name;
    }
}

TEST(MapDrawing, RangeOutlineDropsToTheStationAcrossEmptySectors) {
    MapScene scene = smallScene();
    const QRectF rect(0, 0, 800, 800);
    const MapTransform t(rect, scene, {});
    // Places a point about 300 km out along the middle of the sector: near 52 degrees north, 2.7
    // degrees of latitude and 4.4 of longitude are each roughly that far. Sector 4 gives bearing
    // 45, so about 54.0 north, 8.3 east.
    auto heard = [](int sector) {
        const double a = (sector * 10 + 5) * std::numbers::pi / 180;
        return MapRangePoint{300, 52.1 + 2.7 * std::cos(a), 5.2 + 4.4 * std::sin(a)};
    };
    auto at = [&](const MapRangePoint& p) { return t.toScreen(p.latitude, p.longitude); };
    struct Case {
        const char* name;
        std::vector<int> sectors;
        std::vector<int> expected;  // sectors in outline order, -1 for the station
    };
    // A run of empty sectors adds the station once, however long it is. With only sector 4 heard,
    // 0 to 3 give one station point and 5 to 35 another. With 0, 1 and 35 heard, the gap from 2 to
    // 34 gives one, and 35 joins 0 directly because the outline closes across north. With nothing
    // heard there is no outline at all, not a lone station point.
    const Case cases[] = {
        {"nothing heard", {}, {}},
        {"one sector", {4}, {-1, 4, -1}},
        {"a run across north", {0, 1, 35}, {0, 1, -1, 35}},
        {"two runs apart", {0, 1, 2, 18}, {0, 1, 2, -1, 18, -1}},
    };
    for (const Case& c : cases) {
        // Clears the sectors of the case before, which would otherwise stay in the outline.
        scene.range.assign(kMapSectors, MapRangePoint{});
        for (const int s : c.sectors) {
            scene.range[std::size_t(s)] = heard(s);
        }
        QPolygonF expected;
        for (const int s : c.expected) {
            expected << (s < 0 ? t.centre() : at(scene.range[std::size_t(s)]));
        }
        EXPECT_EQ(rangeOutline(scene, t), expected) << c.name;
    }
    // Every sector heard: a closed outline through all of them, never the station.
    for (int s = 0; s < kMapSectors; ++s) {
        scene.range[std::size_t(s)] = heard(s);
    }
    EXPECT_EQ(rangeOutline(scene, t).size(), kMapSectors);
}

TEST(MapDrawing, RingStepSuitsTheScale) {
    const struct {
        // The limits belong to the finer step: 1500 km still has rings 250 km apart, and 1501 km
        // goes to 500.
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
    // Lays out a grid of 100 by 100: i % 100 steps the latitude from 30 to 69.6, and i / 100 steps
    // the longitude from -20 to 29.5. Ages rise by five minutes a dot, up to nearly 35 days, so
    // the dots cover a wide spread of ages.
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
    // Dot 3 is 900 seconds old and not spotted, since 3 is no multiple of 7; dot 0 is newer but
    // spotted.
    const QPoint newest = t.toScreen(scene.dots[3].latitude, scene.dots[3].longitude).toPoint();
    const QColor c = image.pixelColor(newest);
    EXPECT_GT(c.red(), 150) << c.name().toStdString();
    EXPECT_LT(c.green(), 100) << c.name().toStdString();
}

// The usual range is a faint outline at each sector's usual km, and an open sector a shaded
// wedge out to its farthest; where there is neither, the sea stays as it was.
TEST(MapDrawing, ShadesOpenSectorsAndOutlinesTheUsualRange) {
    MapScene scene;
    scene.stationLatitude = 0;  // mid-Atlantic: no shoreline under the probes
    scene.stationLongitude = -30;
    // One far sector sets the scale, so no grid square lines are drawn.
    scene.range.assign(kMapSectors, MapRangePoint{});
    // About 2000 km due north, as 17.99 degrees of latitude is roughly that far. It lies beyond
    // both the usual range and the opening added later, so neither of them should change the
    // scale.
    scene.range[0] = MapRangePoint{2000, 17.99, -30};
    MapView view;
    view.shorelineDirectory = "/nonexistent";
    const QRectF rect(0, 0, 800, 800);
    const MapTransform t(rect, scene, view);
    // Turns a bearing and distance into a pixel. The cosine is negated because y grows downwards
    // on the screen: bearing 0 goes up, 90 to the right.
    const auto at = [&](double bearing, double km) {
        const double a = bearing * std::numbers::pi / 180;
        return (t.centre() + QPointF(std::sin(a), -std::cos(a)) * km * t.pixelsPerKm()).toPoint();
    };
    // Along the middle of the sector at `km`, is there a pixel of the usual's bluish line, as a
    // dashed line has somewhere? (Sectors chosen clear of the grid and the rings.)
    const auto lineAt = [&](const QImage& image, int sector, double km) {
        // Stays a degree clear of both sector edges, so a neighbour's line is not taken for this
        // one. The steps are fine enough to meet a dash rather than only gaps, and dk is in
        // pixels, turned into km by the division, to allow for line width and rounding.
        for (double b = sector * 10 + 1; b < sector * 10 + 9; b += 0.25) {
            for (int dk = -2; dk <= 2; ++dk) {
                const QColor c = image.pixelColor(at(b, km + dk / t.pixelsPerKm()));
                // The limit on lightness keeps a pale bluish background from passing for the line.
                if (c.blue() - c.red() > 30 && c.lightness() < 200) {
                    return true;
                }
            }
        }
        return false;
    };
    const auto orange = [](const QColor& c) { return c.red() - c.blue() > 40; };

    // The control picture has to be rendered before the usual range and the opening are added to
    // the scene. Both pictures are probed through the one transform made above, which holds only
    // while the additions leave the scale alone.
    const QImage plain = renderMapImage(scene, rect.size().toSize(), view);
    scene.usualKm.assign(kMapSectors, 1200);
    scene.usualKm[5] = -1;  // a sector with no usual: no line there
    // Sector 4, bearings 40 to 50, is open out to 1500 km, which is 1.25 times its usual 1200.
    scene.openings = {MapOpening{4, 1500, 1.25}};
    const QImage drawn = renderMapImage(scene, rect.size().toSize(), view);

    // The distances avoid multiples of 500 km, where a ring could lie under the probe. 1350 km
    // falls between the usual 1200 and the wedge's end at 1500; 1850 is past that end.
    const struct {
        const char* name;
        double bearing, km;
        bool orangeInDrawn;
    } probes[] = {
        {"inside the open wedge", 45, 600, true},
        {"inside the open wedge, beyond the usual", 44, 1350, true},
        {"the sector beside it", 55, 600, false},
        {"the opposite side", 225, 600, false},
        {"beyond the wedge's tip", 45, 1850, false},
    };
    for (const auto& p : probes) {
        EXPECT_EQ(orange(drawn.pixelColor(at(p.bearing, p.km))), p.orangeInDrawn)
            << p.name << ": " << drawn.pixelColor(at(p.bearing, p.km)).name().toStdString();
        EXPECT_FALSE(orange(plain.pixelColor(at(p.bearing, p.km)))) << p.name;
    }
    for (int sector : {13, 22, 31}) {
        EXPECT_TRUE(lineAt(drawn, sector, 1200)) << "usual outline in sector " << sector;
        EXPECT_FALSE(lineAt(plain, sector, 1200)) << "no usual: no line in sector " << sector;
        EXPECT_FALSE(lineAt(drawn, sector, 800)) << "nothing inside the usual in " << sector;
    }
    EXPECT_FALSE(lineAt(drawn, 5, 1200)) << "a sector without a usual";
}

// The first reception of a grid square wears a gold ring; the others do not.
TEST(MapDrawing, NewSquareHasItsRing) {
    for (const bool newSquare : {true, false}) {
        MapScene scene = smallScene();
        // Keeps the east dot alone, so no other dot can colour the probed pixels. The transform is
        // built after this, because the scale depends on the dots that remain.
        scene.dots.resize(1);
        scene.dots[0].newSquare = newSquare;
        const QImage image = renderMapImage(scene, QSize(600, 600));
        const MapTransform t(QRectF(0, 0, 600, 600), scene, {});
        const QPoint at = t.toScreen(scene.dots[0].latitude, scene.dots[0].longitude).toPoint();
        bool gold = false;
        // Walks outwards from the dot's centre to cross the ring without relying on its exact
        // radius; one gold pixel is enough.
        for (int dx = 8; dx <= 12; ++dx) {
            const QColor c = image.pixelColor(at + QPoint(dx, 0));
            gold = gold || (c.red() > 170 && c.green() > 90 && c.green() < 190 && c.blue() < 90);
        }
        EXPECT_EQ(gold, newSquare);
    }
}

TEST(MapDrawing, DotDescriptionNamesEverything) {
    MapDot d;
    d.timeText = "17/Dec/2026 10:00:00";
    d.mmsi = 2442;
    d.name = "NORDIC STAR";
    d.locator = "IO91WM";
    // 1000 / 1.852 is 539.96, and the text expects 539: nautical miles are cut, not rounded.
    d.km = 1000;
    // Rounds to 360, which has to be shown as 0.
    d.bearing = 359.7;
    d.mark = " (*)";
    d.spotted = true;
    d.newSquare = true;
    const QString text = describeDot(d);
    for (const char* part :
         {"17/Dec/2026 10:00:00", "MMSI 000002442", "NORDIC STAR", "IO91WM", "1000 km / 539 NM",
          "bearing 0", "(*)", "spotted", "new grid square"}) {
        EXPECT_TRUE(text.contains(QLatin1String(part))) << part << " in " << text.toStdString();
    }
}

}  // namespace
}  // namespace brenlow

int main(int argc, char** argv) {
    // Uses the offscreen platform so the tests run without a display, unless the caller has chosen
    // one. This must come before QGuiApplication is constructed, as the platform is picked there.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // Has to exist before text is painted and to stay alive until the last test has run. It keeps
    // a reference to argc, so both must outlive it.
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
