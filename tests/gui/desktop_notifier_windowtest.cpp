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
#include <memory>
#include <vector>

#include "support/process_until.h"

namespace brenlow {
namespace {

// A notification service that records what it is asked to show.
class FakeNotifications final : public QDBusVirtualObject {
  public:
    std::vector<QList<QVariant>> calls;
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() != QLatin1String("Notify")) {
            return false;
        }
        calls.push_back(message.arguments());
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
    DesktopNotifier::Fallback fallback() {
        return [this](const QString& t, const QString& b) { fallbacks.emplace_back(t, b); };
    }

    void SetUp() override {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        daemon.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                               QStringLiteral("--print-address")});
        if (!daemon.waitForStarted(10000) ||
            !testing::processUntil([this] { return daemon.canReadLine(); }, 30000)) {
            GTEST_SKIP() << "no session bus could be started";
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    void TearDown() override {
        for (const QString& name : {QStringLiteral("service"), QStringLiteral("client")}) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon.kill();
        daemon.waitForFinished(10000);
    }
};

TEST_F(DesktopNotifierTest, NotificationGoesOverTheBus) {
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("service"));
    ASSERT_TRUE(service.isConnected());
    FakeNotifications fake;
    ASSERT_TRUE(
        service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), &fake));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));

    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")),
                             fallback());
    notifier.notify(QStringLiteral("Brenlow: DX spotted"), QStringLiteral("244123456 in JO22"));
    ASSERT_TRUE(testing::processUntil([&] { return !fake.calls.empty(); }, 30000));
    const QList<QVariant>& args = fake.calls[0];
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), QStringLiteral("Brenlow"));
    EXPECT_EQ(args[3].toString(), QStringLiteral("Brenlow: DX spotted"));
    EXPECT_EQ(args[4].toString(), QStringLiteral("244123456 in JO22"));
    // The reply came: no fallback follows.
    testing::processUntil([] { return false; }, 200);
    EXPECT_TRUE(fallbacks.empty());
    service.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

TEST_F(DesktopNotifierTest, NoServiceOnTheBusFallsBack) {
    DesktopNotifier notifier(QDBusConnection::connectToBus(address, QStringLiteral("client")),
                             fallback());
    notifier.notify(QStringLiteral("title"), QStringLiteral("body"));
    ASSERT_TRUE(testing::processUntil([&] { return !fallbacks.empty(); }, 30000));
    EXPECT_EQ(fallbacks[0].second, QStringLiteral("body"));
}

}  // namespace
}  // namespace brenlow

#endif
