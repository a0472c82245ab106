// End-to-end: station settings given to the built `brenlow --headless` on its command line,
// checked, saved to config.ini and used; and the hint when monitoring cannot start.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/loopback.h"
#include "web/http_client.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;

const std::string kProgram = BRENLOW_BINARY_DIR "/src/program/brenlow";

constexpr const char* kNoCallsign = "You must enter a valid callsign or station id";
constexpr const char* kNoLocator =
    "You must enter a valid locator/grid square, 6 characters long (JM19HN, EM23LA...)";

// The keys of config.ini's OPTIONS section and their values, as text.
std::map<std::string, std::string> readIni(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::map<std::string, std::string> keys;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (const auto eq = line.find('='); eq != std::string::npos) {
            keys[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return keys;
}

// True once the program says it monitors `port` (its start summary), within `limit`. Asked
// of the program, not by binding the port: a probe that binds it could take it from the
// program starting at that moment. A message that is no summary line fails it at once.
bool monitorsWithin(ChildProgram& program, int port, std::chrono::milliseconds limit) {
    const std::string monitoring = "  UDP port " + std::to_string(port) + " on every address";
    const auto line = program.waitForErrorLine(
        [&](const std::string& l) { return l == monitoring || !ChildProgram::isRunSummary(l); },
        limit);
    if (line && *line != monitoring) {
        ADD_FAILURE() << "stderr: " << *line;
    }
    return line == monitoring;
}

class SettingsOptionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram)) {
            GTEST_SKIP() << "brenlow was not built (Qt 6 missing?)";
        }
        char pattern[] = "/tmp/brenlow-options-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        home_ = pattern;
        std::filesystem::create_directories(home_ + "/config");
    }
    void TearDown() override {
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }

    std::string iniPath() const { return home_ + "/config/Brenlow/config.ini"; }

    std::unique_ptr<ChildProgram> run(std::vector<std::string> args) const {
        // Tests run side by side, and a station may run on this machine: a headless start
        // serves no page, so none takes the page's default port.
        if (const auto headless = std::find(args.begin(), args.end(), "--headless");
            headless != args.end() &&
            std::none_of(args.begin(), args.end(), [](const std::string& a) {
                return a.starts_with("--http") || a == "--no-http";
            })) {
            args.insert(headless + 1, "--no-http");
        }
        // No display, so nothing here can open a window by mistake; no leak report for a
        // name lookup still running at an early exit.
        const char* asan = std::getenv("ASAN_OPTIONS");
        return std::make_unique<ChildProgram>(
            kProgram, args,
            std::vector<std::string>{
                "XDG_CONFIG_HOME=" + home_ + "/config", "LC_ALL=C",
                "DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM=",
                std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":detect_leaks=0"});
    }

    // Runs the headless program with `args` until it monitors `port`, then stops it; its exit
    // status, or -1 when it did not begin monitoring.
    int monitorAndStop(const std::vector<std::string>& args, int port) const {
        auto program = run(args);
        return monitorsWithin(*program, port, 5s) ? program->stop(SIGTERM) : -1;
    }

    std::string home_;
};

// ---- a value the window would not take: usage error, exit 2, nothing saved ----------

TEST_F(SettingsOptionsTest, BadValueIsAUsageErrorNamingTheOption) {
    struct Case {
        std::vector<std::string> args;
        std::string firstLine;
    };
    const std::vector<Case> cases = {
        // callsign: 3 to 8 characters, as the box and "Start monitoring" take it
        {{"--callsign", "AB"}, std::string("brenlow: --callsign: ") + kNoCallsign},
        {{"--callsign", ""}, std::string("brenlow: --callsign: ") + kNoCallsign},
        {{"--callsign", "ABCDEFGHI"},
         "brenlow: --callsign: the callsign box takes at most 8 characters"},
        // locator: six characters of the locator alphabet once upper-cased
        {{"--locator", "JM19H"}, std::string("brenlow: --locator: ") + kNoLocator},
        {{"--locator", "JM19HNX"}, std::string("brenlow: --locator: ") + kNoLocator},
        {{"--locator", "ZZ99ZZ"}, std::string("brenlow: --locator: ") + kNoLocator},
        // port: the window's number rule
        {{"--port", "65536"},
         "brenlow: --port: UDP port 65536 is not valid. Enter a port number from 0 to 65535"},
        {{"--port=-1"},
         "brenlow: --port: UDP port -1 is not valid. Enter a port number from 0 to 65535"},
        // lists: only their entries
        {{"--min-distance", "350"},
         "brenlow: --min-distance: the minimum DX distance must be one of 300, 400, 500, 600, "
         "700, 800, 900, 1000, 1200, 1500, 2000 (km)"},
        {{"--min-distance", "0300"},
         "brenlow: --min-distance: the minimum DX distance must be one of 300, 400, 500, 600, "
         "700, 800, 900, 1000, 1200, 1500, 2000 (km)"},
        {{"--qrg", "3"},
         "brenlow: --qrg: the QRG must be 0 (161.975 MHz), 1 (162.025 MHz) or 2 (Auto detect)"},
        {{"--qrg", "01"},
         "brenlow: --qrg: the QRG must be 0 (161.975 MHz), 1 (162.025 MHz) or 2 (Auto detect)"},
        {{"--spot-host", "spots example"},
         "brenlow: --spot-host: not a host name or address: spots example"},
        {{"--spot-host", "-x"}, "brenlow: --spot-host: not a host name or address: -x"},
        // ... and never a port of its own: spots always go to port 7350
        {{"--spot-host", "127.0.0.1:7351"},
         "brenlow: --spot-host: spots always go to port 7350; give the host alone, without a "
         "port: 127.0.0.1:7351"},
        {{"--spot-host", "[::1]:7350"},
         "brenlow: --spot-host: spots always go to port 7350; give the host alone, without a "
         "port: [::1]:7350"},
        // port: digits only, where the window's box would read "abc" as 0, any free port
        {{"--port", "abc"},
         "brenlow: --port: UDP port abc is not valid. Enter a port number from 0 to 65535"},
        {{"--port", "4158x"},
         "brenlow: --port: UDP port 4158x is not valid. Enter a port number from 0 to 65535"},
        // event tags
        {{"--events", "DX,FOO"},
         "brenlow: --events: not an event tag: \"FOO\" (tags: RAW, DX, SPOT, SPOTS, BEST, "
         "COUNT, OPENING)"},
        {{"--no-spots=1"}, "brenlow: --no-spots takes no value"},
        // the shape of the command line
        {{"--callsign"}, "brenlow: --callsign needs a value (CALL)"},
        {{"--trace=1"}, "brenlow: --trace takes no value"},
        {{"--config-dir", ""}, "brenlow: --config-dir: needs a folder"},
        {{"--colour"}, "brenlow: unknown option --colour"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--callsign", "STN01", "--locator",
                                         "JM19HN"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.args.front());
        auto program = run(args);
        EXPECT_EQ(program->waitForExit(20s), 2);
        ASSERT_FALSE(program->errorLines().empty());
        EXPECT_EQ(program->errorLines().front(), c.firstLine);
        EXPECT_FALSE(std::filesystem::exists(iniPath())) << "a refused command line saved";
    }
}

TEST_F(SettingsOptionsTest, SettingsGoWithHeadless) {
    auto program = run({"--callsign", "STN01"});
    EXPECT_EQ(program->waitForExit(20s), 2);
    ASSERT_FALSE(program->errorLines().empty());
    EXPECT_EQ(program->errorLines().front(), "brenlow: --callsign goes with --headless");
}

// ---- good values: saved as the window saves them, and used --------------------------

TEST_F(SettingsOptionsTest, GoodValuesAreSavedAsTheWindowSavesThem) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::string> saved;
    };
    const std::vector<Case> cases = {
        // boxes: upper-cased as they lose the focus
        {{"--callsign", "ab1cd", "--locator", "jm19hn"},
         {{"MyStationId", "AB1CD"}, {"MyLocator", "JM19HN"}}},
        {{"--callsign=abcdefgh", "--locator=IO91wm"},
         {{"MyStationId", "ABCDEFGH"}, {"MyLocator", "IO91WM"}}},
        // lists: the distance's item data, the QRG's index
        {{"--min-distance", "2000", "--qrg", "0"}, {{"MinDistance", "2000"}, {"MyQRG", "0"}}},
        {{"--min-distance", "300", "--qrg", "2"}, {{"MinDistance", "300"}, {"MyQRG", "2"}}},
        // check boxes
        {{"--repeaters", "--trace"}, {{"AllowRepeaters", "1"}, {"Trace", "1"}}},
        {{"--repeaters", "--no-repeaters", "--no-trace"},
         {{"AllowRepeaters", "0"}, {"Trace", "0"}}},
        // the spot host, which the window has no box for
        {{"--spot-host", "127.0.0.1"}, {{"SpotHost", "127.0.0.1"}}},
        // (the service's own host then: sent nothing, so looked up nowhere)
        {{"--spot-host", "", "--no-spots"}, {{"SpotHost", ""}}},
        // an IPv6 address, bare or in brackets, is saved bare
        {{"--spot-host", "::1"}, {{"SpotHost", "::1"}}},
        {{"--spot-host", "[::1]"}, {{"SpotHost", "::1"}}},
        // a run flag is never saved
        {{"--no-spots", "--events", "DX"}, {{"SpotHost", "127.0.0.1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        std::filesystem::remove_all(home_ + "/config/Brenlow");
        const int port = testing::freeUdpPort();
        std::vector<std::string> args = {"--headless",         "--callsign",  "STN01",
                                         "--locator",          "JM19HN",      "--port",
                                         std::to_string(port), "--spot-host", "127.0.0.1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ASSERT_EQ(monitorAndStop(args, port), 0);
        auto ini = readIni(iniPath());
        for (const char* flag : {"NoSpots", "Events", "no-spots", "events"}) {
            EXPECT_FALSE(ini.contains(flag)) << flag;
        }
        EXPECT_EQ(ini["UdpPort"], std::to_string(port));
        for (const auto& [key, value] : c.saved) {
            EXPECT_TRUE(ini.contains(key)) << key;
            EXPECT_EQ(ini[key], value) << key;
        }
        EXPECT_EQ(std::filesystem::exists(home_ + "/config/Brenlow/Trace.txt"),
                  ini["Trace"] == "1");
    }
}

TEST_F(SettingsOptionsTest, NextPlainStartNeedsNoOptions) {
    const int port = testing::freeUdpPort();
    ASSERT_EQ(monitorAndStop({"--headless", "--callsign", "stn01", "--locator", "jm19hn", "--port",
                              std::to_string(port), "--spot-host", "127.0.0.1"},
                             port),
              0);
    EXPECT_EQ(monitorAndStop({"--headless"}, port), 0);
}

TEST_F(SettingsOptionsTest, OptionsOverrideAStationThatStartsAtLaunch) {
    // Stored: a station that starts monitoring at launch on one port; given: another port.
    const int stored = testing::freeUdpPort();
    std::filesystem::create_directories(home_ + "/config/Brenlow");
    std::ofstream(iniPath(), std::ios::binary)
        << "[OPTIONS]\r\nUdpPort=" << stored
        << "\r\nMonitorOnStarup=1\r\nTrace=0\r\nMyStationId=STN01\r\nMyLocator=JM19HN\r\n"
           "MyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\nSpotHost=127.0.0.1\r\n";
    int given = testing::freeUdpPort();
    while (given == stored) {
        given = testing::freeUdpPort();
    }
    auto program = run({"--headless", "--port", std::to_string(given)});
    ASSERT_TRUE(monitorsWithin(*program, given, 5s));
    EXPECT_TRUE(testing::UdpEndpoint(AF_INET, stored).ok()) << "the stored port stays held";
    EXPECT_EQ(program->stop(SIGTERM), 0);
    EXPECT_TRUE(program->errorLines().empty());
    EXPECT_EQ(readIni(iniPath())["UdpPort"], std::to_string(given));
    EXPECT_EQ(readIni(iniPath())["MonitorOnStarup"], "1");
}

TEST_F(SettingsOptionsTest, ConfigDirIsTheDataFolder) {
    const std::string dir = home_ + "/station";
    const int port = testing::freeUdpPort();
    ASSERT_EQ(monitorAndStop(
                  {"--headless", "--config-dir", dir + "/", "--callsign", "STN01", "--locator",
                   "JM19HN", "--port", std::to_string(port), "--trace", "--spot-host", "127.0.0.1"},
                  port),
              0);
    EXPECT_EQ(readIni(dir + "/config.ini")["MyStationId"], "STN01");
    EXPECT_TRUE(std::filesystem::exists(dir + "/Trace.txt"));
    EXPECT_FALSE(std::filesystem::exists(home_ + "/config/Brenlow"));
    // ... and the next start with the same folder needs nothing else.
    EXPECT_EQ(monitorAndStop({"--headless", "--config-dir=" + dir}, port), 0);
}

TEST_F(SettingsOptionsTest, SettingsThatCannotBeSavedAreUsedAndSaidSo) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write any folder";
    }
    const std::string dir = home_ + "/read-only";
    std::filesystem::create_directories(dir);
    ::chmod(dir.c_str(), 0555);
    const int port = testing::freeUdpPort();
    auto program = run({"--headless", "--config-dir", dir, "--callsign", "STN01", "--locator",
                        "JM19HN", "--port", std::to_string(port)});
    const auto said = program->waitForErrorLine(
        [](const std::string& line) { return line.rfind("brenlow: cannot save", 0) == 0; }, 20s);
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "brenlow: cannot save the settings in " + dir +
                         "/config.ini (Permission denied); they hold for this run only");
    // ... and monitors with them all the same.
    EXPECT_TRUE(monitorsWithin(*program, port, 5s));
    EXPECT_EQ(program->stop(SIGTERM), 0);
}

// ---- what runs, said on standard error once monitoring has started -----------------

TEST_F(SettingsOptionsTest, StartSummaryNamesPortPageAndSpots) {
    struct Case {
        const char* name;
        std::vector<std::string> args;   // "{port}", "{http}", "{tcp}" stand for free ports
        std::vector<std::string> lines;  // after the first; "{port}" the one bound
    };
    const std::vector<Case> cases = {
        {"given port, page on loopback",
         {"--port", "{port}", "--http", "127.0.0.1:{http}"},
         {"  UDP port {port} on every address", "  web page http://127.0.0.1:{http}/",
          "  spots to 127.0.0.1:7350, QRG 162.025 MHz"}},
        {"any free port",
         {"--port", "0", "--no-http"},
         {"  UDP port {port} on every address", "  web page off",
          "  spots to 127.0.0.1:7350, QRG 162.025 MHz"}},
        {"page open to the network, QRG auto",
         {"--port", "{port}", "--http", "0.0.0.0:{http}", "--qrg", "2"},
         {"  UDP port {port} on every address",
          "  web page http://127.0.0.1:{http}/ (and on every address of this machine)",
          "  spots to 127.0.0.1:7350, QRG Auto detect"}},
        {"no spots",
         {"--port", "{port}", "--no-http", "--no-spots"},
         {"  UDP port {port} on every address", "  web page off",
          "  spots off (--no-spots): none leaves"}},
        {"a TCP feed",
         {"--port", "{port}", "--no-http", "--tcp", "127.0.0.1:{tcp}"},
         {"  UDP port {port} on every address", "  feeds: TCP 127.0.0.1:{tcp}", "  web page off",
          "  spots to 127.0.0.1:7350, QRG 162.025 MHz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_ + "/config/Brenlow");
        const std::map<std::string, std::string> ports = {
            {"{port}", std::to_string(testing::freeUdpPort())},
            {"{http}", std::to_string(testing::freeTcpPort())},
            {"{tcp}", std::to_string(testing::freeTcpPort())}};
        const auto fill = [&ports](std::string text) {
            for (const auto& [mark, port] : ports) {
                for (auto at = text.find(mark); at != text.npos; at = text.find(mark)) {
                    text.replace(at, mark.size(), port);
                }
            }
            return text;
        };
        std::vector<std::string> args = {"--headless", "--callsign",  "STN01",    "--locator",
                                         "JM19HN",     "--spot-host", "127.0.0.1"};
        for (const std::string& a : c.args) {
            args.push_back(fill(a));
        }
        auto program = run(args);
        ASSERT_TRUE(program->waitForErrorLine(
            [](const std::string& line) { return line.starts_with("  station log "); }, 20s));
        const std::vector<std::string> all = program->allErrorLines();
        ASSERT_GE(all.size(), c.lines.size() + 2);
        EXPECT_EQ(all[0], "brenlow 1.0 runs as STN01 JM19HN");
        // The port really bound, also when the system chose it.
        const std::string udp = all[1].substr(std::string("  UDP port ").size());
        const int bound = std::atoi(udp.c_str());
        EXPECT_GT(bound, 0);
        EXPECT_FALSE(testing::UdpEndpoint(AF_INET, bound).ok()) << "port " << bound;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            std::string expected = c.lines[i];
            if (const auto at = expected.find("{port}"); at != expected.npos) {
                expected.replace(at, 6, std::to_string(bound));
            }
            expected = fill(expected);
            if (expected.starts_with("  feeds: ")) {
                EXPECT_TRUE(all[i + 1].starts_with(expected)) << all[i + 1];
            } else {
                EXPECT_EQ(all[i + 1], expected);
            }
        }
        EXPECT_EQ(all[c.lines.size() + 1],
                  "  station log " + home_ + "/config/Brenlow/brenlow.sqlite");
        EXPECT_EQ(program->stop(SIGTERM), 0);
        // Standard output holds events only; none came.
        EXPECT_TRUE(program->outputLines().empty());
        EXPECT_EQ(program->allErrorLines().back(),
                  "brenlow stopped: 0 datagrams, 0 DX, 0 spots sent, 0 spots failed");
        // Nothing else was said, but that the TCP feed has nobody to connect to.
        for (const std::string& line : program->errorLines()) {
            EXPECT_TRUE(line.starts_with("brenlow: TCP 127.0.0.1:")) << line;
        }
    }
}

// ---- monitoring that cannot start for want of a callsign or locator ------------------

TEST_F(SettingsOptionsTest, MissingCallsignOrLocatorEndsWithTheHint) {
    const std::string hint =
        "Set it with: brenlow --headless --callsign CALL --locator LOC "
        "(settings in " +
        iniPath() + ")";
    {
        auto program = run({"--headless"});
        EXPECT_EQ(program->waitForExit(20s), 2);
        EXPECT_EQ(program->errorLines(), (std::vector<std::string>{kNoCallsign, hint}));
    }
    {
        auto program = run({"--headless", "--callsign", "STN01"});
        EXPECT_EQ(program->waitForExit(20s), 2);
        EXPECT_EQ(program->errorLines(), (std::vector<std::string>{kNoLocator, hint}));
        EXPECT_EQ(readIni(iniPath())["MyStationId"], "STN01") << "the good one was kept";
    }
    for (const std::string name : {"elsewhere", "it's here"}) {
        const std::string dir = home_ + "/" + name;
        const std::string typed = name == "elsewhere" ? dir : "'" + home_ + "/it'\\''s here'";
        auto program = run({"--headless", "--config-dir", dir});
        EXPECT_EQ(program->waitForExit(20s), 2);
        EXPECT_EQ(program->errorLines(),
                  (std::vector<std::string>{
                      kNoCallsign, "Set it with: brenlow --headless --config-dir " + typed +
                                       " --callsign CALL --locator LOC (settings in " + dir +
                                       "/config.ini)"}));
    }
}

// Started from the source tree by scripts/run, the hint names the command that works there.
TEST_F(SettingsOptionsTest, HintNamesTheCommandThatStartedIt) {
    ChildProgram program(kProgram, {"--headless", "--no-http"},
                         {"XDG_CONFIG_HOME=" + home_ + "/config", "LC_ALL=C",
                          "DISPLAY=", "WAYLAND_DISPLAY=", "BRENLOW_RUN_COMMAND=bash scripts/run"});
    EXPECT_EQ(program.waitForExit(20s), 2);
    EXPECT_EQ(
        program.errorLines(),
        (std::vector<std::string>{kNoCallsign,
                                  "Set it with: bash scripts/run --callsign CALL --locator LOC "
                                  "(settings in " +
                                      iniPath() + ")"}));
}

TEST_F(SettingsOptionsTest, HelpListsEveryOption) {
    auto program = run({"--help"});
    EXPECT_EQ(program->waitForExit(20s), 0);
    std::string help;
    for (const auto& line : program->outputLines()) {
        help += line + "\n";
    }
    for (const char* option :
         {"--headless", "--json", "--events TAG,...", "--no-spots", "--config-dir DIR",
          "--callsign CALL", "--locator LOC", "--port N", "--min-distance KM", "--qrg 0|1|2",
          "--repeaters", "--no-repeaters", "--trace", "--no-trace", "--spot-host HOST", "--version",
          "--help"}) {
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
    for (const auto& line : program->outputLines()) {
        EXPECT_LE(line.size(), 80u) << line;
    }
}

}  // namespace
}  // namespace brenlow
