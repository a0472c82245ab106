// brenlow-replay end to end: the built tool on recorded logs, checked against golden outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "cli/replay_options.h"

#include "cli/run_tool.h"
#include "station_log/temp_folder.h"

namespace brenlow {
namespace {

// Starts the built tool through runTool with chosen arguments and input, then compares its exit
// status, standard output, standard error and the files it leaves behind. Tests on the fixture run
// with a pinned locale and time zone and a trace path of their own. The scenarios feed two tests:
// one compares text events and trace with the goldens, the other runs the tool in both output
// forms and matches JSON objects to text lines by position. The later tests take one concern each,
// such as input forms, refused options, failing writes or damaged logs.
const std::string kTool = BRENLOW_BINARY_DIR "/src/cli/brenlow-replay";
const std::string kFixtures = BRENLOW_TEST_DATA_DIR "/cli/fixtures/";
const std::string kVersion =
    std::to_string(BRENLOW_VERSION_MAJOR) + "." + std::to_string(BRENLOW_VERSION_MINOR);

// Goldens write the program version as @VERSION@, so a new version needs no new goldens.
std::string withVersion(std::string text) {
    const std::string mark = "@VERSION@";
    // The search resumes where the version was just put in, not after it. That ends only because a
    // version of digits and a dot cannot contain the mark.
    for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
        text.replace(at, mark.size(), kVersion);
    }
    return text;
}

// The two settings the tool refuses to run without, followed by whatever a test adds. Tests below
// search the output for "JM19HN", and the goldens were made with these values, so changing them
// here breaks both.
std::vector<std::string> station(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--callsign", "STN01", "--locator", "JM19HN"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct Scenario {
    // Doubles as the stem of the fixture files: "spots" stands for spots.log, spots.events and
    // spots.trace.
    const char* name;
    std::vector<std::string> args;
};

// The recorded logs and their settings; each has golden events and trace.
std::vector<Scenario> scenarios() {
    return {
        // One ship through its whole life; records with ties and a repeater; the start-up
        // notice; a clock set back; "Auto detect" choosing by channel.
        {"ship_life", station({"--qrg", "2", "--repeaters", "--start", "2024-12-14T11:40:00"})},
        // Every screening rule, the message codes without a position, datagrams that are not
        // single-part sentences, and the input's line forms. Raw lines included.
        {"screening", station({"--raw", "--start", "2024-12-14T08:00:00"})},
        // The spot datagram: names, short MMSIs, a base station, MMSI 0 refused.
        {"spots", station({"--qrg", "0", "--start", "2024-12-14T09:00:00"})},
    };
}

// Gives a test a trace path in a fresh folder without creating the file, so a trace found there
// was written during that test.
struct BrenlowReplayTest : ::testing::Test {
    std::string tracePath;

    void SetUp() override {
        // English month names, "/" and ":" separators, "." decimal point.
        setenv("LC_ALL", "C", 1);
        // JSON times carry the zone's offset: a fixed zone (a POSIX rule, no zone files).
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char dir[] = "/tmp/brenlow-replay-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        tracePath = std::string(dir) + "/Trace.txt";
    }
    void TearDown() override {
        std::remove(tracePath.c_str());
        // rmdir removes only an empty folder, so a test that puts other files beside the trace
        // must delete them itself.
        rmdir(tracePath.substr(0, tracePath.rfind('/')).c_str());
    }
};

TEST_F(BrenlowReplayTest, ScenariosMatchTheirGoldenEventsAndTrace) {
    for (const auto& s : scenarios()) {
        SCOPED_TRACE(s.name);
        // The tool appends to its trace, so without this the second scenario would be compared
        // with the first one's lines in front. On the first pass there is no file and the failed
        // removal does no harm.
        std::remove(tracePath.c_str());
        std::vector<std::string> args = s.args;
        args.insert(args.end(), {"--trace", tracePath, kFixtures + s.name + ".log"});
        const ToolRun run = runTool(kTool, args);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, withVersion(readWholeFile(kFixtures + s.name + ".events")));
        EXPECT_EQ(readWholeFile(tracePath),
                  withVersion(readWholeFile(kFixtures + s.name + ".trace")));
    }
}

// A flat JSON object of one event line: each key's value, strings unescaped (\u00xx as that
// byte), numbers and booleans as written. Empty when the line is not such an object.
std::map<std::string, std::string> parseEvent(const std::string& line) {
    std::map<std::string, std::string> members;
    // The one read position, shared by readString and the loop below; it only moves forward.
    std::size_t at = 0;
    // Drops the members read so far, so a line that breaks off halfway also gives the empty map
    // that callers take as failure.
    const auto fail = [&members] {
        members.clear();
        return members;
    };
    // Expects the position on the opening quote and leaves it just past the closing one.
    const auto readString = [&](std::string& out) {
        if (at >= line.size() || line[at] != '"') {
            return false;
        }
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] != '\\') {
                out += line[at];
            } else if (line.compare(at, 4, "\\u00") == 0 && at + 6 <= line.size()) {
                out += static_cast<char>(std::stoi(line.substr(at + 4, 2), nullptr, 16));
                at += 5;
            } else if (++at < line.size()) {
                out += line[at];
            }
        }
        // True when the loop stopped on a closing quote, which is stepped over; false when the
        // line ran out first.
        return at++ < line.size();
    };
    if (line.empty() || line[at++] != '{') {
        return fail();
    }
    // One key and value per turn. An object with no members fails at its first key, so "{}" counts
    // as no event.
    while (at < line.size()) {
        std::string key, value;
        if (!readString(key) || at >= line.size() || line[at++] != ':') {
            return fail();
        }
        if (at < line.size() && line[at] == '"') {
            if (!readString(value)) {
                return fail();
            }
        } else {
            // A number or boolean is taken as the raw text up to the next comma or brace, so 898
            // stays "898". Nested objects and arrays are not handled.
            const std::size_t end = line.find_first_of(",}", at);
            if (end == std::string::npos) {
                return fail();
            }
            value = line.substr(at, end - at);
            at = end;
        }
        // A repeated key overwrites the earlier value and counts once in the size checks of the
        // caller.
        members[key] = value;
        if (at < line.size() && line[at] == '}') {
            // The brace must be the last character; text after it makes the whole line invalid.
            return at + 1 == line.size() ? members : fail();
        }
        if (at >= line.size() || line[at++] != ',') {
            return fail();
        }
    }
    // Reached when the line ends where a key should follow, as in a lone "{" or after a trailing
    // comma.
    return fail();
}

// getline drops the LF and adds no empty line for a final one: "a\nb\n" gives two lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The JSON events are the text events, one for one: same kind, same text, and for a DX the
// values its line shows.
TEST_F(BrenlowReplayTest, JsonEventsAreTheTextEvents) {
    // Looked up with at(), which throws for a tag not listed, so a new kind of event has to be
    // added here.
    const std::map<std::string, std::string> eventOf = {{"RAW", "raw"},   {"DX", "dx"},
                                                        {"SPOT", "spot"}, {"SPOTS", "spots"},
                                                        {"BEST", "best"}, {"COUNT", "count"}};
    for (const auto& s : scenarios()) {
        SCOPED_TRACE(s.name);
        std::vector<std::string> args = s.args;
        args.push_back(kFixtures + s.name + ".log");
        const std::vector<std::string> text = linesOf(runTool(kTool, args).out);
        // The second run differs from the first only in this option, so both describe the same
        // events.
        args.insert(args.begin(), "--json");
        const ToolRun json = runTool(kTool, args);
        EXPECT_EQ(json.exitStatus, 0);
        const std::vector<std::string> objects = linesOf(json.out);
        // Lines are paired by index from here on, so a different count has to stop the test.
        ASSERT_EQ(objects.size(), text.size());
        std::size_t dxCount = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            SCOPED_TRACE(text[i]);
            const std::string tag = text[i].substr(0, text[i].find('\t'));
            const std::string body = text[i].substr(tag.size() + 1);
            auto o = parseEvent(objects[i]);
            ASSERT_FALSE(o.empty()) << objects[i];
            EXPECT_EQ(o["event"], eventOf.at(tag));
            // The replay's local time with the zone's offset on that date.
            const std::string& time = o["time"];
            // 23 characters of local time down to milliseconds and 6 of offset make 29. The offset
            // is the winter one of the rule set in SetUp, which fits the scenarios' December
            // dates.
            EXPECT_TRUE(time.size() == 29 && time.compare(23, 6, "+01:00") == 0 &&
                        parseStamp(std::string_view(time).substr(0, 23)))
                << time;
            // A spot carries event, time, datagram, sent and error, and no text, hence the five
            // members and the early way out.
            if (tag == "SPOT") {
                EXPECT_EQ(o["datagram"], body);
                EXPECT_EQ(o["sent"], "true");
                EXPECT_EQ(o["error"], "");
                EXPECT_EQ(o.size(), 5u);
                continue;
            }
            EXPECT_EQ(o["text"], body);
            if (tag != "DX") {
                // Event, time and text, nothing more.
                EXPECT_EQ(o.size(), 3u);
                continue;
            }
            // Counted so that a scenario without a single DX cannot pass with the checks below
            // never run.
            ++dxCount;
            // "dd/MMM/yyyy hh:nn:ss - MMSI in LOCATOR. N NM (KM km) away from JM19HN[ (R)][ MARK]"
            const std::size_t km = body.find(" NM (") + 5;
            EXPECT_EQ(o["km"], body.substr(km, body.find(" km)") - km));
            // The date, the time and " - " take 11 + 1 + 8 + 3 = 23 characters, so the MMSI starts
            // there. Comparing as numbers ignores leading zeros: 002470001 equals 2470001.
            EXPECT_EQ(std::stoll(o["mmsi"]), std::stoll(body.substr(23, body.find(" in ") - 23)));
            EXPECT_EQ(o["locator"], body.substr(body.find(" in ") + 4, 6));
            // The rest after the station's locator is an optional " (R)" and then an optional mark
            // with a space before it. From " (R) (*)" the mark becomes " (*)", and the check drops
            // its space.
            const std::string afterStation = body.substr(body.find("JM19HN") + 6);
            const std::string mark =
                afterStation.starts_with(" (R)") ? afterStation.substr(4) : afterStation;
            EXPECT_EQ(o["mark"], mark.empty() ? "" : mark.substr(1));
            EXPECT_EQ(o["repeat"] == "1", afterStation.starts_with(" (R)"));
            // The text form has no spot flag on the DX line. A spotted DX is known by the two
            // lines just before it, SPOT and then SPOTS.
            const bool spotted =
                i >= 2 && text[i - 1].starts_with("SPOTS\t") && text[i - 2].starts_with("SPOT\t");
            EXPECT_EQ(o["spot"], spotted ? "true" : "false");
            const double bearing = std::stod(o["bearing"]);
            EXPECT_TRUE(bearing >= 0 && bearing < 360) << o["bearing"];
            // The point and exactly one decimal: in "57.3" the size 4 less the point's position 2
            // gives 2.
            EXPECT_EQ(o["bearing"].size() - o["bearing"].find('.'), 2u) << o["bearing"];
            // The text line does not show these values, so only their presence can be checked.
            for (const char* key : {"type", "channel", "lat", "lon", "name"}) {
                EXPECT_EQ(o.count(key), 1u) << key;
            }
        }
        EXPECT_GT(dxCount, 0u);
    }
}

TEST_F(BrenlowReplayTest, JsonRunMatchesItsGolden) {
    const ToolRun run = runTool(kTool, station({"--json", "--qrg", "0", "--start",
                                                "2024-12-14T09:00:00", kFixtures + "spots.log"}));
    EXPECT_EQ(run.exitStatus, 0);
    // Compares the output byte for byte, so the order of keys and the form of escapes count here,
    // which the parsed comparison above cannot see.
    EXPECT_EQ(run.out, withVersion(readWholeFile(kFixtures + "spots.json")));
}

TEST_F(BrenlowReplayTest, SpotDatagramOfTheExample) {
    const ToolRun run = runTool(kTool, station({"--qrg", "0", kFixtures + "spots.log"}));
    // The line ends on both sides make this match a whole line, so the datagram may have nothing
    // after the name.
    EXPECT_NE(run.out.find("\nSPOT\tAIS|STN01|JM19HN|161975|123456789|IN80DK|0|" + kVersion +
                           "|EXAMPLE\n"),
              std::string::npos);
}

TEST_F(BrenlowReplayTest, QrgByListIndexAndChannel) {
    // spots.log sends its spots on channels B, B and A.
    struct Case {
        const char* qrg;
        // One frequency per spot, in the order sent. Index 2 follows the channel, so B, B, A gives
        // 162025 twice and then 161975.
        std::vector<std::string> expected;
    } cases[] = {
        {"0", {"161975", "161975", "161975"}},
        {"1", {"162025", "162025", "162025"}},
        {"2", {"162025", "162025", "161975"}},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTool(kTool, station({"--qrg", c.qrg, kFixtures + "spots.log"}));
        std::vector<std::string> qrgs;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("SPOT\t")) {
                // "|JM19HN|" is 8 characters long and the six digits of the frequency follow it.
                qrgs.push_back(line.substr(line.find("|JM19HN|") + 8, 6));
            }
        }
        EXPECT_EQ(qrgs, c.expected) << "--qrg " << c.qrg;
    }
}

TEST_F(BrenlowReplayTest, TraceFileIsAppendedTo) {
    writeWholeFile(tracePath, "kept\r\n");
    const std::string log = "2024-12-14T09:00:01\tnot a sentence\n";
    runTool(kTool, station({"--trace", tracePath}), log);
    runTool(kTool, station({"--trace", tracePath}), log);
    // The log line ends in LF alone, yet the trace shows the datagram with CR LF inside the
    // parentheses, so one entry spans two lines of the file.
    const std::string line =
        "14/12/2024 09:00:01.000 ** Not AIVDM unfragmented (not a sentence\r\n)\r\n";
    EXPECT_EQ(readWholeFile(tracePath), "kept\r\n" + line + line);
}

TEST_F(BrenlowReplayTest, InputLinesFilesAndStandardInput) {
    // Only the first line has a stamp. Both are expected without one, so the stamp and its TAB
    // must not become part of the datagram.
    const std::string a = "2024-12-14T09:00:50\tfirst\n", b = "second\n";
    const std::vector<std::string> raw = station({"--raw"});
    const std::string expected = "RAW\tfirst\nRAW\tsecond\n";

    const std::string fileA = tracePath + ".a", fileB = tracePath + ".b";
    writeWholeFile(fileA, a);
    writeWholeFile(fileB, b);
    // The control byte case gives its length, 12, because the NUL inside would otherwise end the
    // string early. In the CR case only the CR next to the LF goes; the other one stays and shows
    // as \x0D.
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::string input;
        std::string out;
    } cases[] = {
        {"standard input", {}, a + b, expected},
        {"dash", {"-"}, a + b, expected},
        {"files in turn", {fileA, fileB}, "", expected},
        {"file and dash", {fileA, "-"}, b, expected},
        {"CR before LF dropped, once",
         {},
         "first\r\nsecond\r\r\n",
         "RAW\tfirst\nRAW\tsecond\\x0D\n"},
        {"control bytes as \\xHH, TAB and high bytes as they are",
         {},
         std::string("a\x1B[2J\0b\x7F\tc\xE9\n", 12),
         "RAW\ta\\x1B[2J\\x00b\\x7F\tc\xE9\n"},
        {"last line without LF", {}, "first\nsecond", expected},
        {"empty lines are datagrams", {}, "\n\n", "RAW\t\nRAW\t\n"},
        {"no input", {}, "", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = raw;
        args.insert(args.end(), c.files.begin(), c.files.end());
        const ToolRun run = runTool(kTool, args, c.input);
        EXPECT_EQ(run.exitStatus, 0) << c.what;
        EXPECT_EQ(run.out, c.out) << c.what;
    }
    // These lie in the trace's folder, which TearDown can remove only when it is empty.
    std::remove(fileA.c_str());
    std::remove(fileB.c_str());
}

TEST_F(BrenlowReplayTest, LineTooLongForADatagramIsSkipped) {
    const ToolRun run =
        runTool(kTool, station({"--raw"}), "first\n" + std::string(2 << 20, 'x') + "\nlast\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "RAW\tfirst\nRAW\tlast\n");
    EXPECT_EQ(run.err, "brenlow-replay: -:2: line too long for a datagram, skipped\n");
}

TEST_F(BrenlowReplayTest, MinimumDistanceFromTheList) {
    // Nothing in spots.log lies beyond 2000 km: no DX, no spot, but every reception is
    // confirmed and makes records.
    const ToolRun run =
        runTool(kTool, station({"--min-distance", "2000", kFixtures + "spots.log"}));
    EXPECT_EQ(run.exitStatus, 0);
    // Without --start the station starts at the log's first time, so the start-up notice comes
    // once the log has run that long, as on a live station.
    EXPECT_NE(run.out.find("COUNT\tWaiting for the first ship above 2000 km\nBEST\t"),
              std::string::npos)
        << run.out;
    // The TAB matters: the BEST text contains "DX:" and would match a search for "DX" alone.
    EXPECT_EQ(run.out.find("DX\t"), std::string::npos);
    EXPECT_EQ(run.out.find("SPOT"), std::string::npos);
    // 898 km is below the 2000 km asked for, so the records do not depend on the minimum distance.
    EXPECT_TRUE(
        run.out.ends_with("BEST\tBest confirmed DX: 484 NM (898 km) on 14/Dec/2024 "
                          "09:20:00 (MMSI=002470001 in JN63AM)\n"));
}

TEST_F(BrenlowReplayTest, StartOfMonitoringChecks) {
    // The first case has both values wrong and expects only the callsign's message, so the
    // callsign is checked first. "AB" is refused while "ABC" passes, and a locator in small
    // letters is refused even at full length.
    struct Case {
        std::string callsign, locator;
        const char* message;
    } cases[] = {
        {"AB", "jm19", "You must enter a valid callsign or station id\n"},
        {"", "JM19HN", "You must enter a valid callsign or station id\n"},
        {"ABC", "jm19hn",
         "You must enter a valid locator/grid square, 6 characters long (JM19HN, "
         "EM23LA...)\n"},
        {"ABC", "JM19H",
         "You must enter a valid locator/grid square, 6 characters long (JM19HN, "
         "EM23LA...)\n"},
    };
    for (const auto& c : cases) {
        const ToolRun run =
            runTool(kTool, {"--callsign", c.callsign, "--locator", c.locator, "--trace", tracePath},
                    "some input\n");
        EXPECT_EQ(run.exitStatus, 2) << c.callsign << " " << c.locator;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
    }
    // Nothing was run, so nothing was traced.
    EXPECT_EQ(readWholeFile(tracePath), "");
}

TEST_F(BrenlowReplayTest, UsageErrors) {
    // Missing required options, values outside the accepted lists, a malformed time, an unknown
    // option and an option without its value. Unlike the checks above, these errors carry the
    // tool's name and the usage line.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--locator", "JM19HN"},
        {"--callsign", "STN01"},
        station({"--qrg", "3"}),
        station({"--min-distance", "350"}),
        station({"--start", "yesterday"}),
        station({"--fast"}),
        station({"--trace"}),
    };
    for (const auto& args : cases) {
        const ToolRun run = runTool(kTool, args);
        EXPECT_EQ(run.exitStatus, 2) << ::testing::PrintToString(args);
        EXPECT_TRUE(run.err.starts_with("brenlow-replay: ")) << run.err;
        EXPECT_NE(run.err.find("usage: brenlow-replay"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

TEST_F(BrenlowReplayTest, UnreadableFile) {
    const ToolRun run = runTool(kTool, station({"/nonexistent/brenlow.log"}));
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.err.starts_with("brenlow-replay: cannot read /nonexistent/brenlow.log"));
}

TEST_F(BrenlowReplayTest, FailedOutputIsNotReportedAsSuccess) {
    const std::string log = readWholeFile(kFixtures + "ship_life.log");
    // Writes to /dev/full fail for lack of space, so the lost output has to show in the exit
    // status and the message.
    const ToolRun run = runTool(kTool, station({"--raw"}), log, "/dev/full");
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_NE(run.err.find("cannot write standard output"), std::string::npos) << run.err;
}

TEST_F(BrenlowReplayTest, TraceThatCannotBeWrittenIsReported) {
    const std::string log = readWholeFile(kFixtures + "spots.log");
    // A run without a trace is the reference: a trace that fails must not change the events
    // printed.
    const ToolRun plain = runTool(kTool, station(), log);
    const ToolRun full = runTool(kTool, station({"--trace", "/dev/full"}), log);
    EXPECT_EQ(full.exitStatus, 2);
    EXPECT_EQ(full.err, "brenlow-replay: cannot write /dev/full: No space left on device\n");
    EXPECT_EQ(full.out, plain.out);
}

TEST_F(BrenlowReplayTest, DiskFullingUpMidTraceLeavesWholeLinesAndIsReported) {
    const std::string traceLine =
        "14/12/2024 09:00:01.000 ** Not AIVDM unfragmented (not a sentence\r\n)\r\n";
    // Only the first line has a stamp and the rest are expected to keep its time, so all trace
    // entries are the same 70 bytes and a size that divides evenly means whole lines.
    std::string log = "2024-12-14T09:00:01\tnot a sentence\n";
    for (int i = 0; i < 40000; ++i) {
        log += "not a sentence\n";
    }
    // 40001 entries of 70 bytes need 2800070 bytes, well past this limit of 1572864. The limit is
    // no multiple of 70 either, so filling the file to the last byte would cut an entry.
    const rlim_t limit = 3 << 19;  // 1.5 MiB: the second buffer of the trace finds it full
    const ToolRun run =
        runTool(kTool, station({"--raw", "--trace", tracePath}), log, std::string(), limit);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "brenlow-replay: cannot write " + tracePath + ": File too large\n");

    const std::string trace = readWholeFile(tracePath);
    // An empty trace would pass the remainder check, and the subtraction below would wrap round.
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.size() % traceLine.size(), 0u) << "the trace ends inside a line";
    EXPECT_EQ(trace.substr(trace.size() - traceLine.size()), traceLine);
    // The events printed before the failure stay, and they are whole lines.
    const std::size_t traced = trace.size() / traceLine.size();
    std::size_t events = 0;
    for (std::size_t at = 0; (at = run.out.find("RAW\tnot a sentence\n", at)) != std::string::npos;
         ++at) {
        ++events;
    }
    // An entry in the trace needs its event in the output, while fewer than 40001 events shows
    // that the tool stopped before the end of the log.
    EXPECT_GE(events, traced);
    EXPECT_LT(events, 40001u);
    // The size leaves no room for anything but these whole lines, so a cut last line would be
    // noticed.
    EXPECT_EQ(run.out.size(), events * std::string("RAW\tnot a sentence\n").size());
}

TEST_F(BrenlowReplayTest, StampsThousandsOfYearsApartAreALongLapse) {
    // The same ship heard at two stamps 2^32 + 20 minutes apart (counting from its reference,
    // 15 minutes before the first): a lapse counted in 32 bits would read 20 minutes and spot.
    const std::string dx = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C";
    const ToolRun run = runTool(
        kTool, station(), "0001-01-01T00:00:00\t" + dx + "\n8167-02-16T04:21:00\t" + dx + "\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.find("SPOT"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("(808 km) away from JM19HN (*)\n"), std::string::npos) << run.out;
    // The output ends with the second reception, whose mark must show the long lapse; the first
    // one carries (*).
    EXPECT_TRUE(run.out.ends_with("(808 km) away from JM19HN (T>60)\n")) << run.out;
}

TEST_F(BrenlowReplayTest, DamagedLogsAreMovedAsideByTheWallClockNeverOneOverAnother) {
    TempFolder folder;
    const std::string log = folder.file("brenlow.sqlite");
    // Two rounds with different filler, so the files moved aside can be told apart by their first
    // byte.
    for (const char junk : {'a', 'b'}) {
        // A run of one letter lacks the header an SQLite file starts with, so the tool finds the
        // log damaged.
        writeWholeFile(log, std::string(8192, junk));
        const ToolRun run = runTool(kTool, station({"--log", log}), "not a sentence\n");
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find(log + " was damaged: moved aside as " + log + ".corrupt-"),
                  std::string::npos)
            << run.err;
        // Clears a log left at the old path and its companion files, so that the next round starts
        // from its own junk and only the files moved aside remain to be listed. Removing a file
        // that is not there is no error.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(log + suffix);
        }
    }
    std::map<std::string, char> aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
        const std::string name = entry.path().filename().string();
        aside[name] = readWholeFile(entry.path().string()).front();
    }
    // Two names mean that the second move did not replace the first file, even if both rounds fell
    // within the same second.
    ASSERT_EQ(aside.size(), 2u);
    std::string junk;
    for (const auto& [name, first] : aside) {
        // Named by when it happened, never by the replay's simulated start.
        EXPECT_TRUE(name.starts_with("brenlow.sqlite.corrupt-")) << name;
        EXPECT_EQ(name.find("20000101"), std::string::npos) << name;
        junk += first;
    }
    // The map is ordered by file name, which need not be the order of the rounds, so the bytes are
    // sorted before comparing.
    std::sort(junk.begin(), junk.end());
    EXPECT_EQ(junk, "ab");
}

TEST_F(BrenlowReplayTest, Version) {
    const ToolRun run = runTool(kTool, {"--version"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "brenlow-replay " + kVersion + "\n");
}

}  // namespace
}  // namespace brenlow

namespace brenlow {
namespace {

// Without --start the spots count from the log's first time, as a station started then would;
// with it, from --start.
TEST(BrenlowReplaySince, SpotsCountFromTheFirstTimeUnlessStartIsGiven) {
    const std::string tool = BRENLOW_BINARY_DIR "/src/cli/brenlow-replay";
    const std::string log = BRENLOW_TEST_DATA_DIR "/cli/fixtures/spots.log";
    struct Case {
        std::vector<std::string> start;
        std::string since;
    };
    for (const Case& c :
         std::vector<Case>{{{}, "since 12/14/24 09:00:50"},
                           {{"--start", "2024-12-14T08:00:00"}, "since 12/14/24 08:00:00"}}) {
        std::vector<std::string> args = {"--callsign", "STN01", "--locator", "JM19HN"};
        args.insert(args.end(), c.start.begin(), c.start.end());
        args.push_back(log);
        const ToolRun run = runTool(tool, args);
        EXPECT_EQ(run.exitStatus, 0);
        const auto count = run.out.find("COUNT\t1 spots sent ");
        ASSERT_NE(count, std::string::npos) << run.out;
        // "COUNT", the TAB and "1 spots sent " make 19 characters, so the comparison starts at
        // "since" and covers just the expected length.
        EXPECT_EQ(run.out.substr(count + 19, c.since.size()), c.since) << run.out;
    }
}

}  // namespace
}  // namespace brenlow
