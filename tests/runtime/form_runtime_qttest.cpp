#include <gtest/gtest.h>

#include <QTimer>
#include <chrono>
#include <fstream>
#include <string>

#include "runtime/form_runtime.h"
#include "support/fakes.h"
#include "support/loopback.h"
#include "support/process_until.h"
#include "support/program_home.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;

// A station monitoring a free UDP port from a data folder of its own.
class FormRuntimeTest : public ::testing::Test {
  protected:
    testing::ProgramHome home;
    FakeDialogs dialogs;
    FakeShell shell;
    int port = testing::freeUdpPort();

    void SetUp() override {
        ASSERT_TRUE(home.make());
        std::ofstream(home.folder() + "/config.ini")
            << "[OPTIONS]\r\nUdpPort=" << port
            << "\r\nMonitorOnStarup=1\r\nMyStationId=PA1XYZ\r\nMyLocator=JO22AB\r\nHttpListen="
               "off\r\nSpotHost=127.0.0.1\r\n";
    }
    FormRuntime runtime{dialogs, shell};
    // Runs of the watchdog's pause that have ended (after-tick hooks called).
    int pausesEnded = 0;

    // Monitoring, then six minutes of silence: the tick stops monitoring and returns at once.
    void startThenFallSilent() {
        runtime.form().dataFolder = home.folder();
        runtime.load();
        ASSERT_TRUE(runtime.monitoring()) << (dialogs.shown.empty() ? "" : dialogs.shown[0]);
        runtime.afterTimerTick = [this] { ++pausesEnded; };
        runtime.form().lastFrameTime -= 6min;
        runtime.form().TimerRX.Tick();
        EXPECT_FALSE(runtime.monitoring());
        ASSERT_TRUE(runtime.form().restarting());
    }
    bool waitForThePauseToEnd() {
        return testing::processUntil([this] { return pausesEnded > 0; }, 30000);
    }
};

TEST_F(FormRuntimeTest, WatchdogRestartPausesWithoutHoldingUpTheLoop) {
    ASSERT_NO_FATAL_FAILURE(startThenFallSilent());
    EXPECT_FALSE(runtime.monitoringEnded()) << "a headless run must not end in the pause";

    // The loop serves a timer while the pause lasts.
    bool servedDuringPause = false;
    QTimer::singleShot(50, [&] { servedDuringPause = runtime.form().restarting(); });
    ASSERT_TRUE(waitForThePauseToEnd());
    EXPECT_TRUE(servedDuringPause);
    EXPECT_TRUE(runtime.monitoring());
    EXPECT_FALSE(runtime.form().restarting());
    EXPECT_EQ(runtime.winsock1().boundPort(), port);
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(FormRuntimeTest, RestartThatFailsEndsMonitoring) {
    ASSERT_NO_FATAL_FAILURE(startThenFallSilent());
    // Another program takes the port while it is closed.
    UdpReceiveSocket intruder;
    intruder.setLocalPort(port);
    ASSERT_FALSE(intruder.Bind());
    ASSERT_TRUE(waitForThePauseToEnd());
    EXPECT_TRUE(runtime.monitoringEnded());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_NE(dialogs.shown[0].find("is in use"), std::string::npos) << dialogs.shown[0];
}

TEST_F(FormRuntimeTest, ClickDuringThePauseIsTheUsersChoice) {
    ASSERT_NO_FATAL_FAILURE(startThenFallSilent());
    // Started by hand and stopped again before the pause ends: it stays stopped.
    runtime.clickStart();
    EXPECT_TRUE(runtime.monitoring());
    runtime.clickStart();
    EXPECT_FALSE(runtime.monitoring());
    ASSERT_TRUE(waitForThePauseToEnd());
    EXPECT_FALSE(runtime.monitoring());
    EXPECT_FALSE(runtime.form().restarting());
}

// --no-spots sends nothing, so it looks nothing up: the host is kept, not handed on, until
// spots are switched back on.
TEST(SwitchedSpotSocketTest, OffHandsNoHostOn) {
    FakeSpotSocket socket;
    SwitchedSpotSocket switched(socket);
    switched.setOff(true);
    switched.setRemoteHost("spots.example.org");
    EXPECT_EQ(socket.remoteHost, "");
    ASSERT_TRUE(switched.SendData("AIS|x"));
    EXPECT_EQ(switched.SendData("AIS|x")->description, "spots are off (--no-spots)");
    EXPECT_TRUE(socket.sent.empty());
    switched.setOff(false);
    EXPECT_EQ(socket.remoteHost, "spots.example.org");
    switched.setRemoteHost("127.0.0.1");
    EXPECT_EQ(socket.remoteHost, "127.0.0.1");
}

}  // namespace
}  // namespace brenlow
