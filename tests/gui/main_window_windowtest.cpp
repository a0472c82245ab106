/*
 * Tests the main window and its map and history panes without a user: mouse, wheel and key events
 * are sent straight to the widgets, and results are read from label texts, the map's scene and the
 * stored settings. A test loads an ini through the fixture, builds the window on the fixture's
 * form and, where openings matter, connects it to the station with hearStation(). Receptions then
 * enter through the form or the station, and the map shows them after refresh() or once pending
 * events have run. Time comes from the fixture's clock, so tests can cover days or weeks at once.
 */
#include "gui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QStatusBar>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>
#include <numbers>

#include <stdlib.h>

#include "geo/azimuthal.h"
#include "geo/locator.h"
#include "gui/history_pane.h"
#include "gui/map_pane.h"
#include "station_log/station_log.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"
#include "web/web_api.h"
#include "web/web_data.h"

namespace brenlow {
namespace {

// Ship 227000001 at JN60AM, 808 km from JM19HN.
const std::string kDxSentence = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n";

// Ends with a line break inside the one section, so load() can append further settings to it.
const char* const kStationIni =
    "[OPTIONS]\r\nUdpPort=10110\r\nMonitorOnStarup=0\r\nTrace=0\r\nMyStationId=STN01\r\n"
    "MyLocator=JM19HN\r\nMyQRG=2\r\nMinDistance=300\r\nAllowRepeaters=0\r\n";

// Form1Fixture brings the form, station, clock, dialogs and shell that the tests use. MainWindow
// works on that same form.
struct MainWindowTest : Form1Fixture, ::testing::Test {
    // `extra` holds complete lines, each ending in CR LF. The ini must be stored before
    // Form_Load() reads it.
    void load(const std::string& extra = "") {
        storeIni(kStationIni + extra);
        form.Form_Load();
    }
    QString statusText(MainWindow& window) {
        QStringList parts;
        for (QLabel* part : window.statusBar()->findChildren<QLabel*>()) {
            // Asks isHidden() and not isVisible(): in a window that was never shown no label is
            // visible, yet the hidden ones can still be told apart.
            if (!part->isHidden()) {
                parts << part->text();
            }
        }
        return parts.join(QStringLiteral(" | "));
    }
};

// The smallest window fits the screens stations use, with room for a title bar and a panel.
TEST_F(MainWindowTest, SmallestSizeFitsSmallScreens) {
    load();
    // The font belongs to the whole application, so it is put back at the end; otherwise later
    // tests would measure with the larger text.
    const QFont original = QApplication::font();
    struct Case {
        const char* name;
        double textScale;
        QSize screen;
    } const cases[] = {
        {"1024x600 at 100 %", 1.0, {1024, 600}},
        {"1366x768 at 125 %", 1.25, {1366, 768}},
    };
    for (const Case& c : cases) {
        QFont font = original;
        // Larger text imitates the desktop's scaling: at 1.25 a 10 point font becomes 12.5 points.
        // It must be set before the window is built.
        font.setPointSizeF(original.pointSizeF() * c.textScale);
        QApplication::setFont(font);
        MainWindow window(form);
        // The layout's minimum and an explicitly set one both bind, so the larger of the two
        // counts in each direction.
        const QSize smallest = window.minimumSizeHint().expandedTo(window.minimumSize());
        EXPECT_LE(smallest.width(), c.screen.width()) << c.name;
        // The 70 pixels are that room: on the 600-pixel screen the window itself may need 530 at
        // the most.
        EXPECT_LE(smallest.height() + 70, c.screen.height()) << c.name;
        // It can grow: no fixed size any more.
        EXPECT_GT(window.maximumWidth(), c.screen.width()) << c.name;
    }
    QApplication::setFont(original);
}

// However long the status texts grow (a spot host's long name, a log failure), the window's
// smallest width stays what it was, within a 1024-pixel screen.
TEST_F(MainWindowTest, LongStatusTextsNeverWidenTheWindow) {
    load();
    MainWindow window(form);
    window.show();
    const int before = window.minimumSizeHint().expandedTo(window.minimumSize()).width();
    EXPECT_LE(before, 1024);
    const QString longText = QStringLiteral(
                                 "Spots to a-very-long-spot-host-name.example.net:"
                                 "8080 failed: connection refused ")
                                 .repeated(4);
    // Parts that are hidden at the moment are shown too, so the width is measured with the bar as
    // full as it can get.
    for (QLabel* part : window.statusBar()->findChildren<QLabel*>()) {
        part->setText(longText);
        part->show();
    }
    // Layout changes are carried out through posted events; without this the old width would be
    // measured again.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.minimumSizeHint().expandedTo(window.minimumSize()).width(), before);
    EXPECT_LE(window.statusBar()->minimumSizeHint().width(), 1024);
}

TEST_F(MainWindowTest, SizePlaceAndMapPeriodAreRemembered) {
    load();
    {
        // The first window is gone before the second one restores, so the size and the period can
        // come only from the stored settings.
        MainWindow window(form);
        window.restoreWindowState();
        window.resize(1000, 640);
        window.move(30, 40);
        // Index 3 differs from index 1, which the window falls back to for an unusable value, so a
        // lost setting would show.
        window.mapPane().setPeriodIndex(3);
        window.saveWindowState();
    }
    // The order is x, y, width, height.
    EXPECT_EQ(stored("WindowGeometry"), "30,40,1000,640");
    EXPECT_EQ(stored("WindowMaximized"), "0");
    EXPECT_EQ(stored("MapPeriod"), "3");
    EXPECT_TRUE(stored("MapSplit").has_value());
    // The settings of the station are left as they were.
    EXPECT_EQ(stored("UdpPort"), "10110");

    MainWindow again(form);
    again.restoreWindowState();
    EXPECT_EQ(again.size(), QSize(1000, 640));
    EXPECT_EQ(again.mapPane().periodIndex(), 3);
}

TEST_F(MainWindowTest, UnreadableStoredSizeIsIgnored) {
    // The values are no number, too few parts, too many parts, nothing at all, and one bad part
    // among good ones. MapPeriod=99 lies beyond the four periods and MapSplit has no numbers, so
    // those must be ignored as well.
    for (const char* value : {"abc", "1,2,3", "1,2,3,4,5", "", "10,20,x,40"}) {
        load(std::string("WindowGeometry=") + value + "\r\nMapPeriod=99\r\nMapSplit=,\r\n");
        MainWindow window(form);
        const QSize before = window.size();
        window.restoreWindowState();
        // A rejected size may neither widen the window nor push it below what its contents need.
        EXPECT_LE(window.width(), before.width()) << value;
        EXPECT_GE(window.width(), window.minimumSizeHint().width()) << value;
        EXPECT_EQ(window.mapPane().periodIndex(), 1) << value;
    }
}

TEST_F(MainWindowTest, StatusBarShowsWhatIsReallyBound) {
    load();
    MainWindow window(form);
    int bound = 0;
    std::string logState;
    // The lambda reads `bound` and `logState` by reference, so the test changes them and calls
    // updateStatus() to see the effect. The other figures are the station's own.
    window.setStatusSource([&] {
        StationStatus s = station.status();
        s.udpPort = bound;
        s.log = logState;
        return s;
    });
    window.updateStatus();
    EXPECT_TRUE(statusText(window).contains("Not listening")) << statusText(window).toStdString();

    // The bound port now equals the configured 10110, so the bar has no reason to mention the port
    // box.
    bound = 10110;
    window.updateStatus();
    QString text = statusText(window);
    EXPECT_TRUE(text.contains("UDP port 10110")) << text.toStdString();
    EXPECT_FALSE(text.contains("port box")) << text.toStdString();
    EXPECT_TRUE(text.contains("0 datagrams in the last minute")) << text.toStdString();
    EXPECT_TRUE(text.contains("Spots to ")) << text.toStdString();

    // A port text that is no port: the system's choice is what listens.
    form.TBUdpPort.setText("abc");
    bound = 43210;
    station.receive(kDxSentence);
    // A line that is no AIS sentence still counts as a datagram, which makes two in the last
    // minute.
    station.receive("junk\r\n");
    window.updateStatus();
    text = statusText(window);
    EXPECT_TRUE(text.contains("UDP port 43210")) << text.toStdString();
    EXPECT_TRUE(text.contains("\"abc\"")) << text.toStdString();
    EXPECT_TRUE(text.contains("2 datagrams in the last minute")) << text.toStdString();
    // This is the time of the fixture's clock, not the machine's.
    EXPECT_TRUE(text.contains("Last: 01/May/2024 10:00:00")) << text.toStdString();

    logState = "Log: disk full";
    window.updateStatus();
    EXPECT_TRUE(statusText(window).contains("Log: disk full"));
    // With the log's message empty, its part has to leave the bar again.
    logState.clear();
    window.updateStatus();
    EXPECT_FALSE(statusText(window).contains("Log:"));
}

TEST_F(MainWindowTest, Label7NamesTheSpotHostInUse) {
    // Taken before loading, this is the caption the form starts with; it must stay when the ini
    // names no spot host.
    const std::string service = form.Label7.caption();
    {
        load();
        MainWindow window(form);
        window.syncAll();
        EXPECT_EQ(form.Label7.caption(), service);
    }
    load("SpotHost=spots.example.net\r\n");
    MainWindow window(form);
    window.syncAll();
    EXPECT_EQ(form.Label7.caption(), "DX spots sent to spots.example.net");
    EXPECT_TRUE(statusText(window).contains("Spots to spots.example.net:"));
}

TEST_F(MainWindowTest, BestDxAndViewItWorkFromTheKeyboard) {
    load();
    MainWindow window(form);
    QLabel* best = nullptr;
    QLabel* viewIt = nullptr;
    // The labels have no accessor here, so they are found by the start of their accessible names.
    // Rewording those names breaks this search.
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (label->accessibleName().startsWith("Best DX")) {
            best = label;
        } else if (label->accessibleName().startsWith("View the data folder")) {
            viewIt = label;
        }
    }
    ASSERT_NE(best, nullptr);
    ASSERT_NE(viewIt, nullptr);
    // It opens the data folder, and says so.
    EXPECT_TRUE(viewIt->toolTip().contains("data folder")) << viewIt->toolTip().toStdString();
    EXPECT_NE(best->focusPolicy() & Qt::TabFocus, 0);
    EXPECT_NE(viewIt->focusPolicy() & Qt::TabFocus, 0);
    // Nothing has been received, so activating Best DX must bring up the message that says so.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(best, &enter);
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0], "No ships received except via repeater");
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // Opening a URL, opening a folder and showing a message all count: the test asks that the key
    // does something, not which of the three happens.
    const std::size_t opened = (shell.urls.size() + shell.folders.size()) + dialogs.shown.size();
    QCoreApplication::sendEvent(viewIt, &space);
    EXPECT_GT((shell.urls.size() + shell.folders.size()) + dialogs.shown.size(), opened);
}

TEST_F(MainWindowTest, NewDxShowsOnTheMapAtOnce) {
    load();
    form.TBLocator.setText("JM19HN");
    MainWindow window(form);
    window.mapPane().refresh();
    // The map must start empty, or the wait below would end before the new ship arrived.
    EXPECT_TRUE(window.mapPane().scene().dots.empty());
    form.Winsock1_DataArrival(kDxSentence);
    // The dot appears only after pending events have run, so they are pumped until it does, for at
    // most 10 seconds.
    const QDeadlineTimer patience(10000);
    while (window.mapPane().scene().dots.empty() && !patience.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ASSERT_EQ(window.mapPane().scene().dots.size(), 1u);
    EXPECT_EQ(window.mapPane().scene().dots[0].mmsi, 227000001);
    EXPECT_EQ(window.mapPane().scene().stationLocator, "JM19HN");

    // A click on the dot names it below the map; a click beside it asks for one again.
    window.show();
    // The canvas must have its final size by now, since the dot's pixel position is worked out
    // from its rectangle.
    QCoreApplication::processEvents();
    QWidget* canvas = nullptr;
    QLabel* details = nullptr;
    // The canvas is recognised by its mouse tracking and the details label by its word wrap. If
    // another child had the same trait, the last one found would be taken.
    for (QWidget* child : window.mapPane().findChildren<QWidget*>()) {
        if (child->hasMouseTracking()) {
            canvas = child;
        }
        if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap()) {
            details = label;
        }
    }
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(details, nullptr);
    const MapScene& scene = window.mapPane().scene();
    // The same transform with the default view gives the pixel where the dot is drawn in the
    // fitted map.
    const QPointF dot = MapTransform(QRectF(canvas->rect()), scene, {})
                            .toScreen(scene.dots[0].latitude, scene.dots[0].longitude);
    // Sends a press without a release: the map selects on the press.
    auto click = [&](QPointF at) {
        QMouseEvent press(QEvent::MouseButtonPress, at, canvas->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &press);
    };
    const QRect before = canvas->geometry();
    // A few pixels off the centre still hits the dot, while 40 pixels off in both directions must
    // miss it and clear the selection.
    click(dot + QPointF(2, 1));
    QCoreApplication::processEvents();
    // The details fill their lines; the map stays where it was.
    EXPECT_EQ(canvas->geometry(), before);
    EXPECT_TRUE(details->text().contains("MMSI 227000001")) << details->text().toStdString();
    // 808 km / 1.852 gives 436.3, shown as 436 nautical miles.
    EXPECT_TRUE(details->text().contains("808 km / 436 NM")) << details->text().toStdString();
    EXPECT_TRUE(details->text().contains("JN60AM")) << details->text().toStdString();
    click(dot + QPointF(40, 40));
    EXPECT_FALSE(details->text().contains("MMSI")) << details->text().toStdString();

    // The wheel zooms at the pointer: the dot under it stays there (zooming on the middle would
    // push it off the map), and 0 brings the fitted view back.
    for (int step = 0; step < 4; ++step) {
        // An angle delta of 120 is one notch of a usual wheel, so the loop zooms in four notches
        // at the dot.
        QWheelEvent wheel(dot, canvas->mapToGlobal(dot), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
    }
    click(dot + QPointF(2, 1));
    EXPECT_TRUE(details->text().contains("MMSI 227000001")) << details->text().toStdString();
    // This clears the selection, so the click after the 0 key has to find the dot anew and cannot
    // pass on text left over from before.
    click(QRectF(canvas->rect()).center());
    EXPECT_FALSE(details->text().contains("MMSI")) << details->text().toStdString();
    QKeyEvent zero(QEvent::KeyPress, Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    QCoreApplication::sendEvent(canvas, &zero);
    click(dot + QPointF(2, 1));
    EXPECT_TRUE(details->text().contains("MMSI 227000001")) << details->text().toStdString();
}

// The openings are the station's, not the form's: once the window hears the station, its map
// shades the sector that opens and draws the usual range, and still shows each DX once.
TEST_F(MainWindowTest, MapHearsTheStationsOpenings) {
    load();
    form.TBLocator.setText("JM19HN");
    clock.set(makeLocalTime(2024, 12, 14, 12, 0, 50));
    // Four days of a usual 400 km to the north-east (sector 4).
    const auto now = std::chrono::floor<std::chrono::hours>(clock.now());
    for (int h = 1; h <= 96; ++h) {
        station.openings().usual().add(now - std::chrono::hours(h), 4, 400);
    }
    station.openings().tick(clock.now());
    MainWindow window(form);
    // Connected before the ships arrive, so the map learns of the opening as it happens.
    window.hearStation(station);
    window.mapPane().refresh();
    ASSERT_EQ(window.mapPane().scene().usualKm.size(), std::size_t(kMapSectors));
    EXPECT_EQ(window.mapPane().scene().usualKm[4], 400);
    EXPECT_TRUE(window.mapPane().scene().openings.empty());

    // Two ships 1000 km away at 45 degrees: beyond 1.5 times the usual.
    const AzimuthalProjection station0(LocatorLatitude("JM19HN"), LocatorLongitude("JM19HN"));
    for (int32_t mmsi : {227000011, 227000012}) {
        // 707 km east and 707 km north make hypot(707, 707) = 999.8 km at 45 degrees, well past
        // 1.5 x 400 = 600 km.
        const LatLon p = station0.inverse(MapPoint{707, 707});
        station.receive(
            test_support::sentence(test_support::positionReport(mmsi, p.latitude, p.longitude)) +
            "\r\n");
        clock.advance(std::chrono::minutes(1));
    }
    window.mapPane().refresh();
    const MapScene& scene = window.mapPane().scene();
    ASSERT_EQ(scene.openings.size(), 1u);
    EXPECT_EQ(scene.openings[0].sector, 4);
    // The tolerance takes in the rounding of positions in an AIS report.
    EXPECT_NEAR(scene.openings[0].km, 1000, 20);
    EXPECT_EQ(scene.dots.size(), 2u);
    // Two ships sent once each must give two receptions; four would mean that the window had
    // counted them along two paths.
    EXPECT_EQ(window.mapData().receptionCount(), 2u);
}

// The window's map and the page's /api/map are one scene: for each period the same ships at the
// same places, the same receptions, extent, ring step, records, open sectors and usual range.
TEST_F(MainWindowTest, WindowMapAndPageMapAgree) {
    load();
    clock.set(makeLocalTime(2024, 12, 14, 12, 0, 50));
    // These hours are counted back from 14 December 12:00, before the clock is set back to
    // November. The month of receptions ends at about 17 December 00:00, so they fall within its
    // last seven days.
    const auto hour = std::chrono::floor<std::chrono::hours>(clock.now());
    for (int h = 1; h <= 96; ++h) {
        station.openings().usual().add(hour - std::chrono::hours(h), 4, 400);
    }
    MainWindow window(form);
    window.hearStation(station);
    const AzimuthalProjection around(LocatorLatitude("JM19HN"), LocatorLongitude("JM19HN"));
    // Sends one report from a ship at the given bearing and distance from the station, with x as
    // the east part and y as the north part.
    const auto send = [&](int32_t mmsi, double bearing, double km) {
        const double rad = bearing * std::numbers::pi / 180;
        const LatLon p = around.inverse(MapPoint{km * std::sin(rad), km * std::cos(rad)});
        station.receive(
            test_support::sentence(test_support::positionReport(mmsi, p.latitude, p.longitude)) +
            "\r\n");
    };
    // A month of ships, each heard twice a day a little farther on, one far beyond the rest (at
    // the rim of the fitted view); then two that open the north-east.
    clock.set(makeLocalTime(2024, 11, 14, 12, 0, 0));
    // A round takes six times 3 h 20 min plus 6 hours, which is 26 hours. Thirty rounds make 780
    // hours, or 32.5 days.
    for (int day = 0; day < 30; ++day) {
        for (int ship = 0; ship < 6; ++ship) {
            // The numbers repeat after twelve rounds, so ships are heard again weeks later: round
            // 13 with ship 2 gives 227100012, as round 1 did. That leaves 12 x 6 = 72 different
            // ships.
            const int32_t mmsi = 227100000 + day % 12 * 10 + ship;
            // Distances run from 350 km to 350 + 200 + 87 = 637 km, and the second report of a
            // pair is 2 km farther. The ship at 2900 km therefore lies far outside the rest.
            send(mmsi, ship * 55 + day, 350 + 40 * ship + day * 3);
            clock.advance(std::chrono::minutes(20));
            send(mmsi, ship * 55 + day, 352 + 40 * ship + day * 3);
            clock.advance(std::chrono::hours(3));
        }
        clock.advance(std::chrono::hours(6));
    }
    send(227199999, 200, 2900);
    clock.advance(std::chrono::minutes(5));
    send(227199999, 200, 2905);
    for (int32_t mmsi : {227000011, 227000012}) {
        clock.advance(std::chrono::minutes(1));
        send(mmsi, 45, 1000);
    }

    // The page reads the same station that the window hears, so a difference below comes from how
    // the two build their maps.
    MemoryWebData page(station, [] { return 0; });
    for (int period = 0; period < 4; ++period) {
        const MapPeriod& p = kMapPeriods[period];
        // Names the period in a failure message, as the same checks run for all four.
        SCOPED_TRACE(p.name);
        window.mapPane().setPeriodIndex(period);
        window.mapPane().refresh();
        const MapScene& scene = window.mapPane().scene();
        // The JSON text is parsed back, so the comparison covers what a browser would receive and
        // not just the data behind it.
        const QJsonObject api =
            QJsonDocument::fromJson(QByteArray::fromStdString(mapJson(*page.map(p.span), p)))
                .object();
        const QJsonArray ships = api["ships"].toArray();
        ASSERT_EQ(std::size_t(ships.size()), scene.dots.size());
        ASSERT_GT(ships.size(), 0);
        EXPECT_EQ(api["receptions"].toInteger(), scene.receptions);
        int best = 0;
        // Ships are compared by index, so both maps must also list them in the same order.
        for (qsizetype i = 0; i < ships.size(); ++i) {
            const QJsonObject ship = ships[i].toObject();
            const MapDot& dot = scene.dots[std::size_t(i)];
            EXPECT_EQ(ship["mmsi"].toInt(), dot.mmsi);
            EXPECT_EQ(ship["km"].toDouble(), dot.km);
            EXPECT_EQ(ship["lat"].toDouble(), dot.latitude);
            EXPECT_EQ(ship["receptions"].toInteger(), dot.receptions);
            EXPECT_EQ(ship["best_confirmed"].toBool(), dot.bestConfirmed);
            EXPECT_EQ(ship["best_direct"].toBool(), dot.bestDirect);
            EXPECT_EQ(ship["new_square"].toBool(), dot.newSquare);
            best += dot.bestConfirmed ? 1 : 0;
        }
        // However many ships there are, exactly one carries the mark of the best confirmed DX.
        EXPECT_EQ(best, 1);
        const double extent = fittedExtentKm(scene);
        // A tolerance of 0.05 leaves room for a figure rounded to one decimal.
        EXPECT_NEAR(api["extent_km"].toDouble(), extent, 0.05);
        EXPECT_EQ(api["ring_step_km"].toDouble(), ringStepKm(extent));
        EXPECT_NEAR(api["extent_all_km"].toDouble(), fittedExtentKm(scene, true), 0.05);
        EXPECT_EQ(api["earth_radius_km"].toDouble(), kProjectionEarthRadiusKm);
        // The scene also keeps directions in which nothing was heard, with 0 km; the page leaves
        // those out, so only the ones above zero are counted.
        std::size_t heard = 0;
        for (const MapRangePoint& r : scene.range) {
            heard += r.km > 0 ? 1 : 0;
        }
        EXPECT_EQ(std::size_t(api["range"].toArray().size()), heard);
        const QJsonArray open = api["open_sectors"].toArray();
        ASSERT_EQ(std::size_t(open.size()), scene.openings.size());
        ASSERT_EQ(open.size(), 1);
        // The page names a sector by its bearing in degrees, the scene by its index.
        EXPECT_EQ(open[0].toObject()["sector"].toInt(), scene.openings[0].sector * kSectorDegrees);
        const QJsonArray usual = api["usual_km"].toArray();
        ASSERT_EQ(std::size_t(usual.size()), scene.usualKm.size());
        EXPECT_EQ(usual[4].toInt(), scene.usualKm[4]);
    }
    // The month's map holds every ship; the far one and the opening's lie beyond the fitted
    // view, each at the rim in its direction.
    const QJsonObject month =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(mapJson(*page.map(kMapPeriods[3].span), kMapPeriods[3])))
            .object();
    // The 72 ships of the daily rounds, the far one, and the two that open the north-east make 75.
    EXPECT_EQ(month["ships"].toArray().size(), 12 * 6 + 3);
    const QJsonArray rim = month["rim"].toArray();
    // Three ships lie beyond the view, but the two at 45 degrees share one entry.
    ASSERT_EQ(rim.size(), 2);
    // Positions as AIS rounds them: a km or two, a tenth of a degree.
    EXPECT_NEAR(rim[0].toObject()["bearing"].toDouble(), 45, 0.2);
    EXPECT_NEAR(rim[0].toObject()["km"].toInt(), 1000, 3);
    // The far ship was heard at 2900 and then at 2905 km; the rim gives the farther distance.
    EXPECT_NEAR(rim[1].toObject()["bearing"].toDouble(), 200, 0.2);
    EXPECT_NEAR(rim[1].toObject()["km"].toInt(), 2905, 3);
}

// The history tab draws what the log keeps of each hour, for the period chosen.
TEST_F(MainWindowTest, HistoryChartsReadTheLog) {
    char folder[] = "/tmp/brenlow-history-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string path = std::string(folder) + "/brenlow.sqlite";
    clock.set(makeLocalTime(2024, 12, 14, 12, 30, 0));
    const auto now = std::chrono::floor<std::chrono::hours>(clock.now());
    {
        // The inner block closes the log before the pane opens the same file.
        const auto log = StationLog::openForWriting(path, clock.now());
        // ?2 stands twice, so one bound value fills both the datagram count and the channel A
        // count.
        SqliteStatement insert(log->db(),
                               "INSERT INTO history(hour, datagrams, channel_a, farthest_km)"
                               " VALUES(?1, ?2, ?2, ?3)");
        // An hour a day back for 5 days, and the hour before now.
        for (int h : {1, 30, 50, 80, 100, 120}) {
            const auto hour = now - std::chrono::hours(h);
            // Hours are stored as seconds since the epoch. The other values are derived from h so
            // that rows can be told apart: h = 100 stores 10000 datagrams and 400 km.
            insert
                .bind(1, int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                     hour.time_since_epoch())
                                     .count()))
                .bind(2, int64_t(100 * h))
                .bind(3, int64_t(300 + h));
            insert.step();
            // A statement must be reset before it can take new values and run again.
            insert.reset();
        }
    }
    HistoryPane pane(clock);
    pane.setLogPath(path);
    const struct {
        int period;
        std::size_t hours;
        bool usual;
    } cases[] = {{0, 1, true}, {1, 6, true}, {3, 6, true}};
    // Period 0 reaches back less than 30 hours and finds just the newest row; periods 1 and 3
    // reach past 120 hours and find all six.
    for (const auto& c : cases) {
        pane.setPeriodIndex(c.period);
        EXPECT_EQ(pane.chart(HistoryChartKind::kRate).hours.size(), c.hours) << c.period;
        EXPECT_EQ(pane.chart(HistoryChartKind::kRange).hours.size(), c.hours) << c.period;
        EXPECT_EQ(pane.chart(HistoryChartKind::kRange).usual.has_value(), c.usual) << c.period;
        // The chart runs to the end of the current hour: at 12:30 that is 13:00.
        EXPECT_EQ(pane.chart(HistoryChartKind::kRange).until, now + std::chrono::hours(1));
    }
    // The newest hour comes last; it was stored with h = 1 and so holds 100 datagrams.
    EXPECT_EQ(pane.chart(HistoryChartKind::kRate).hours.back().datagrams, 100);
    // Changing to a file that does not exist must empty the charts and not leave the old hours
    // standing.
    pane.setLogPath(std::string(folder) + "/missing.sqlite");
    EXPECT_TRUE(pane.chart(HistoryChartKind::kRate).hours.empty());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace brenlow
