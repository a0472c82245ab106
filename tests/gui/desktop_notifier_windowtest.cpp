/*
 * Checks that notifications reach a D-Bus notification service and fall back to a callback when
 * there is none. The fixture starts a private dbus-daemon and reads its address; a fake service
 * and the notifier then join that bus under the connection names "service" and "client". Both ends
 * live in the test process, so calls and replies move only while processUntil() runs the event
 * loop. The last test drives the whole path, from received ships through openings and the alert
 * limit to the bus. It is compiled only with D-Bus support.
 */
#ifdef BRENLOW_WITH_DBUS

#include "gui/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <cmath>
#include <fstream>
#include <memory>
#include <vector>

#include "geo/azimuthal.h"
#include "geo/locator.h"
#include "gui/alert_display.h"
#include "runtime/form_runtime.h"
#include "support/fakes.h"
#include "support/payload_writer.h"
#include "support/process_until.h"
#include "support/program_home.h"

namespace brenlow {
namespace {

// A notification service that records what it is asked to show.
class FakeNotifications final : public QDBusVirtualObject {
  public:
    // The arguments of the Notify calls, in order of arrival.
    std::vector<QList<QVariant>> calls;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false makes Qt answer the caller with an error, as for an unknown method.
        if (message.member() != QLatin1String("Notify")) {
            return false;
        }
        calls.push_back(message.arguments());
        // Notify returns an unsigned 32-bit id, so the value must be `7u`; a plain 7 would go out
        // as a signed integer. The number itself is not checked.
        connection.send(message.createReply(QVariant::fromValue(7u)));
        return true;
    }
};

// A session bus of the test's own, when dbus-daemon is installed.
class DesktopNotifierTest : public ::testing::Test {
  protected:
    QProcess daemon;
    QString address;
    std::vector<std::pair<QString, QString>> fallbacks;
    // The callback writes into the fixture, which outlives the notifiers made in the test bodies.
    DesktopNotifier::Fallback fallback() {
        return [this](const QString& t, const QString& b) { fallbacks.emplace_back(t, b); };
    }

    void SetUp() override {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        // With --nofork the daemon stays the direct child that TearDown() can kill;
        // --print-address makes it write the address line that is read below.
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(10000) ||
            !testing::processUntil([this] { return daemon.canReadLine(); }, 30000)) {
            GTEST_SKIP() << "no session bus could be started";
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // A notification service on the test's bus that records into `fake`.
    bool serve(FakeNotifications& fake) {
        // Connections are kept by name, so a later connectToBus() with "service" returns this same
        // one; unserve() relies on that. The object is registered before the service name, so a
        // caller that sees the name also finds the object.
        QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
        return service.isConnected() &&
               service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                             &fake) &&
               service.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    void unserve() {
        QDBusConnection::connectToBus(address, QStringLiteral("service"))
            .unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }
    void TearDown() override {
        // The next test has a new daemon at another address. Were the names left in place,
        // connectToBus() would hand back the old connections.
        for (const QString& name : {QStringLiteral("service"), QStringLiteral("client")}) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon.kill();
        daemon.waitForFinished(10000);
    }
};

TEST_F(DesktopNotifierTest, NotificationGoesOverTheBus) {
    FakeNotifications fake;
    ASSERT_TRUE(serve(fake));

    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")),
                             fallback());
    notifier.notify(QStringLiteral("Brenlow: DX spotted"), QStringLiteral("244123456 in JO22"));
    ASSERT_TRUE(testing::processUntil([&] { return !fake.calls.empty(); }, 30000));
    const QList<QVariant>& args = fake.calls[0];
    // Notify takes eight arguments; index 0 is the application's name, 3 the summary and 4 the
    // body.
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Brenlow"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("Brenlow: DX spotted"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("244123456 in JO22"));
    // The reply came: no fallback follows.
    testing::processUntil([] { return false; }, 200);
    EXPECT_TRUE(fallbacks.empty());
    // The fake is a local of this test, so it must leave the bus before it is destroyed.
    unserve();
}

TEST_F(DesktopNotifierTest, NoServiceOnTheBusFallsBack) {
    // The bus runs but nobody owns the notification name, so the call fails and the text must
    // arrive through the callback.
    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")),
                             fallback());
    notifier.notify(QStringLiteral("title"), QStringLiteral("body"));
    ASSERT_TRUE(testing::processUntil([&] { return !fallbacks.empty(); }, 30000));
    EXPECT_EQ(fallbacks[0].second, QStringLiteral("body"));
}

// An opening's start becomes a desktop notification when config.ini's AlertOnOpening asks for
// it, and never otherwise; a burst of openings is held to the alerts' hourly limit.
TEST_F(DesktopNotifierTest, OpeningNotifiesOnlyWhenAskedAndWithinTheLimit) {
    FakeNotifications fake;
    ASSERT_TRUE(serve(fake));
    // Two openings more than the limit allows, so a missing limit would show. The bearings below
    // are 30 degrees apart and stay distinct up to twelve sectors.
    constexpr int kSectors = AlertRule::kLimitPerHour + 2;
    const struct {
        const char* name;
        const char* ini;
        std::size_t notified;
    } cases[] = {
        {"asked", "AlertOnOpening=1\r\n", AlertRule::kLimitPerHour},
        {"not asked", "", 0},
        {"asked not to", "AlertOnOpening=0\r\n", 0},
    };
    for (const auto& c : cases) {
        fake.calls.clear();
        testing::ProgramHome home;
        ASSERT_TRUE(home.make());
        std::ofstream(home.folder() + "/config.ini")
            << "[OPTIONS]\r\nMonitorOnStarup=0\r\nMyStationId=STN01\r\nMyLocator=JM19HN\r\n"
               "MinDistance=300\r\nHttpListen=off\r\nSpotHost=127.0.0.1\r\n"
            << c.ini;
        FakeDialogs dialogs;
        FakeShell shell;
        FormRuntime runtime(dialogs, shell);
        // The folder must be set before load(), which reads config.ini from it.
        runtime.form().dataFolder = home.folder();
        runtime.load();
        DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")),
                                 fallback());
        showAlerts(runtime,
                   [&notifier](const QString& t, const QString& b) { notifier.notify(t, b); });
        // Four days of a usual 400 km all round, then two ships 1000 km out in each sector.
        Station& station = runtime.station();
        const LocalTime now = station.clock().now();
        // Starts at one hour back, so the current hour holds no usual range yet.
        for (int h = 1; h <= 96; ++h) {
            for (int s = 0; s < kRangeSectors; ++s) {
                station.openings().usual().add(
                    std::chrono::floor<std::chrono::hours>(now) - std::chrono::hours(h), s, 400);
            }
        }
        station.openings().tick(now);
        const AzimuthalProjection projection(LocatorLatitude("JM19HN"), LocatorLongitude("JM19HN"));
        for (int s = 0; s < kSectors; ++s) {
            // Bearings 5, 35, 65 degrees and so on. Sine gives the east part and cosine the north
            // part, as bearings run clockwise from north.
            const double a = (s * 30 + 5) * 3.14159265358979 / 180;
            const LatLon p = projection.inverse(MapPoint{1000 * std::sin(a), 1000 * std::cos(a)});
            for (int32_t ship : {0, 1}) {
                station.receive(test_support::sentence(test_support::positionReport(
                                    227100000 + s * 2 + ship, p.latitude, p.longitude)) +
                                "\r\n");
            }
        }
        EXPECT_EQ(station.openings().open().size(), std::size_t(kSectors)) << c.name;
        // With no notification expected there is nothing to wait for; the 300 ms below then give
        // an unwanted or surplus one time to arrive.
        if (c.notified > 0) {
            ASSERT_TRUE(
                testing::processUntil([&] { return fake.calls.size() >= c.notified; }, 30000))
                << c.name << ": " << fake.calls.size();
        }
        testing::processUntil([] { return false; }, 300);
        EXPECT_EQ(fake.calls.size(), c.notified) << c.name;
        for (const QList<QVariant>& args : fake.calls) {
            EXPECT_EQ(args[3].toString(), QStringLiteral("Brenlow: band opening"));
        }
        // The notifier is declared after the runtime and destroyed before it, so the callback is
        // cleared while the notifier still exists.
        runtime.alertRaised = nullptr;
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    }
    EXPECT_TRUE(fallbacks.empty());
    unserve();
}

}  // namespace
}  // namespace brenlow

#endif
