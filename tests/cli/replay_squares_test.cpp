// New grid squares through brenlow-replay: a square is new once, also across runs on the same
// station log, which seeds what is known; brenlow-log then lists the squares and their tally.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/run_tool.h"
#include "station_log/temp_folder.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

const std::string kReplay = BRENLOW_BINARY_DIR "/src/cli/brenlow-replay";
const std::string kLogTool = BRENLOW_BINARY_DIR "/src/log_tool/brenlow-log";

struct Heard {
    const char* stamp;
    int32_t mmsi;
    double lat;
    double lon;
};

// Far enough from JM19HN to be DX: in JN63 and in IN80.
constexpr double kJN63[] = {43.52, 12.51};
constexpr double kIN80[] = {40.42, -3.70};

std::string input(const std::vector<Heard>& heard) {
    std::string in;
    for (const Heard& h : heard) {
        in += std::string(h.stamp) + "\t" +
              test_support::sentence(test_support::positionReport(h.mmsi, h.lat, h.lon)) + "\n";
    }
    return in;
}

// Each dx event marked as a new square: its time and MMSI.
std::vector<std::string> newSquares(const std::string& out) {
    std::vector<std::string> found;
    for (const std::string& l : linesWith(out, "\"new_square\":true")) {
        const std::size_t time = l.find("\"time\":\"") + 8;
        const std::size_t mmsi = l.find("\"mmsi\":") + 7;
        found.push_back(l.substr(time, 19) + " " + l.substr(mmsi, l.find(',', mmsi) - mmsi));
    }
    return found;
}

class ReplaySquares : public testing::Test {
  protected:
    TempFolder folder;

    std::vector<std::string> replay(const std::vector<Heard>& heard, const std::string& log) {
        std::vector<std::string> args = {"--callsign", "STN01",   "--locator",          "JM19HN",
                                         "--json",     "--start", "2026-11-01T00:00:00"};
        if (!log.empty()) {
            args.push_back("--log");
            args.push_back(log);
        }
        const ToolRun run = runTool(kReplay, args, input(heard));
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        return newSquares(run.out);
    }
};

TEST_F(ReplaySquares, NewOnceAcrossRestarts) {
    const std::string log = folder.file("station.sqlite");
    // A ship's first reception (*) is no evidence; its second, a spot, works the square.
    const std::vector<std::string> first = replay(
        {
            {"2026-11-01T00:01:00", 227000001, kJN63[0], kJN63[1]},
            {"2026-11-01T00:21:00", 227000001, kJN63[0], kJN63[1]},
            {"2026-11-01T00:41:00", 227000001, kJN63[0], kJN63[1]},
        },
        log);
    EXPECT_EQ(first, (std::vector<std::string>{"2026-11-01T00:21:00 227000001"}));

    // The next day, on the same log: JN63 is known, IN80 is new.
    const std::vector<Heard> nextDay = {
        {"2026-11-02T00:01:00", 227000002, kJN63[0], kJN63[1]},
        {"2026-11-02T00:02:00", 227000003, kIN80[0], kIN80[1]},
        {"2026-11-02T00:21:00", 227000002, kJN63[0], kJN63[1]},
        {"2026-11-02T00:22:00", 227000003, kIN80[0], kIN80[1]},
    };
    EXPECT_EQ(replay(nextDay, log), (std::vector<std::string>{"2026-11-02T00:22:00 227000003"}));
    // Without the log nothing is known.
    EXPECT_EQ(replay(nextDay, ""), (std::vector<std::string>{"2026-11-02T00:21:00 227000002",
                                                             "2026-11-02T00:22:00 227000003"}));

    const ToolRun squares = runTool(
        kLogTool, {"--db", log, "squares", "--since", "2026-11-01", "--until", "2026-11-02"});
    ASSERT_EQ(squares.exitStatus, 0) << squares.err;
    EXPECT_EQ(squares.out.substr(squares.out.find('\n') + 1),
              "IN80    2026-11-02 00:22:00        1      548  227000003\n"
              "JN63    2026-11-01 00:21:00        3      934  227000001\n"
              "\n"
              "all time: 2 fields, 2 squares, 4 DX\n"
              "\n"
              "date        fields  squares  new squares       DX\n"
              "2026-11-02       2        2            1        2\n"
              "2026-11-01       1        1            1        2\n")
        << squares.out;
}

}  // namespace
}  // namespace brenlow
