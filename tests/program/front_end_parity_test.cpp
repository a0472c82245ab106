// The same traffic through brenlow-replay --log and through brenlow --headless over loopback
// leaves the same receptions and names in the station log, and the headless program's dx
// events name each ship as its log row does, within a run and after a restart.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "cli/run_tool.h"
#include "station_log/sqlite_db.h"
#include "station_log/station_log.h"
#include "support/child_program.h"
#include "support/loopback.h"
#include "support/payload_writer.h"
#include "support/program_home.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::ChildProgram;
using testing::UdpEndpoint;

const std::string kProgram = BRENLOW_BINARY_DIR "/src/program/brenlow";
const std::string kReplay = BRENLOW_BINARY_DIR "/src/cli/brenlow-replay";

std::string position(int32_t mmsi, double lat, double lon) {
    return test_support::sentence(test_support::positionReport(mmsi, lat, lon));
}

std::string classBWithName(int32_t mmsi, const std::string& name, double lat, double lon) {
    auto w = test_support::message(19, mmsi, 312);
    w.put(57, 28, std::llround(lon * 600000)).put(85, 27, std::llround(lat * 600000));
    w.text(143, name);
    return test_support::sentence(w);
}

std::string partA(int32_t mmsi, const std::string& name) {
    auto w = test_support::message(24, mmsi, 168);
    w.put(38, 2, 0);
    w.text(40, name);
    return test_support::sentence(w);
}

// One way a name reaches the station: the datagrams in order (several sentences in one are
// joined by CR LF), then a DX position of the ship. Every position lies beyond 300 km of
// JM19HN.
struct NameCase {
    const char* how;
    int32_t mmsi;
    std::vector<std::string> datagrams;
};

std::vector<NameCase> nameCases() {
    const auto five = test_support::staticDataSentences(227000777, "NAMED BY FIVE", '1');
    const auto old = test_support::staticDataSentences(227000888, "OLD NAME", '2');
    const auto renamed = test_support::staticDataSentences(227000888, "NEW NAME", '3');
    const auto together = test_support::staticDataSentences(227000999, "IN ONE DATAGRAM", '4');
    return {
        {"two-part 5, then a position",
         227000777,
         {five[0], five[1], position(227000777, 43.2965, 5.3698)}},
        {"24 part A, then a position",
         247000050,
         {partA(247000050, "CLASS B ONE"), position(247000050, 43.6, 7.1)}},
        {"19 with its own name", 247000060, {classBWithName(247000060, "NINETEEN", 44.1, 8.2)}},
        {"a renamed ship",
         227000888,
         {old[0], old[1], position(227000888, 42.9, 9.4), renamed[0], renamed[1],
          position(227000888, 42.8, 9.3)}},
        {"both parts of a 5 in one datagram",
         227000999,
         {together[0] + "\r\n" + together[1], position(227000999, 36.8123, -2.0456)}},
    };
}

// What a log row says of a reception, its time and mark aside (those follow the clock).
std::string rowFacts(const LoggedReception& r) {
    return std::to_string(r.mmsi) + "|" + r.name + "|" + std::to_string(r.type) + "|" +
           std::to_string(r.repeat) + "|" + r.channel + "|" + r.locator + "|" +
           std::to_string(r.km) + "|" + std::to_string(r.bearing) + "|" + std::to_string(r.spotted);
}

std::vector<std::string> receptionFacts(const std::string& path) {
    std::vector<std::string> facts;
    for (const LoggedReception& r : StationLog::openReadOnly(path)->receptions("", "")) {
        facts.push_back(rowFacts(r));
    }
    return facts;
}

std::map<int64_t, std::string> names(const std::string& path) {
    SqliteDb db(path, true, false);
    SqliteStatement s(db, "SELECT mmsi, name FROM ships WHERE heard IS NOT NULL");
    std::map<int64_t, std::string> all;
    while (s.step()) {
        all[s.columnInt(0)] = std::string(s.columnText(1));
    }
    return all;
}

class FrontEndParityTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(kProgram) || !std::filesystem::exists(kReplay)) {
            GTEST_SKIP() << "brenlow or brenlow-replay was not built";
        }
        ASSERT_TRUE(home.make());
        home_ = home.path();
    }

    std::string livePath() const { return home_ + "/config/Brenlow/brenlow.sqlite"; }

    // Runs the headless program on a free port, sends `datagrams`, and returns its dx events.
    std::vector<std::string> runLive(const std::vector<std::string>& datagrams) {
        const int port = testing::freeUdpPort();
        std::ofstream(home_ + "/config/Brenlow/config.ini", std::ios::binary)
            << "[OPTIONS]\r\nUdpPort=" << port
            << "\r\nMonitorOnStarup=1\r\nTrace=0\r\nMyStationId=STN01\r\nMyLocator=JM19HN\r\n"
               "MyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\nSpotHost=127.0.0.1\r\n"
               "HttpListen=off\r\n";
        ChildProgram program(kProgram, {"--headless", "--json"}, home.environment());
        UdpEndpoint sender;
        const auto isRaw = [](const std::string& l) {
            return l.rfind("{\"event\":\"raw\"", 0) == 0;
        };
        // The first datagram shows monitoring has begun; each is sent once the one before it
        // has been handled, so they arrive in order.
        bool listening = false;
        for (int i = 0; i < 100 && !listening; ++i) {
            sender.sendTo(port, "hello\r\n");
            listening = program.waitForLine(isRaw, 100ms).has_value();
        }
        EXPECT_TRUE(listening);
        std::vector<std::string> dx;
        for (const std::string& d : datagrams) {
            sender.sendTo(port, d + "\r\n");
            for (;;) {
                const auto line = program.waitForLine([](const std::string&) { return true; }, 20s);
                if (!line) {
                    ADD_FAILURE() << "no answer to " << d;
                    return dx;
                }
                if (line->rfind("{\"event\":\"dx\"", 0) == 0) {
                    dx.push_back(*line);
                }
                if (isRaw(*line)) {
                    break;
                }
            }
        }
        // The dx event of the last datagram comes after its raw line.
        if (const auto last = program.waitForLine(
                [](const std::string& l) { return l.rfind("{\"event\":\"dx\"", 0) == 0; }, 1s)) {
            dx.push_back(*last);
        }
        EXPECT_EQ(program.stop(SIGTERM), 0);
        return dx;
    }

    testing::ProgramHome home;
    std::string home_;
};

TEST_F(FrontEndParityTest, ReplayAndLiveStationKeepTheSameReceptionsAndNames) {
    std::vector<std::string> all;
    for (const NameCase& c : nameCases()) {
        all.insert(all.end(), c.datagrams.begin(), c.datagrams.end());
    }
    std::string recorded;
    int second = 0;
    for (const std::string& d : all) {
        recorded += "2024-12-14T09:00:" + std::string(second < 10 ? "0" : "") +
                    std::to_string(second) + "\t" + d + "\n";
        ++second;
    }
    writeWholeFile(home_ + "/recorded.log", recorded);
    const std::string replayPath = home_ + "/replay.sqlite";
    const ToolRun replay = runTool(kReplay, {"--callsign", "STN01", "--locator", "JM19HN", "--log",
                                             replayPath, home_ + "/recorded.log"});
    ASSERT_EQ(replay.exitStatus, 0) << replay.err;

    runLive(all);
    const auto replayed = receptionFacts(replayPath);
    const auto live = receptionFacts(livePath());
    EXPECT_EQ(replayed.size(), 6u);
    EXPECT_EQ(replayed, live);
    auto replayNames = names(replayPath);
    EXPECT_EQ(replayNames, names(livePath()));
    // Each case as its own row, so a failure names the way the name came.
    for (const NameCase& c : nameCases()) {
        EXPECT_TRUE(replayNames.count(c.mmsi)) << c.how;
    }
    EXPECT_EQ(replayNames[227000888], "NEW NAME");
    for (const std::string& row : replayed) {
        EXPECT_EQ(row.find("||"), std::string::npos) << "a DX without a name: " << row;
    }
    // The replay's events stay as they were: a dx event names a ship only as its message does.
    const ToolRun events = runTool(
        kReplay, {"--callsign", "STN01", "--locator", "JM19HN", "--json", home_ + "/recorded.log"});
    ASSERT_EQ(events.exitStatus, 0) << events.err;
    EXPECT_NE(events.out.find(R"("mmsi":227000777,)"), std::string::npos);
    EXPECT_EQ(events.out.find("NAMED BY FIVE"), std::string::npos);
    EXPECT_NE(events.out.find(R"("name":"NINETEEN")"), std::string::npos);
}

TEST_F(FrontEndParityTest, PartsMoreThanTenSecondsApartNameNobodyInEitherFrontEnd) {
    const auto five = test_support::staticDataSentences(227000111, "TOO LATE", '5');
    writeWholeFile(home_ + "/late.log",
                   "2024-12-14T09:00:00\t" + five[0] + "\n2024-12-14T09:00:11\t" + five[1] +
                       "\n2024-12-14T09:00:12\t" + position(227000111, 43.2965, 5.3698) + "\n");
    const std::string path = home_ + "/late.sqlite";
    const ToolRun replay = runTool(kReplay, {"--callsign", "STN01", "--locator", "JM19HN", "--log",
                                             path, home_ + "/late.log"});
    ASSERT_EQ(replay.exitStatus, 0) << replay.err;
    const auto rows = StationLog::openReadOnly(path)->receptions("", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "");
    EXPECT_TRUE(names(path).empty());
}

// One reception's name in the dx event and in the log row: heard in this run, known only from
// the log of an earlier run, carried by the message itself, and none at all.
TEST_F(FrontEndParityTest, TheDxEventNamesTheShipAsTheLogDoes) {
    const auto five = test_support::staticDataSentences(227000777, "NAMED BY FIVE", '1');
    runLive({five[0], five[1], position(227000777, 43.2965, 5.3698)});
    // A restart: the name is known only from the log.
    const std::vector<std::string> dx =
        runLive({position(227000777, 43.2501, 5.3012), position(224111222, 36.8123, -2.0456),
                 classBWithName(247000060, "NINETEEN", 44.1, 8.2)});
    ASSERT_EQ(dx.size(), 3u);
    const auto rows = StationLog::openReadOnly(livePath())->receptions("", "");
    ASSERT_EQ(rows.size(), 4u);
    const struct {
        const char* how;
        std::size_t event;
        std::size_t row;
        const char* name;
    } cases[] = {
        {"known only from the log of an earlier run", 0, 1, "NAMED BY FIVE"},
        {"no name at all", 1, 2, ""},
        {"carried by the message", 2, 3, "NINETEEN"},
    };
    EXPECT_EQ(rows[0].name, "NAMED BY FIVE") << "heard in the same run";
    for (const auto& c : cases) {
        EXPECT_NE(dx[c.event].find("\"name\":\"" + std::string(c.name) + "\""), std::string::npos)
            << c.how << ": " << dx[c.event];
        EXPECT_EQ(rows[c.row].name, c.name) << c.how;
    }
}

}  // namespace
}  // namespace brenlow
