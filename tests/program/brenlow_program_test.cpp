// End-to-end: the built `brenlow`, headless and as a window on Qt's offscreen platform,
// monitoring a loopback port with a configuration of its own.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/loopback.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::UdpEndpoint;

const std::string kProgram = BRENLOW_BINARY_DIR "/src/program/brenlow";
constexpr int kSpotPort = 7350;
#ifdef BRENLOW_WITH_GUI
constexpr bool kWindowBuilt = true;
#else
constexpr bool kWindowBuilt = false;
#endif

// A class A position report as a decoder sends it, straight from the ship.
std::string positionReport(int32_t mmsi, double latitude, double longitude) {
    return test_support::sentence(test_support::positionReport(mmsi, latitude, longitude)) + "\r\n";
}

// ---- the program and its configuration ----------------------------------------------

bool portTaken(int port) {
    UdpEndpoint probe(AF_INET, port);
    return !probe.ok();
}

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << "brenlow was not built (Qt 6 missing?)";
        }
        char pattern[] = "/tmp/brenlow-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        std::filesystem::create_directories(home_ + "/config/Brenlow");
        std::filesystem::create_directories(home_ + "/runtime");
        ::chmod((home_ + "/runtime").c_str(), 0700);
    }
    void TearDown() override {
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }

    std::string folder() const { return home_ + "/config/Brenlow"; }

    struct Settings {
        int port = 0;
        bool monitorOnStart = false;
        bool trace = false;
        std::string callsign = "STN01";
        std::string spotHost = "127.0.0.1";
    };
    void writeConfig(const Settings& s) {
        std::ofstream ini(folder() + "/config.ini", std::ios::binary);
        ini << "[OPTIONS]\r\nUdpPort=" << s.port << "\r\nMonitorOnStarup=" << s.monitorOnStart
            << "\r\nTrace=" << s.trace << "\r\nMyStationId=" << s.callsign
            << "\r\nMyLocator=JM19HN\r\nMyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\n"
            << "SpotHost=" << s.spotHost
            << "\r\n"
            // Tests run side by side: none of them may hold the page's default port.
            << "HttpListen=off\r\n";
    }
    std::string readTrace() const {
        std::ifstream trace(folder() + "/Trace.txt", std::ios::binary);
        std::stringstream content;
        content << trace.rdbuf();
        return content.str();
    }

    std::vector<std::string> environment() const {
        return {"XDG_CONFIG_HOME=" + home_ + "/config", "XDG_RUNTIME_DIR=" + home_ + "/runtime",
                "LC_ALL=C"};
    }
    // `stdoutTo` as ChildProgram takes it: a pipe the test reads by default.
    std::unique_ptr<ChildProgram> start(bool headless,
                                        const std::optional<std::string>& stdoutTo = {},
                                        std::vector<std::string> env = {}, bool json = false) {
        const std::vector<std::string> base = environment();
        env.insert(env.end(), base.begin(), base.end());
        std::vector<std::string> args;
        if (headless) {
            args.push_back("--headless");
            if (json) {
                args.push_back("--json");
            }
        } else {
            env.push_back("QT_QPA_PLATFORM=offscreen");
        }
        return std::make_unique<ChildProgram>(kProgram, args, env, stdoutTo);
    }

    // The headless program monitoring a free port, which `port` is set to; nullptr when
    // monitoring did not begin.
    std::unique_ptr<ChildProgram> startMonitoring(Settings settings, int& port,
                                                  const std::optional<std::string>& stdoutTo = {}) {
        port = settings.port = testing::freeUdpPort();
        writeConfig(settings);
        auto program = start(true, stdoutTo);
        if (!waitUntilListening(port, *program)) {
            return nullptr;
        }
        return program;
    }

    // True once the trace holds `text`: the program has handled that datagram. Looks `tries`
    // times, 50 ms apart.
    bool waitForTrace(const std::string& text, int tries = 200) const {
        for (int i = 0; i < tries; ++i) {
            if (readTrace().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // Monitoring has begun once the port can no longer be bound.
    static bool waitUntilListening(int port, ChildProgram& program) {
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

    std::string home_;
};

// What follows the message when monitoring cannot start for want of a callsign or locator.
std::string settingsHint(const std::string& folder) {
    return "Set it with: brenlow --headless --callsign CALL --locator LOC (settings in " + folder +
           "/config.ini)";
}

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

    UdpEndpoint sender;
    const std::string report = positionReport(227006760, 43.2965, 5.3698);  // ~440 km away
    sender.sendTo(port, "hello\r\n");
    sender.sendTo(port, report);
    sender.sendTo(port, std::string("!AIVDO,1,1,,,B39i>10000;2bM>5TG9?vwP5oP06,0*2C\r\n") + '\0');

    ASSERT_TRUE(program->waitForLine(startsWith("RAW\t!AIVDO"), 10s));
    // In the window's order: each datagram's line, and the ship's DX line (first heard:
    // registered, not yet confirmed) once its evaluation ended.
    const auto& lines = program->outputLines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "RAW\thello");
    EXPECT_EQ(lines[1], "RAW\t" + report.substr(0, report.size() - 2));
    EXPECT_EQ(lines[2].rfind("DX\t", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" - 227006760 in JN23"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find(" km) away from JM19HN (*)"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[3], "RAW\t!AIVDO,1,1,,,B39i>10000;2bM>5TG9?vwP5oP06,0*2C");

    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_FALSE(portTaken(port)) << "the port stays held after the program ended";
}

TEST_F(ProgramTest, HeadlessJsonPrintsTheSameEventsAsObjects) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    auto program = start(true, {}, {}, true);
    ASSERT_TRUE(waitUntilListening(port, *program));

    UdpEndpoint sender;
    sender.sendTo(port, "hello\x01\r\n");
    sender.sendTo(port, positionReport(227006760, 43.2965, 5.3698));

    ASSERT_TRUE(program->waitForLine(startsWith("{\"event\":\"dx\""), 10s));
    const auto& lines = program->outputLines();
    ASSERT_EQ(lines.size(), 3u);
    // Local time with the zone's offset.
    const std::string time = R"re("time":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d")re";
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"re(\{"event":"raw",)re" + time + R"re(,"text":"hello\\u0001"\})re")))
        << lines[0];
    EXPECT_TRUE(std::regex_match(
        lines[2],
        std::regex(
            R"re(\{"event":"dx",)re" + time +
            R"re(,"mmsi":227006760,"type":1,"repeat":0,"channel":"A",)re"
            R"re("lat":43.2965,"lon":5.3698,"locator":"JN23[A-X]{2}","km":\d+,)re"
            R"re("bearing":\d+\.\d,"mark":"\(\*\)","spot":false,"spot_sent":false,"name":"",)re"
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
    writeConfig({.port = testing::freeUdpPort(), .callsign = "AB"});
    auto program = start(true);
    EXPECT_EQ(program->waitForExit(20s), 2);
    EXPECT_EQ(program->errorLines(),
              (std::vector<std::string>{"You must enter a valid callsign or station id",
                                        settingsHint(folder())}));
}

// Without stored settings, spots go to the built-in host, whose name lookup is still running
// when start-up ends the run at once; Qt keeps that lookup's callback object at such an exit,
// which a sanitizer build would report as a leak and turn into exit status 1.
std::vector<std::string> noLeakReportAtExit() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0"};
}

TEST_F(ProgramTest, HeadlessNamesADataFolderThatIsAFile) {
    std::filesystem::remove_all(folder());
    std::ofstream(folder()) << "not a folder";
    auto program = start(true, {}, noLeakReportAtExit());
    EXPECT_EQ(program->waitForExit(20s), 2);
    EXPECT_EQ(program->errorLines(),
              (std::vector<std::string>{"Cannot create the data folder " + folder() +
                                            ": it exists and is not a folder. Settings will not "
                                            "be saved.",
                                        "You must enter a valid callsign or station id",
                                        settingsHint(folder())}));
}

TEST_F(ProgramTest, HeadlessStartsPastFifosInPlaceOfItsFiles) {
    // Read, config.ini would hold a station that starts; as it is, start-up reads nothing and
    // goes on with the first-start settings, whose empty callsign ends the run.
    ASSERT_EQ(::mkfifo((folder() + "/config.ini").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo((folder() + "/Trace.txt").c_str(), 0644), 0);
    auto program = start(true, {}, noLeakReportAtExit());
    EXPECT_EQ(program->waitForExit(20s), 2) << "start-up waited on a FIFO";
    EXPECT_EQ(program->errorLines(),
              (std::vector<std::string>{"You must enter a valid callsign or station id",
                                        settingsHint(folder())}));
}

TEST_F(ProgramTest, WindowMonitorsAndFreesThePortOnStop) {
    if (!kWindowBuilt) {
        GTEST_SKIP() << "built without the window";
    }
    const int port = testing::freeUdpPort();
    // The window starts monitoring itself when told to; its trace shows what it handled.
    writeConfig({.port = port, .monitorOnStart = true, .trace = true});
    auto program = start(false);
    ASSERT_TRUE(waitUntilListening(port, *program));

    UdpEndpoint sender;
    const std::string report = positionReport(244660000, 52.3702, 4.8952);  // ~1500 km
    sender.sendTo(port, report);
    const std::string sentenceLine = " " + report.substr(0, report.size() - 2) + "\r\n";
    EXPECT_TRUE(waitForTrace(sentenceLine)) << readTrace();
    EXPECT_TRUE(waitForTrace("  >>> New MMSI ")) << readTrace();

    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_FALSE(portTaken(port));
}

// libfaketime's preload library for threaded programs, where it is installed: with it a test
// moves a program's wall clock on instead of waiting for it.
std::optional<std::string> fakeTimeLibrary() {
    std::error_code error;
    for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", error)) {
        const auto library = dir.path() / "faketime/libfaketimeMT.so.1";
        if (std::filesystem::exists(library, error)) {
            return library.string();
        }
    }
    return std::nullopt;
}

// A ship seen twice, in two clock minutes: the second reception is a spot.
TEST_F(ProgramTest, SpotArrivesAsOneDatagram) {
    // A loopback address of this test's own, so other programs sending spots to 127.0.0.1
    // cannot reach its listener.
    const uint32_t address = 0x7F530000u | (static_cast<uint32_t>(::getpid()) & 0xFFFFu);
    UdpEndpoint spots(address, kSpotPort);
    if (!spots.ok()) {
        GTEST_SKIP() << "port " << kSpotPort << " is taken on this machine";
    }
    char host[INET_ADDRSTRLEN];
    const in_addr in{htonl(address)};
    ::inet_ntop(AF_INET, &in, host, sizeof host);
    const int headlessPort = testing::freeUdpPort();
    writeConfig({.port = headlessPort, .spotHost = host});
    // The program's wall clock runs this file's offset ahead of the machine's; its timers keep
    // the machine's own.
    const auto fakeTime = fakeTimeLibrary();
    const std::string offsetFile = home_ + "/clock-offset";
    const auto setOffset = [&](const char* offset) {
        std::ofstream(offsetFile + ".new") << offset << "\n";
        std::filesystem::rename(offsetFile + ".new", offsetFile);
    };
    std::vector<std::string> env;
    if (fakeTime) {
        setOffset("+0");
        const char* asan = std::getenv("ASAN_OPTIONS");
        env = {"LD_PRELOAD=" + *fakeTime, "FAKETIME_TIMESTAMP_FILE=" + offsetFile,
               "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1",
               std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                   ":verify_asan_link_order=0"};
    }
    auto headless = start(true, {}, env);
    ASSERT_TRUE(waitUntilListening(headlessPort, *headless));

    UdpEndpoint sender;
    // Two readings of a ship's position: both far away, a few km apart.
    sender.sendTo(headlessPort, positionReport(227006760, 43.2965, 5.3698));
    ASSERT_TRUE(headless->waitForLine(startsWith("DX\t"), 10s));

    // The next reception counts once the clock has passed a minute boundary.
    if (fakeTime) {
        setOffset("+60");
    } else {
        const std::time_t first = std::time(nullptr);
        while (std::time(nullptr) / 60 == first / 60) {
            std::this_thread::sleep_for(200ms);
        }
        std::this_thread::sleep_for(200ms);
    }
    sender.sendTo(headlessPort, positionReport(227006760, 43.2501, 5.3012));

    auto datagram = spots.receive(10s);
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->rfind("AIS|STN01|JM19HN|162025|227006760|JN23", 0), 0u) << *datagram;
    EXPECT_EQ(datagram->substr(datagram->size() - 5), "|1.0|") << *datagram;
    EXPECT_FALSE(spots.receive(300ms)) << "one spot, one datagram";

    auto spotLine = headless->waitForLine(startsWith("SPOT\t"), 10s);
    ASSERT_TRUE(spotLine);
    EXPECT_EQ(spotLine->substr(5), *datagram);
    EXPECT_EQ(headless->stop(SIGTERM), 0);
}

// Spots to hosts that cannot be reached: the count goes on as the window's always did, each
// spot says it was not sent, and standard error says so once for the outage.
TEST_F(ProgramTest, FailedSpotsAreSaidOncePerOutage) {
    const auto fakeTime = fakeTimeLibrary();
    if (!fakeTime) {
        GTEST_SKIP() << "libfaketime is missing";
    }
    // The broadcast address refuses a socket without SO_BROADCAST; a name with an empty label
    // is no name a resolver could answer, so none is asked (tests stay on this machine).
    for (const std::string host : {"255.255.255.255", "nowhere..invalid"}) {
        SCOPED_TRACE(host);
        const int port = testing::freeUdpPort();
        writeConfig({.port = port, .spotHost = host});
        const std::string offsetFile = home_ + "/clock-offset";
        std::ofstream(offsetFile) << "+0\n";
        const char* asan = std::getenv("ASAN_OPTIONS");
        auto headless = start(true, {},
                              {"LD_PRELOAD=" + *fakeTime, "FAKETIME_TIMESTAMP_FILE=" + offsetFile,
                               "FAKETIME_NO_CACHE=1", "FAKETIME_DONT_FAKE_MONOTONIC=1",
                               std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                   ":verify_asan_link_order=0"},
                              true);
        ASSERT_TRUE(waitUntilListening(port, *headless));
        UdpEndpoint sender;
        const int32_t ships[] = {227006760, 227006761, 227006762};
        for (const int32_t mmsi : ships) {
            sender.sendTo(port, positionReport(mmsi, 43.2965, 5.3698));
        }
        for (std::size_t i = 0; i < std::size(ships); ++i) {
            ASSERT_TRUE(headless->waitForLine(
                [](const std::string& l) { return l.find("\"event\":\"dx\"") != l.npos; }, 10s));
        }
        {
            std::ofstream(offsetFile + ".new") << "+60\n";
            std::filesystem::rename(offsetFile + ".new", offsetFile);
        }
        for (const int32_t mmsi : ships) {
            sender.sendTo(port, positionReport(mmsi, 43.2501, 5.3012));
        }
        std::vector<std::string> spots, dx;
        while (dx.size() < std::size(ships)) {
            const auto line = headless->waitForLine(
                [](const std::string& l) {
                    return l.find("\"event\":\"spot\"") != l.npos ||
                           l.find("\"spot\":true") != l.npos;
                },
                10s);
            ASSERT_TRUE(line);
            (line->find("\"event\":\"spot\"") != line->npos ? spots : dx).push_back(*line);
        }
        ASSERT_EQ(spots.size(), std::size(ships));
        for (const std::string& spot : spots) {
            EXPECT_NE(spot.find("\"sent\":false,\"error\":\""), spot.npos) << spot;
            EXPECT_EQ(spot.find("\"error\":\"\""), spot.npos) << spot;
        }
        for (const std::string& line : dx) {
            EXPECT_NE(line.find("\"spot\":true,\"spot_sent\":false,"), line.npos) << line;
        }
        EXPECT_EQ(headless->stop(SIGTERM), 0);
        // The kept count counts them all, as it always has.
        bool counted = false;
        for (const std::string& line : headless->outputLines()) {
            counted = counted || line.find("\"text\":\"3 spots sent since ") != line.npos;
        }
        EXPECT_TRUE(counted);
        const std::vector<std::string> said = headless->errorLines();
        ASSERT_EQ(said.size(), 1u) << (said.empty() ? std::string() : said.back());
        EXPECT_TRUE(said[0].starts_with("brenlow: a spot could not be sent to " + host + ":7350: "))
            << said[0];
        EXPECT_EQ(headless->allErrorLines().back(),
                  "brenlow stopped: 6 datagrams, 6 DX, 0 spots sent, 3 spots failed");
    }
}

// ---- what reaches standard output, and what happens when nobody takes it ------------

// A datagram's line ends and terminal controls come out as \xHH inside its one RAW line.
TEST_F(ProgramTest, DatagramCannotForgeEventLines) {
    int port = 0;
    auto program = startMonitoring({}, port);
    ASSERT_TRUE(program);

    UdpEndpoint sender;
    sender.sendTo(port, "x\nSPOT\tAIS|EVIL|JM19HN|161975|1|AA00AA|0|1.0|X\r\n");
    sender.sendTo(port, "bell\x07 esc\x1B[2J del\x7F\r\n");
    sender.sendTo(port, "end\r\n");
    ASSERT_TRUE(program->waitForLine(startsWith("RAW\tend"), 10s));
    EXPECT_EQ(program->outputLines(),
              (std::vector<std::string>{
                  "RAW\tx\\x0ASPOT\tAIS|EVIL|JM19HN|161975|1|AA00AA|0|1.0|X",
                  "RAW\tbell\\x07 esc\\x1B[2J del\\x7F",
                  "RAW\tend",
              }));
    EXPECT_EQ(program->stop(SIGTERM), 0);
}

TEST_F(ProgramTest, EachStopSignalEndsTheProgramWithItsLastLineWhole) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        int port = 0;
        auto program = startMonitoring({}, port);
        ASSERT_TRUE(program);
        UdpEndpoint sender;
        sender.sendTo(port, "last\r\n");
        ASSERT_TRUE(program->waitForLine(startsWith("RAW\tlast"), 10s));
        EXPECT_EQ(program->stop(signal), 0);
        EXPECT_EQ(program->unfinishedOutput(), "");
        EXPECT_EQ(program->errorLines(), std::vector<std::string>{});
    }
}

// A reader that stops reading: the program goes on receiving, keeps what fits in its buffer,
// and answers a stop at once.
class StalledReaderTest : public ProgramTest {
  protected:
    static constexpr int kFloodDatagrams = 200;
    static constexpr std::size_t kFloodBytes = 30000;  // 6 MB in all, more than is kept

    static std::string floodDatagram(int i) {
        return "flood " + std::to_string(1000 + i) + " " + std::string(kFloodBytes, 'x');
    }

    // Starts the program with its standard output unread and floods it; returns once the
    // program has handled the whole flood.
    std::unique_ptr<ChildProgram> startFlooded(int& port) {
        auto program = startMonitoring({.trace = true}, port);
        if (!program) {
            return nullptr;
        }
        program->pauseOutput(true);
        UdpEndpoint sender;
        for (int i = 0; i < kFloodDatagrams; ++i) {
            sender.sendTo(port, floodDatagram(i) + "\r\n");
            // Paced to what the socket's buffer holds, which an unprivileged program cannot
            // raise much.
            std::this_thread::sleep_for(1ms);
        }
        // The flood's last word, again until the program shows it handled it.
        for (int i = 0; i < 50; ++i) {
            sender.sendTo(port, "flood-end\r\n");
            if (waitForTrace("(flood-end", 4)) {
                return program;
            }
        }
        return nullptr;
    }
};

TEST_F(StalledReaderTest, StopIsAnsweredWhateverTheOutputDoes) {
    int port = 0;
    auto program = startFlooded(port);
    ASSERT_TRUE(program) << "datagrams were held up behind the unread output";
    // Far below the 8 s seen when every write waited for the reader.
    EXPECT_EQ(program->stop(SIGTERM, 5s), 0);
}

TEST_F(StalledReaderTest, EventsThatDidNotFitAreCountedOnceTheReaderIsBack) {
    int port = 0;
    auto program = startFlooded(port);
    ASSERT_TRUE(program) << "datagrams were held up behind the unread output";

    // The count comes once the reader has caught up, without waiting for another event.
    program->pauseOutput(false);
    ASSERT_TRUE(program->waitForLine(startsWith("DROPPED\t"), 10s));
    UdpEndpoint sender;
    sender.sendTo(port, "after\r\n");
    ASSERT_TRUE(program->waitForLine(startsWith("RAW\tafter"), 10s));
    EXPECT_EQ(program->stop(SIGTERM), 0);

    // Only whole lines, every event printed or counted, the count before the next event.
    int printed = 0;
    long dropped = 0;
    std::size_t droppedAt = 0;
    const auto& lines = program->outputLines();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with("RAW\tflood ")) {
            EXPECT_EQ(line, "RAW\t" + floodDatagram(std::stoi(line.substr(10, 4)) - 1000));
            ++printed;
        } else if (line.starts_with("DROPPED\t")) {
            EXPECT_TRUE(line.ends_with(" events not printed")) << line;
            dropped += std::stol(line.substr(8));
            droppedAt = i;
        } else {
            EXPECT_TRUE(line == "RAW\tflood-end" || line == "RAW\tafter") << line.substr(0, 40);
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_GT(printed, 0);
    EXPECT_LE(printed + dropped, kFloodDatagrams + 50);
    EXPECT_EQ(lines.back(), "RAW\tafter");
    EXPECT_LT(droppedAt, lines.size() - 1);
}

// `brenlow --headless | head -1`: the reader goes, the station stays.
TEST_F(ProgramTest, ReaderThatGoesAwayLeavesTheStationRunning) {
    int port = 0;
    auto program = startMonitoring({.trace = true}, port);
    ASSERT_TRUE(program);
    UdpEndpoint sender;
    sender.sendTo(port, "first\r\n");
    ASSERT_TRUE(program->waitForLine(startsWith("RAW\tfirst"), 10s));
    program->closeOutput();

    sender.sendTo(port, "second\r\n");
    EXPECT_TRUE(program->waitForErrorLine(startsWith("brenlow: "), 10s));
    sender.sendTo(port, "third\r\n");
    EXPECT_TRUE(waitForTrace("(third")) << "monitoring stopped";
    EXPECT_TRUE(portTaken(port));
    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_EQ(program->errorLines(),
              std::vector<std::string>{"brenlow: cannot write standard output (Broken pipe); "
                                       "events are no longer printed, monitoring goes on"});
}

TEST_F(ProgramTest, OutputThatCannotBeWrittenIsReportedOnce) {
    struct Case {
        const char* what;
        std::string stdoutTo;
        const char* reason;
    } cases[] = {
        {"a full disk", "/dev/full", "No space left on device"},
        {"closed", "", "Bad file descriptor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int port = 0;
        auto program = startMonitoring({.trace = true}, port, c.stdoutTo);
        ASSERT_TRUE(program);
        UdpEndpoint sender;
        sender.sendTo(port, "one\r\n");
        sender.sendTo(port, "two\r\n");
        EXPECT_TRUE(waitForTrace("(two")) << "monitoring stopped";
        EXPECT_TRUE(program->waitForErrorLine(startsWith("brenlow: "), 10s));
        sender.sendTo(port, "three\r\n");
        EXPECT_TRUE(waitForTrace("(three")) << "monitoring stopped";
        EXPECT_EQ(program->stop(SIGTERM), 0);
        EXPECT_EQ(program->errorLines(),
                  std::vector<std::string>{std::string("brenlow: cannot write standard output (") +
                                           c.reason +
                                           "); events are no longer printed, monitoring goes on"});
    }
}

// A spot host whose lookup never ends (a hosts file that is a FIFO nobody writes) must not
// hold up a stop. The hosts file is replaced in a mount namespace of the program's own.
TEST_F(ProgramTest, PendingNameLookupDoesNotHoldUpTheStop) {
    const std::string unshare = "/usr/bin/unshare";
    const std::string fifo = home_ + "/hosts";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string script = "mount --bind \"$1\" /etc/hosts && exec \"$0\" --headless";
    {
        ChildProgram probe(
            unshare, {"-rm", "/bin/sh", "-c", "mount --bind \"$0\" /etc/hosts && echo ok", fifo},
            {});
        if (!probe.waitForLine([](const std::string& l) { return l == "ok"; }, 10s)) {
            GTEST_SKIP() << "no user and mount namespaces here";
        }
        probe.waitForExit(10s);
    }
    const int port = testing::freeUdpPort();
    writeConfig({.port = port, .spotHost = "spots.brenlow.example"});
    ChildProgram program(unshare, {"-rm", "/bin/sh", "-c", script, kProgram, fifo}, environment());
    ASSERT_TRUE(waitUntilListening(port, program));
    // The lookup starts once start-up is over, at the event loop's first turn: a datagram
    // handled shows the loop has turned, and the lookup waits on the hosts file for ever.
    UdpEndpoint sender;
    sender.sendTo(port, "hello\r\n");
    ASSERT_TRUE(program.waitForLine(
        [](const std::string& line) { return line.starts_with("RAW\t"); }, 10s));
    std::this_thread::sleep_for(100ms);
    // Far below the resolver's timeouts: the lookup is not waited for.
    EXPECT_EQ(program.stop(SIGTERM, 5s), 0);
}

// A server build has no window to open, display or not.
TEST_F(ProgramTest, WindowWithoutADisplayPointsToHeadless) {
    std::vector<std::vector<std::string>> cases = {
        {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},
        {"DISPLAY=:987", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="},  // no server there
        {"QT_QPA_PLATFORM=nosuchplatform"},
    };
    if (!kWindowBuilt) {
        cases.push_back({"QT_QPA_PLATFORM=offscreen"});
    }
    const std::string expected =
        kWindowBuilt ? "brenlow: no display found; brenlow --headless runs without one"
                     : "brenlow: this build has no window; brenlow --headless runs without one";
    for (const auto& display : cases) {
        SCOPED_TRACE(display[0]);
        std::vector<std::string> env = environment();
        env.insert(env.end(), display.begin(), display.end());
        ChildProgram program(kProgram, {}, env);
        EXPECT_EQ(program.waitForExit(20s), 2);
        ASSERT_FALSE(program.errorLines().empty());
        EXPECT_EQ(program.errorLines().back(), expected);
    }
}

// ---- feeds: a TCP source and forwarding ------------------------------------------------

// A decoder's TCP server on loopback: one listening socket, one client.
class TcpLineServer {
  public:
    TcpLineServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
            ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
    }
    ~TcpLineServer() {
        for (int fd : {client_, listen_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int port() const { return port_; }
    bool accept(std::chrono::milliseconds timeout) {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) {
            return false;
        }
        client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    bool send(const std::string& bytes) {
        return ::send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

  private:
    int listen_ = -1;
    int client_ = -1;
    int port_ = 0;
};

TEST_F(ProgramTest, HeadlessReadsATcpSourceAndForwardsEveryDatagram) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    TcpLineServer decoder;
    UdpEndpoint plotter;
    UdpEndpoint aggregator;
    ASSERT_NE(decoder.port(), 0);
    const std::string destinations = "127.0.0.1:" + std::to_string(plotter.port()) +
                                     ",127.0.0.1:" + std::to_string(aggregator.port());
    ChildProgram program(kProgram,
                         {"--headless", "--tcp", "127.0.0.1:" + std::to_string(decoder.port()),
                          "--forward", destinations},
                         environment());
    ASSERT_TRUE(waitUntilListening(port, program));
    ASSERT_TRUE(decoder.accept(20s));

    // A stream line goes down the road as the datagram of that line and CR LF.
    const std::string report = positionReport(227006760, 43.2965, 5.3698);
    const std::string sentence = report.substr(0, report.size() - 2);
    ASSERT_TRUE(decoder.send(sentence + "\n" + "hel"));
    ASSERT_TRUE(decoder.send("lo\r\n"));
    UdpEndpoint sender;
    ASSERT_TRUE(program.waitForLine(startsWith("RAW\thello"), 20s));
    sender.sendTo(port, "by udp\r\n");
    ASSERT_TRUE(program.waitForLine(startsWith("RAW\tby udp"), 20s));
    const auto& lines = program.outputLines();
    EXPECT_EQ(lines[0], "RAW\t" + sentence);
    EXPECT_EQ(lines[1].rfind("DX\t", 0), 0u) << lines[1];

    for (const UdpEndpoint* destination : {&plotter, &aggregator}) {
        for (const std::string& expected :
             {report, std::string("hello\r\n"), std::string("by udp\r\n")}) {
            const auto got = destination->receive(10s);
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, expected);
        }
    }
    EXPECT_EQ(program.stop(SIGTERM), 0);
    EXPECT_TRUE(program.errorLines().empty()) << program.errorLines()[0];
}

// Static data names ships whether its two parts come in one datagram or as two stream lines;
// the DX events of their position reports then carry the names.
TEST_F(ProgramTest, HeadlessNamesShipsFromStaticDataOnEveryFeed) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    TcpLineServer decoder;
    ASSERT_NE(decoder.port(), 0);
    ChildProgram program(
        kProgram, {"--headless", "--json", "--tcp", "127.0.0.1:" + std::to_string(decoder.port())},
        environment());
    ASSERT_TRUE(waitUntilListening(port, program));
    ASSERT_TRUE(decoder.accept(20s));

    const auto byTcp = test_support::staticDataSentences(227006760, "OVER TCP", '1');
    const auto byUdp = test_support::staticDataSentences(224111222, "IN ONE DATAGRAM", '2');
    ASSERT_TRUE(decoder.send(byTcp[0] + "\r\n" + byTcp[1] + "\r\n"));
    UdpEndpoint sender;
    sender.sendTo(port, byUdp[0] + "\r\n" + byUdp[1] + "\r\n");
    const auto raw = [](const std::string& line) {
        return line.rfind("{\"event\":\"raw\"", 0) == 0;
    };
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(program.waitForLine(raw, 20s)) << i;
    }
    sender.sendTo(port, positionReport(227006760, 43.2965, 5.3698));
    sender.sendTo(port, positionReport(224111222, 36.8123, -2.0456));
    for (const char* expected : {R"("mmsi":227006760,)", R"("mmsi":224111222,)"}) {
        const auto dx = program.waitForLine(
            [](const std::string& line) { return line.rfind("{\"event\":\"dx\"", 0) == 0; }, 20s);
        ASSERT_TRUE(dx);
        EXPECT_NE(dx->find(expected), std::string::npos) << *dx;
        const std::string name =
            std::string(expected) == R"("mmsi":227006760,)" ? "OVER TCP" : "IN ONE DATAGRAM";
        EXPECT_NE(dx->find("\"name\":\"" + name + "\""), std::string::npos) << *dx;
    }
    EXPECT_EQ(program.stop(SIGTERM), 0);
    EXPECT_TRUE(program.errorLines().empty()) << program.errorLines()[0];
}

TEST_F(ProgramTest, HeadlessFeedOptionErrorsAreUsageErrors) {
    writeConfig({.port = testing::freeUdpPort()});
    std::string nine = "127.0.0.1:1";
    for (int i = 2; i <= 9; ++i) {
        nine += ",127.0.0.1:" + std::to_string(i);
    }
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--tcp", "decoder"}, "brenlow: --tcp: "},
        {{"--tcp"}, "brenlow: --tcp needs a value"},
        {{"--serial", "/dev/ttyUSB0:12"}, "brenlow: --serial: "},
        {{"--forward", nine}, "brenlow: --forward: 9 destinations given; at most 8"},
        {{"--forward", "127.0.0.1:0"}, "brenlow: --forward: "},
    };
    for (const auto& [options, message] : cases) {
        std::vector<std::string> args = {"--headless"};
        args.insert(args.end(), options.begin(), options.end());
        ChildProgram program(kProgram, args, environment());
        EXPECT_EQ(program.waitForExit(20s), 2) << options[0];
        ASSERT_FALSE(program.errorLines().empty()) << options[0];
        EXPECT_EQ(program.errorLines()[0].rfind(message, 0), 0u) << program.errorLines()[0];
    }
}

TEST_F(ProgramTest, BadFeedKeyIsReportedOnceAndLeftOff) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port, .trace = true});
    {
        std::ofstream ini(folder() + "/config.ini", std::ios::binary | std::ios::app);
        ini << "TcpSource=decoder\r\nForward=127.0.0.1:" << port << "\r\n";
    }
    auto program = start(true);
    ASSERT_TRUE(waitUntilListening(port, *program));
    ASSERT_TRUE(program->waitForErrorLine(startsWith("brenlow: Forward: 127.0.0.1:"), 20s));
    UdpEndpoint sender;
    sender.sendTo(port, "still monitoring\r\n");
    ASSERT_TRUE(program->waitForLine(startsWith("RAW\tstill monitoring"), 20s));
    EXPECT_EQ(program->stop(SIGTERM), 0);
    const auto& errors = program->errorLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("brenlow: TcpSource: \"decoder\" is not HOST:PORT", 0), 0u)
        << errors[0];
    EXPECT_NE(errors[0].find("it stays off"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("own listening port"), std::string::npos) << errors[1];
    EXPECT_NE(readTrace().find("Forward: 127.0.0.1:"), std::string::npos);
}

}  // namespace
}  // namespace brenlow

namespace brenlow {
namespace {

// ---- alerts ------------------------------------------------------------------------------

TEST_F(ProgramTest, AlertRunsTheCommandWithTheFacts) {
    const std::string script = folder() + "/alert.sh";
    const std::string out = folder() + "/alert.args";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << out
          << ".part && mv " << out << ".part " << out << "\n";
    }
    ::chmod(script.c_str(), 0755);
    const int port = testing::freeUdpPort();
    writeConfig({.port = port, .trace = true});
    {
        std::ofstream ini(folder() + "/config.ini", std::ios::binary | std::ios::app);
        ini << "AlertKm=10\r\nAlertCommand=" << script << "\r\n";
    }
    auto program = start(true);
    ASSERT_TRUE(waitUntilListening(port, *program));
    UdpEndpoint sender;
    // The ship's name comes from its static data, heard before.
    const auto name = test_support::staticDataSentences(244123456, "NORTHERN LIGHT");
    sender.sendTo(port, name[0] + "\r\n" + name[1] + "\r\n");
    ASSERT_TRUE(program->waitForLine(startsWith("RAW\t"), 10s));
    // Some 50 km from the station: within the DX distance, so confirmed, the day's best.
    sender.sendTo(port, positionReport(244123456, 39.9123, 3.0456));
    ASSERT_TRUE(program->waitForLine(startsWith("RAW\t"), 10s));
    bool written = false;
    for (int i = 0; i < 400 && !written; ++i) {
        written = std::filesystem::exists(out);
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(written) << ::testing::PrintToString(program->outputLines())
                         << ::testing::PrintToString(program->errorLines()) << readTrace();
    std::ifstream in(out);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);) {
        args.push_back(line);
    }
    ASSERT_EQ(args.size(), 6u);
    EXPECT_EQ(args[0], "244123456");
    EXPECT_EQ(args[1], "NORTHERN LIGHT");
    EXPECT_EQ(args[2].rfind("JM", 0), 0u) << args[2];
    EXPECT_TRUE(std::regex_match(args[3], std::regex(R"(\d\d)"))) << args[3];
    EXPECT_TRUE(std::regex_match(args[4], std::regex(R"(\d{1,3})"))) << args[4];
    EXPECT_TRUE(std::regex_match(args[5], std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << args[5];
    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_TRUE(program->errorLines().empty());
}

TEST_F(ProgramTest, BadAlertKmIsReportedOnce) {
    const int port = testing::freeUdpPort();
    writeConfig({.port = port});
    {
        std::ofstream ini(folder() + "/config.ini", std::ios::binary | std::ios::app);
        ini << "AlertKm=far\r\n";
    }
    auto program = start(true);
    ASSERT_TRUE(waitUntilListening(port, *program));
    ASSERT_TRUE(program->waitForErrorLine(startsWith("brenlow: AlertKm=far"), 20s));
    EXPECT_EQ(program->stop(SIGTERM), 0);
    ASSERT_EQ(program->errorLines().size(), 1u);
    EXPECT_NE(program->errorLines()[0].find("alerts stay off"), std::string::npos);
}

}  // namespace
}  // namespace brenlow
