// End-to-end: the built `brenlow`, headless and as a window on Qt's offscreen platform,
// monitoring a loopback port with a configuration of its own.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui/child_program.h"
#include "gui/loopback.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::UdpEndpoint;

// The build supplies BRENLOW_BINARY_DIR as a string literal, so the tests run the program from the
// build tree and not an installed copy.
const std::string kProgram = BRENLOW_BINARY_DIR "/src/gui/brenlow";
// writeConfig() sets a spot host but no port, so the listener in the spot test has to bind this
// fixed number instead of a free one.
constexpr int kSpotPort = 7350;

// A class A position report as a decoder sends it, straight from the ship.
std::string positionReport(int32_t mmsi, double latitude, double longitude) {
    // The ending CR LF is two characters, which is why the tests cut `size() - 2` before comparing
    // a report with a printed or traced line.
    return test_support::sentence(test_support::positionReport(mmsi, latitude, longitude)) + "\r\n";
}

// ---- the program and its configuration ----------------------------------------------

bool portTaken(int port) {
    // Taken means that a bind of our own fails. The probe is local to this call, so a successful
    // bind does not outlast the check.
    UdpEndpoint probe(AF_INET, port);
    return !probe.ok();
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp() keeps the test body from running, but TearDown() still runs, with
        // home_ empty.
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << "the window program was not built (Qt 6 missing?)";
        }
        // mkdtemp() writes the final name over the X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/brenlow-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        std::filesystem::create_directories(home_ + "/config/Brenlow");
        // The XDG base directory rules want the runtime folder open to its owner alone, hence the
        // mode 0700 set next.
        std::filesystem::create_directories(home_ + "/runtime");
        ::chmod((home_ + "/runtime").c_str(), 0700);
    }
    void TearDown() override {
        // home_ is empty when SetUp() skipped or could not make the folder; there is then nothing
        // to remove.
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }

    std::string folder() const { return home_ + "/config/Brenlow"; }

    // Tests use designated initialisers and name just the values they depend on. The callsign
    // default comes back in the datagram that the spot test expects.
    struct Settings {
        int port = 0;
        bool monitorOnStart = false;
        bool trace = false;
        std::string callsign = "STN01";
        std::string spotHost = "127.0.0.1";
    };
    void writeConfig(const Settings& s) {
        std::ofstream ini(folder() + "/config.ini", std::ios::binary);
        // Booleans stream as 0 or 1. MinDistance=300 is what makes the ships at about 440 km and
        // 1500 km count as DX, so moving either ship nearer than that would break its test.
        ini << "[OPTIONS]\r\nUdpPort=" << s.port << "\r\nMonitorOnStarup=" << s.monitorOnStart
            << "\r\nTrace=" << s.trace << "\r\nMyStationId=" << s.callsign
            << "\r\nMyLocator=JM19HN\r\nMyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\n"
            << "SpotHost=" << s.spotHost << "\r\n";
    }
    // Gives an empty string while the file does not exist yet, so a test can poll it from the
    // start. Binary mode keeps the CR LF that the window test searches for.
    std::string readTrace() const {
        std::ifstream trace(folder() + "/Trace.txt", std::ios::binary);
        std::stringstream content;
        content << trace.rdbuf();
        return content.str();
    }

    // `json` has an effect only together with `headless`. The XDG variables point the child at
    // this test's folders, and LC_ALL=C keeps the locale of the machine out of its texts.
    std::unique_ptr<ChildProgram> start(bool headless, bool json = false) {
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + home_ + "/config",
                                        "XDG_RUNTIME_DIR=" + home_ + "/runtime", "LC_ALL=C"};
        std::vector<std::string> args;
        if (headless) {
            args.push_back("--headless");
            if (json) {
                args.push_back("--json");
            }
        } else {
            // The offscreen platform lets the window run on a machine without a display.
            env.push_back("QT_QPA_PLATFORM=offscreen");
        }
        return std::make_unique<ChildProgram>(kProgram, args, env);
    }

    // Monitoring has begun once the port can no longer be bound.
    static bool waitUntilListening(int port, ChildProgram& program) {
        // The predicate accepts no line, so waitForLine() serves as a pause of up to 25 ms between
        // two probes: 200 rounds give the program about 5 seconds to bind.
        for (int i = 0; i < 200; ++i) {
            if (portTaken(port)) {
                return true;
            }
            if (program.waitForLine([](const std::string&) { return false; }, 25ms)) {
                return false;
            }
        }
        return false;
    }

    // Set by SetUp() once the folder exists; the paths for the configuration, the trace and the
    // child's environment are built from it.
    std::string home_;
};

// rfind() with position 0 tries the start of the line alone, which makes it a prefix test. The
// prefix is captured by value because the returned lambda outlives this call.
auto startsWith(std::string prefix) {
    return [prefix](const std::string& line) { return line.rfind(prefix, 0) == 0; };
}

TEST_F(ProgramTest, VersionLine) {
    ChildProgram program(kProgram, {"--version"}, {});
    auto line = program.waitForLine(startsWith("brenlow "), 10s);
    EXPECT_EQ(program.waitForExit(10s), 0);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "brenlow 1.0");
}

TEST_F(ProgramTest, HeadlessShowsDatagramsAndDxAndFreesThePortOnStop) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    auto program = start(true);
    ASSERT_TRUE(waitUntilListening(port, *program));

    // The three datagrams cover plain text, a ship's report, and an own-ship sentence that ends in
    // CR LF and a NUL byte. Being last, the third also tells the test when the earlier lines are
    // in.
    UdpEndpoint sender;
    const std::string report = positionReport(227006760, 43.2965, 5.3698);  // ~440 km away
    sender.sendTo(port, "hello\r\n");
    sender.sendTo(port, report);
    sender.sendTo(port, std::string("!AIVDO,1,1,,,B39i>10000;2bM>5TG9?vwP5oP06,0*2C\r\n") + '\0');

    ASSERT_TRUE(program->waitForLine(startsWith("RAW\t!AIVDO"), 10s));
    // In the window's order: each datagram's line, and the ship's DX line (first heard:
    // registered, not yet confirmed) once its evaluation ended.
    const auto& lines = program->outputLines();
    // Three RAW lines and one DX line: the !AIVDO sentence must not bring a DX line of its own.
    // The count is asserted before the lines are indexed.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "RAW\thello");
    EXPECT_EQ(lines[1], "RAW\t" + report.substr(0, report.size() - 2));
    EXPECT_EQ(lines[2].rfind("DX\t", 0), 0u) << lines[2];
    // JN23 follows from the position: longitude 5.3698 + 180 = 185.3698 gives J (9 x 20) and 2
    // (5.3698 / 2), latitude 43.2965 + 90 = 133.2965 gives N (13 x 10) and 3.
    EXPECT_NE(lines[2].find(" - 227006760 in JN23"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(" km) away from JM19HN (*)"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "RAW\t!AIVDO,1,1,,,B39i>10000;2bM>5TG9?vwP5oP06,0*2C");

    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_FALSE(portTaken(port)) << "the port stays held after the program ended";
}

TEST_F(ProgramTest, HeadlessJsonPrintsTheSameEventsAsObjects) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    auto program = start(true, true);
    ASSERT_TRUE(waitUntilListening(port, *program));

    UdpEndpoint sender;
    sender.sendTo(port, "hello\x01\r\n");
    sender.sendTo(port, positionReport(227006760, 43.2965, 5.3698));

    ASSERT_TRUE(program->waitForLine(startsWith("{\"event\":\"dx\""), 10s));
    const auto& lines = program->outputLines();
    // Two raw events and one dx event. The dx object follows the raw one of the same datagram, so
    // waiting for it is enough to have all three.
    ASSERT_EQ(lines.size(), 3u);
    const std::string time = R"re("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}")re";
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"re(\{"event":"raw",)re" + time + R"re(,"text":"hello\\u0001"\})re")))
        << lines[0];
    // regex_match() must cover the whole line, so an added, missing or reordered field fails here.
    // The `re` delimiter is needed because the pattern holds `)"`, which would end a plain raw
    // string early.
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex(R"re(\{"event":"dx",)re" + time +
                             R"re(,"mmsi":227006760,"type":1,"repeat":0,"channel":"A",)re"
                             R"re("lat":43.2965,"lon":5.3698,"locator":"JN23[A-X]{2}","km":\d+,)re"
                             R"re("bearing":\d+\.\d,"mark":"\(\*\)","spot":false,"name":"",)re"
                             R"re("text":".* - 227006760 in JN23.* away from JM19HN \(\*\)"\})re")))
        << lines[2];

    EXPECT_EQ(program->stop(SIGTERM), 0);
}

TEST_F(ProgramTest, JsonOnlyWithHeadless) {
    ChildProgram program(kProgram, {"--json"}, {});
    EXPECT_EQ(program.waitForExit(10s), 2);
    ASSERT_FALSE(program.errorLines().empty());
    EXPECT_EQ(program.errorLines()[0], "brenlow: --json goes with --headless");
}

TEST_F(ProgramTest, SecondInstanceFindsThePortInUse) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    auto first = start(true);
    ASSERT_TRUE(waitUntilListening(port, *first));

    // Both copies share one configuration and so one port. The first is known to hold it by now,
    // which settles which of the two has to give way.
    auto second = start(true);
    EXPECT_EQ(second->waitForExit(20s), 2);
    const std::string expected = "UDP port " + std::to_string(port) +
                                 " is in use. Make sure that another copy of Brenlow is not "
                                 "already running and that no other application is using that "
                                 "port";
    EXPECT_EQ(second->errorLines(), std::vector<std::string>{expected});
    EXPECT_EQ(first->stop(SIGINT), 0);
}

TEST_F(ProgramTest, HeadlessStartedAtLaunchShowsThePortMessageOnce) {
    const int port = testing::freeUdpPort();
    // The test itself holds the port until it ends, so the program cannot bind it either at launch
    // or when headless mode starts monitoring. Both attempts together may print one message.
    UdpEndpoint holder(AF_INET, port);
    ASSERT_TRUE(holder.ok());
    writeConfig({.port = port, .monitorOnStart = true});
    auto program = start(true);
    EXPECT_EQ(program->waitForExit(20s), 2);
    ASSERT_EQ(program->errorLines().size(), 1u);
    EXPECT_EQ(program->errorLines()[0].rfind("UDP port " + std::to_string(port) + " is in use", 0),
              0u);
}

TEST_F(ProgramTest, HeadlessRefusesBadSettings) {
    // The port is free, so the two-letter callsign is the reason left for the refusal.
    writeConfig({.port = testing::freeUdpPort(), .callsign = "AB"});
    auto program = start(true);
    EXPECT_EQ(program->waitForExit(20s), 2);
    EXPECT_EQ(program->errorLines(),
              std::vector<std::string>{"You must enter a valid callsign or station id"});
}

TEST_F(ProgramTest, WindowMonitorsAndFreesThePortOnStop) {
    const int port = testing::freeUdpPort();
    // The window starts monitoring itself when told to; its trace shows what it handled.
    writeConfig({.port = port, .monitorOnStart = true, .trace = true});
    auto program = start(false);
    ASSERT_TRUE(waitUntilListening(port, *program));

    UdpEndpoint sender;
    const std::string report = positionReport(244660000, 52.3702, 4.8952);  // ~1500 km
    sender.sendTo(port, report);
    // The trace puts a space before the sentence and ends the line with CR LF. Matching both ends
    // keeps a partly written line from counting.
    const std::string sentenceLine = " " + report.substr(0, report.size() - 2) + "\r\n";
    bool handled = false;
    // Up to 200 rounds of 50 ms, about 10 seconds. Both texts must be in the same reading, since
    // the file may be read while the program is still writing to it.
    for (int i = 0; i < 200 && !handled; ++i) {
        const std::string trace = readTrace();
        handled = trace.find(sentenceLine) != std::string::npos &&
                  trace.find("  >>> New MMSI ") != std::string::npos;
        if (!handled) {
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_TRUE(handled) << readTrace();

    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_FALSE(portTaken(port));
}

// A ship seen twice, in two clock minutes: the second reception is a spot.
TEST_F(ProgramTest, SpotArrivesAsOneDatagram) {
    // A loopback address of this test's own, so other programs sending spots to 127.0.0.1
    // cannot reach its listener.
    const uint32_t address = 0x7F530000u | (static_cast<uint32_t>(::getpid()) & 0xFFFFu);
    // The address is 127.83.x.y with the low 16 bits of the process id: process 4660 (0x1234)
    // listens on 127.83.18.52.
    UdpEndpoint spots(address, kSpotPort);
    if (!spots.ok()) {
        GTEST_SKIP() << "port " << kSpotPort << " is taken on this machine";
    }
    char host[INET_ADDRSTRLEN];
    // `address` is in host byte order, while in_addr holds network order.
    const in_addr in{htonl(address)};
    ::inet_ntop(AF_INET, &in, host, sizeof host);
    const int headlessPort = testing::freeUdpPort();
    writeConfig({.port = headlessPort, .spotHost = host});
    auto headless = start(true);
    ASSERT_TRUE(waitUntilListening(headlessPort, *headless));

    UdpEndpoint sender;
    // Two readings of a ship's position: both far away, a few km apart.
    sender.sendTo(headlessPort, positionReport(227006760, 43.2965, 5.3698));
    // Waiting for the DX line makes sure the first reception was evaluated before the clock is
    // read below.
    ASSERT_TRUE(headless->waitForLine(startsWith("DX\t"), 10s));

    // The next reception counts once the clock has passed a minute boundary.
    const std::time_t first = std::time(nullptr);
    // Whole minutes since the epoch are compared, so the wait lasts up to a minute: starting at
    // second 125 (minute 2), it ends at second 180.
    while (std::time(nullptr) / 60 == first / 60) {
        std::this_thread::sleep_for(200ms);
    }
    std::this_thread::sleep_for(200ms);
    sender.sendTo(headlessPort, positionReport(227006760, 43.2501, 5.3012));

    auto datagram = spots.receive(10s);
    ASSERT_TRUE(datagram);
    // The station id and locator are those of writeConfig(). Both positions lie in square JN23, so
    // the check holds whichever of them is reported.
    EXPECT_EQ(datagram->rfind("AIS|STN01|JM19HN|162025|227006760|JN23", 0), 0u) << *datagram;
    EXPECT_EQ(datagram->substr(datagram->size() - 5), "|1.0|") << *datagram;
    EXPECT_FALSE(spots.receive(300ms)) << "one spot, one datagram";

    auto spotLine = headless->waitForLine(startsWith("SPOT\t"), 10s);
    ASSERT_TRUE(spotLine);
    // The text after the five characters of "SPOT" and the tab must be the datagram itself, so the
    // printed line and the sent spot cannot drift apart.
    EXPECT_EQ(spotLine->substr(5), *datagram);
    EXPECT_EQ(headless->stop(SIGTERM), 0);
}

}  // namespace
}  // namespace brenlow
