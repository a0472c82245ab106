#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "cli/run_tool.h"

namespace brenlow {
namespace {

const std::string kTool = BRENLOW_BINARY_DIR "/src/cli/brenlow-decode";
const std::string kFixtures = BRENLOW_TEST_DATA_DIR "/cli/fixtures/";
const std::string kSamples = BRENLOW_TEST_DATA_DIR "/../samples/";

// Whole outputs compared with reviewed golden files: every message type of the sample, and
// in decode_mixed every kind of line (prefixes, CR LF, notes, errors 7, 8 and 9, a spoilt
// first part, header-only types, escaped names, non-armour characters, no final line end).
TEST(BrenlowDecodeTest, GoldenFiles) {
    struct Case {
        std::string input;
        std::string golden;
    };
    const Case cases[] = {
        {kSamples + "sample.nmea", kFixtures + "sample"},
        {kFixtures + "decode_mixed.nmea", kFixtures + "decode_mixed"},
    };
    for (const Case& c : cases) {
        // The tool names the file as given; run it from a fixed name for stable text.
        const std::string name = c.input.substr(c.input.rfind('/') + 1);
        const ToolRun run = runTool(kTool, {"-"}, readWholeFile(c.input));
        EXPECT_EQ(run.exitStatus, 0) << name;
        EXPECT_EQ(run.out, readWholeFile(c.golden + ".out")) << name;
        EXPECT_EQ(run.err, readWholeFile(c.golden + ".err")) << name;
    }
}

TEST(BrenlowDecodeTest, FilesInTurnWithTheirOwnLineNumbers) {
    const std::string mixed = kFixtures + "decode_mixed.nmea";
    const ToolRun run = runTool(kTool, {mixed, "-"}, "x\n!AIVDM,1,1\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, readWholeFile(kFixtures + "decode_mixed.out"));
    std::string expectedErr = readWholeFile(kFixtures + "decode_mixed.err");
    for (std::size_t at = 0; (at = expectedErr.find("<stdin>", at)) != std::string::npos;) {
        expectedErr.replace(at, 7, mixed);
        at += mixed.size();
    }
    expectedErr +=
        "<stdin>:1: note: no \"!\" in line, skipped\n<stdin>:2: error 9 (unreadable: too few "
        "fields, or a bad part count or number): !AIVDM,1,1\n";
    EXPECT_EQ(run.err, expectedErr);
}

TEST(BrenlowDecodeTest, CommandLine) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"--version"}, 0, "brenlow-decode 1.0\n", ""},
        {{"--help"}, 0, "usage: brenlow-decode [--version] [FILE...]\n", ""},
        {{"--bogus"},
         2,
         "",
         "brenlow-decode: unknown option --bogus\nusage: brenlow-decode [--version] [FILE...]\n"},
        {{"/nonexistent/x.nmea"},
         2,
         "",
         "brenlow-decode: /nonexistent/x.nmea: No such file or directory\n"},
        // a directory opens but cannot be read
        {{BRENLOW_TEST_DATA_DIR},
         2,
         "",
         "brenlow-decode: " BRENLOW_TEST_DATA_DIR ": Is a directory\n"},
        // "--" ends the options
        {{"--", "--version"}, 2, "", "brenlow-decode: --version: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(kTool, c.args);
        EXPECT_EQ(run.exitStatus, c.status) << c.args[0];
        EXPECT_EQ(run.out, c.out) << c.args[0];
        EXPECT_EQ(run.err, c.err) << c.args[0];
    }
}

// A message that echoes its input shows control bytes as \xHH, so the input can neither
// start a line of its own on standard error nor drive the terminal.
TEST(BrenlowDecodeTest, MessagesShowControlBytesEscaped) {
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string err;
    } cases[] = {
        {{},
         "!AIVDM,1,1\x1B[2J\n",
         "<stdin>:1: error 9 (unreadable: too few fields, or a bad part count or number): "
         "!AIVDM,1,1\\x1B[2J\n"},
        {{},
         std::string("!AIV\0DM,1,1,,A,x,0*00\r\n", 23),
         "<stdin>:1: error 7 (bad checksum, or the second part of a bad first): "
         "!AIV\\x00DM,1,1,,A,x,0*00\n"},
        {{},
         "!AIVDM,1,1\r\x7F\n",
         "<stdin>:1: error 9 (unreadable: too few fields, or a bad part count or number): "
         "!AIVDM,1,1\\x0D\\x7F\n"},
        {{"a\nb"}, "", "brenlow-decode: a\\x0Ab: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(kTool, c.args, c.input);
        EXPECT_EQ(run.err, c.err);
    }
}

TEST(BrenlowDecodeTest, UnreadableFileDoesNotStopTheOthers) {
    const ToolRun run = runTool(kTool, {"/nonexistent", kSamples + "sample.nmea"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, readWholeFile(kFixtures + "sample.out"));
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return bytes;
}

// Hostile input never crashes the tool, and every line is accounted for.
TEST(BrenlowDecodeTest, SurvivesHostileInput) {
    const std::string good = "!AIVDM,1,1,,A,13EgJ>P31sP<UbPFTdt9Todt018l,0*1D\n";
    struct Case {
        const char* name;
        std::string input;
        std::size_t jsonLines;
    };
    const Case cases[] = {
        {"random bytes", randomBytes(200000, 1), std::string::npos},
        {"random bytes with bangs",
         [] {
             std::string s = randomBytes(200000, 2);
             for (std::size_t i = 0; i < s.size(); i += 37) {
                 s[i] = '!';
             }
             return s;
         }(),
         std::string::npos},
        {"empty lines", std::string(1000, '\n') + good, 1},
        {"empty input", "", 0},
        {"10000-character line", "!" + std::string(10000, 'A') + "\n" + good, 1},
        {"10000 commas", "!" + std::string(10000, ',') + "\n" + good, 1},
        {"only commas", std::string(50, ',') + "\n" + good, 1},
        {"bad checksums", "!AIVDM,1,1,,A,13EgJ>P31sP<UbPFTdt9Todt018l,0*1E\n" + good, 1},
        {"invalid payload characters",
         "!AIVDM,1,1,,A,\x01\xFF\x7F XYZ_^]\\[,0*" + std::string("00") + "\n" + good, 1},
        {"NUL bytes", std::string("!AIVDM,1,1,,A,\0\0\0,0*00\n", 24) + good, 1},
        {"line beyond the length limit", "!" + std::string(3 << 20, 'x') + "\n" + good, 1},
        {"huge counts", "!AIVDM,99999999999999999999,1,,A,1,0*00\n" + good, 1},
        // joined to the empty payload in hand, so decoded as a short message
        {"second part first", "!AIVDM,2,2,1,A,13EgJ,0*7D\n" + good, 2},
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(kTool, {}, c.input);
        EXPECT_EQ(run.exitStatus, 0) << c.name;
        if (c.jsonLines != std::string::npos) {
            std::size_t lines = 0;
            for (char ch : run.out) {
                lines += ch == '\n';
            }
            EXPECT_EQ(lines, c.jsonLines) << c.name;
        }
    }
}

}  // namespace
}  // namespace brenlow
