/*
 * Checks how monitoring starts, stops and restarts itself, with the form driven against fake
 * sockets, clock, dialogs and files. MonitoringSetup loads valid settings and leaves the form
 * ready to start; the start tests then spoil one or more boxes and see which message appears and
 * what stays unchanged. The watchdog tests start monitoring at a fixed time and move the clock
 * before each timer tick, because a restart depends on the last frame time that the start sets. A
 * restart is seen through the recorded pauses and the bind history.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/form1_harness.h"

namespace brenlow {
namespace {

const std::string kCallsignMessage = "You must enter a valid callsign or station id";
const std::string kLocatorMessage =
    "You must enter a valid locator/grid square, 6 characters long (JM19HN, EM23LA...)";

std::string inUseMessage(const std::string& portText) {
    return "UDP port " + portText +
           " is in use. Make sure that another copy of Brenlow is not already running and that "
           "no other application is using that port";
}
std::string invalidPortMessage(const std::string& portText) {
    return "UDP port " + portText + " is not valid. Enter a port number from 0 to 65535";
}

// Monitoring set up and ready to start: valid settings, tracing on, no trace file yet.
struct MonitoringSetup : Form1Fixture {
    // The settings must be stored before Form_Load, which reads them. With Trace=1 the load writes
    // a caption line to the trace file; erasing that file lets later tests compare the trace text
    // with nothing but what they caused.
    MonitoringSetup() {
        storeIni(
            "[OPTIONS]\r\nUdpPort=4158\r\nTrace=1\r\nMyStationId=PA3XYZ\r\nMyLocator=JO22AB\r\n"
            "MyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\n");
        form.Form_Load();
        fs.files.erase(kTrace);
    }

    bool monitoring() const { return form.CStart.caption() == "&Stop monitoring"; }
    // The five boxes locked while monitoring, and the three that never are.
    std::string lockedBoxes() const {
        // One letter per box, E for enabled and d for locked, in the order callsign, locator,
        // port, QRG, distance, repeaters, trace, auto start. While monitoring it reads dddddEEE.
        std::string s;
        for (bool on :
             {form.TBCallsign.enabled(), form.TBLocator.enabled(), form.TBUdpPort.enabled(),
              form.CBQRG.enabled(), form.CBDistance.enabled(), form.CBRepeaters.enabled(),
              form.CBTrace.enabled(), form.CBAutoMon.enabled()}) {
            s += on ? 'E' : 'd';
        }
        return s;
    }
};
// Adds the gtest base for TEST_F; the table tests build a plain MonitoringSetup for each row
// instead.
struct MonitoringFixture : ::testing::Test, MonitoringSetup {};

struct StartCase {
    const char* name;
    std::string callsign;
    std::string locator;
    std::string port;
    std::optional<SocketError> bindError;
    std::string message;  // empty: starts
    int32_t localPort;    // -1: never set
};

// Rows with several faults prove the order: the first has a bad callsign, locator, port and bind,
// yet shows just the callsign message. 4294971454 is 4294967296 + 4158, so a port cut to 32 bits
// would pass as 4158. The row with 41 58 sets port 4158, but its message keeps the blank as typed.
TEST(StartChecks, MessagesAndTheirOrder) {
    const StartCase cases[] = {
        // the callsign comes first, whatever else is wrong
        {"two-letter callsign", "AB", "jo22", "x", SocketError{10048, ""}, kCallsignMessage, -1},
        {"empty callsign", "", "JO22AB", "4158", std::nullopt, kCallsignMessage, -1},
        {"three letters pass", "ABC", "JO22AB", "4158", std::nullopt, "", 4158},
        // then the locator, taken as typed
        {"lower-case locator", "PA3XYZ", "jo22ab", "4158", std::nullopt, kLocatorMessage, -1},
        {"short locator", "PA3XYZ", "JO22A", "99999", std::nullopt, kLocatorMessage, -1},
        {"empty locator", "PA3XYZ", "", "4158", std::nullopt, kLocatorMessage, -1},
        // then the port number
        {"port too large", "PA3XYZ", "JO22AB", "65536", std::nullopt, invalidPortMessage("65536"),
         -1},
        {"port would wrap", "PA3XYZ", "JO22AB", "4294971454", std::nullopt,
         invalidPortMessage("4294971454"), -1},
        {"negative port", "PA3XYZ", "JO22AB", "-1", std::nullopt, invalidPortMessage("-1"), -1},
        // then the bind
        {"port in use, text as typed", "PA3XYZ", "JO22AB", "41 58", SocketError{10048, "in use"},
         inUseMessage("41 58"), 4158},
        {"other bind error", "PA3XYZ", "JO22AB", "4158", SocketError{10013, "Permission denied"},
         "Error in socket bind: 10013 - Permission denied", 4158},
        {"all good", "PA3XYZ", "JO22AB", "4158", std::nullopt, "", 4158},
    };
    for (const StartCase& c : cases) {
        MonitoringSetup h;
        h.form.TBCallsign.setText(c.callsign);
        h.form.TBLocator.setText(c.locator);
        h.form.TBUdpPort.setText(c.port);
        h.winsock1.bindError = c.bindError;
        // -1 is not a port, so finding it unchanged shows that the start gave up before it set the
        // port. The two bind errors expect 4158 because the port is set before the bind fails.
        h.winsock1.localPort = -1;
        const LocalTime before = h.form.lastFrameTime;
        // Without this step the old and new last frame times could be equal, and the checks below
        // could not tell a start from a refusal.
        h.clock.advance(std::chrono::seconds(7));

        h.form.CStart.Click();

        EXPECT_EQ(h.winsock1.localPort, c.localPort) << c.name;
        if (c.message.empty()) {
            EXPECT_TRUE(h.dialogs.shown.empty()) << c.name;
            EXPECT_TRUE(h.monitoring()) << c.name;
            EXPECT_EQ(h.lockedBoxes(), "dddddEEE") << c.name;
            EXPECT_TRUE(h.form.TimerRX.enabled()) << c.name;
            EXPECT_EQ(h.form.lastFrameTime, h.clock.now()) << c.name;
        } else {
            EXPECT_EQ(h.dialogs.shown, std::vector<std::string>{c.message}) << c.name;
            // A failed start changes nothing else.
            EXPECT_FALSE(h.monitoring()) << c.name;
            EXPECT_EQ(h.lockedBoxes(), "EEEEEEEE") << c.name;
            EXPECT_FALSE(h.form.TimerRX.enabled()) << c.name;
            EXPECT_EQ(h.form.lastFrameTime, before) << c.name;
            EXPECT_FALSE(h.winsock1.bound) << c.name;
        }
    }
}

// Blanks are dropped and reading stops where the number ends; text with no number gives 0, which
// is allowed. Halves round to the even neighbour, so 4158.5 gives 4158 and 4159.5 gives 4160. The
// range check follows the rounding: 65535.4 passes as 65535, 65535.5 becomes 65536 and is refused,
// and -0.4 becomes 0. &HFFFF is refused although 65535 passes, so hex digits are not read as a
// plain unsigned number.
TEST(StartChecks, PortIsTheNumberTheTextBeginsWith) {
    const struct {
        const char* text;
        int32_t port;  // -1: refused
    } cases[] = {
        {"4158", 4158},
        {" 4 1 5 8 ", 4158},
        {"4158abc", 4158},
        {"4158.5", 4158},
        {"4159.5", 4160},
        {"&H1F90", 8080},
        {"abc", 0},
        {"", 0},
        {"0", 0},
        {"65535", 65535},
        {"65535.4", 65535},
        {"65535.5", -1},
        {"65536", -1},
        {"-0.4", 0},
        {"-0.6", -1},
        {"1e3", 1000},
        {"1e99", -1},
        {"&HFFFF", -1},
        {"99999999999999999999", -1},
    };
    for (const auto& c : cases) {
        MonitoringSetup h;
        h.form.TBUdpPort.setText(c.text);
        h.form.CStart_Click();
        if (c.port < 0) {
            EXPECT_EQ(h.dialogs.shown, std::vector<std::string>{invalidPortMessage(c.text)})
                << c.text;
            // An empty history shows that the bind was not even tried.
            EXPECT_TRUE(h.winsock1.bindHistory.empty()) << c.text;
        } else {
            EXPECT_TRUE(h.dialogs.shown.empty()) << c.text;
            EXPECT_EQ(h.winsock1.bindHistory, std::vector<int32_t>{c.port}) << c.text;
        }
    }
}

TEST_F(MonitoringFixture, StopUndoesStartAndTheSamePortBindsAgainAtOnce) {
    form.CStart.Click();
    ASSERT_TRUE(monitoring());
    form.CStart.Click();
    EXPECT_FALSE(monitoring());
    EXPECT_FALSE(winsock1.bound);
    EXPECT_EQ(lockedBoxes(), "EEEEEEEE");
    EXPECT_FALSE(form.TimerRX.enabled());
    form.CStart.Click();
    EXPECT_TRUE(monitoring());
    EXPECT_EQ(winsock1.bindHistory, (std::vector<int32_t>{4158, 4158}));
    EXPECT_TRUE(dialogs.shown.empty());
}

// ---- Watchdog ---------------------------------------------------------------------------

const std::string kRestartLine =
    " ** More than 5 minutes since last frame was received. Force restart monitoring **\r\n";

struct WatchdogFixture : MonitoringFixture {
    // Monitoring started at 10:00:59.500; the timer ticks at each whole minute after.
    WatchdogFixture() {
        clock.set(makeLocalTime(2024, 5, 1, 10, 0, 59, 500));
        // Starting after the clock is set makes 10:00:59.500 the last frame time from which the
        // tests below count.
        form.CStart_Click();
    }
    void tickAt(int hour, int minute, int second = 0, int ms = 0) {
        clock.set(makeLocalTime(2024, 5, 1, hour, minute, second, ms));
        form.TimerRX.Tick();
    }
    // A restart pauses once between closing and reopening the socket, so the number of pauses is
    // the number of restarts.
    std::size_t restarts() const { return pauses.size(); }
};

TEST_F(WatchdogFixture, ADatagramEveryFourMinutesNeverRestarts) {
    // The latest a datagram can come in each four-minute stretch: just before a tick.
    for (int minute = 1; minute <= 120; ++minute) {
        tickAt(10 + minute / 60, minute % 60);
        // The silence spans at most four minute boundaries, for instance from 10:04:59.999 to the
        // tick at 10:08, and a restart takes six.
        if (minute % 4 == 0) {
            clock.set(makeLocalTime(2024, 5, 1, 10 + minute / 60, minute % 60, 59, 999));
            // Setting the field directly plays the part of a datagram, so no decoding is involved.
            form.lastFrameTime = clock.now();
        }
    }
    EXPECT_EQ(restarts(), 0u);
    EXPECT_EQ(winsock1.bindHistory.size(), 1u);
    EXPECT_EQ(traceText(), "");
}

// What counts is minute boundaries crossed, not time elapsed. At 10:05:59.999 the silence has
// already lasted 5 minutes and 0.499 seconds, and still nothing happens.
TEST_F(WatchdogFixture, FiveBoundariesWaitSixRestart) {
    tickAt(10, 5, 59, 999);  // 10:00 -> 10:05: five boundaries
    EXPECT_EQ(restarts(), 0u);
    tickAt(10, 6, 0, 0);  // six, one millisecond later
    ASSERT_EQ(restarts(), 1u);

    EXPECT_EQ(pauses[0].ms, 5000);
    EXPECT_FALSE(pauses[0].socketBound) << "the socket is closed during the pause";
    EXPECT_TRUE(monitoring());
    EXPECT_TRUE(winsock1.bound);
    EXPECT_EQ(winsock1.bindHistory, (std::vector<int32_t>{4158, 4158}));
    EXPECT_TRUE(form.TimerRX.enabled());
    // The fake pause moves the clock on by its 5000 ms, and the new start takes 10:06:05 as the
    // last frame time. The trace line below bears 10:06:00.000 because it is written before the
    // pause.
    EXPECT_EQ(form.lastFrameTime, makeLocalTime(2024, 5, 1, 10, 6, 5, 0));
    EXPECT_EQ(traceText(), "01/05/2024 10:06:00.000" + kRestartLine);
    EXPECT_TRUE(dialogs.shown.empty());

    // An unbroken silence restarts again six boundaries after the restart.
    tickAt(10, 11, 59, 999);
    EXPECT_EQ(restarts(), 1u);
    tickAt(10, 12, 0, 0);
    EXPECT_EQ(restarts(), 2u);
}

// A negative count has to stay below the limit instead of turning into a large number. The count
// is back at 0 at 10:00 and reaches six at 10:06.
TEST_F(WatchdogFixture, ClockSetBackWaitsUntilItPassesTheLastFrame) {
    for (int minute = 0; minute < 60; ++minute) {
        tickAt(9, minute);  // an hour back: negative silence
    }
    for (int minute = 0; minute <= 5; ++minute) {
        tickAt(10, minute);
    }
    EXPECT_EQ(restarts(), 0u);
    tickAt(10, 6);
    EXPECT_EQ(restarts(), 1u);
}

TEST_F(WatchdogFixture, RestartOnATakenPortShowsTheMessageAndStaysOff) {
    // Set after the fixture has started monitoring, so the first bind succeeds and the rebind
    // fails.
    winsock1.bindError = SocketError{kErrorPortInUse, "in use"};
    tickAt(10, 7);
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(dialogs.shown, std::vector<std::string>{inUseMessage("4158")});
    EXPECT_FALSE(monitoring());
    EXPECT_FALSE(form.TimerRX.enabled());
    EXPECT_EQ(lockedBoxes(), "EEEEEEEE");

    // A stray tick while idle does nothing.
    tickAt(11, 0);
    // Almost an hour has passed, far more than six boundaries, so the count stays at 1 just
    // because monitoring is off.
    EXPECT_EQ(restarts(), 1u);
    EXPECT_EQ(dialogs.shown.size(), 1u);
}

TEST_F(MonitoringFixture, IdleTickDoesNothing) {
    clock.advance(std::chrono::hours(3));
    form.TimerRX.Tick();
    EXPECT_TRUE(pauses.empty());
    EXPECT_TRUE(winsock1.bindHistory.empty());
    EXPECT_EQ(traceText(), "");
}

}  // namespace
}  // namespace brenlow
