// brenlow-log end to end, and brenlow-replay --log feeding it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

#include "cli/run_tool.h"
#include "log_tool/log_tool.h"
#include "station_log/sqlite_db.h"
#include "station_log/station_log.h"
#include "station_log/temp_folder.h"
#include "support/scoped_zone.h"

namespace brenlow {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The end-to-end tests start the built programs as processes of their own, so both binaries must
// exist in the build tree before these tests run. The macros must be string literals, since they
// are joined to the paths by literal concatenation.
const std::string kLogTool = BRENLOW_BINARY_DIR "/src/log_tool/brenlow-log";
const std::string kReplay = BRENLOW_BINARY_DIR "/src/cli/brenlow-replay";
const std::string kFixtures = BRENLOW_TEST_DATA_DIR "/cli/fixtures/";

// Only terminated lines are returned: text after the last terminator is dropped, so "a\nb" gives
// just "a" and an empty text gives nothing. The terminator must not be empty, or the search would
// never move on.
std::vector<std::string> lines(const std::string& text, std::string_view end = "\n") {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos;
         start = at + end.size()) {
        out.push_back(text.substr(start, at - start));
    }
    return out;
}

// Only a comma, a double quote, a line feed or a carriage return makes a field quoted, and each
// quote inside is doubled. A lone quote therefore becomes four: the outer pair and the doubled
// one. Spaces at the ends need no quoting.
TEST(CsvTest, FieldsAreQuotedOnlyWhenTheyMustBe) {
    const struct {
        const char* field;
        const char* csv;
    } cases[] = {
        {"", ""},
        {"OCEAN STAR", "OCEAN STAR"},
        {"A,B", "\"A,B\""},
        {"SAY \"HI\"", "\"SAY \"\"HI\"\"\""},
        {"\"", "\"\"\"\""},
        {"LINE\nEND", "\"LINE\nEND\""},
        {"CR\rHERE", "\"CR\rHERE\""},
        {" SPACES ", " SPACES "},
        {"\xe9t\xe9", "\xe9t\xe9"},  // bytes as heard, never reinterpreted
    };
    for (const auto& c : cases) {
        std::string out;
        appendCsvField(out, c.field);
        EXPECT_EQ(out, c.csv) << c.field;
    }
}

// One record with a trap in nearly every column: a name holding a comma, quotes and a line break,
// a latitude of 40.416799999999995 that must come out as 40.4168, a bearing of 282.34 cut to one
// decimal, and the spotted flag as 1.
TEST(CsvTest, ReceptionRecord) {
    LoggedReception r;
    r.time = "2024-12-14 09:00:50";
    r.mmsi = 2573456;
    r.name = "BIG, \"BAD\"\r\nBOAT";
    r.type = 19;
    r.repeat = 1;
    r.channel = "B";
    r.lat = 40.416799999999995;
    r.lon = -3.7038;
    r.locator = "IN80DK";
    r.km = 548;
    r.bearing = 282.34;
    r.mark = "(T<15)";
    r.spotted = true;
    // The log's time has no offset, so the text written depends on the process's time zone. Fixing
    // the zone keeps the result the same on every machine: 09:00:50 in December is +01:00, which
    // is 08:00:50Z.
    const ScopedZone zone(kCentralEurope);
    std::string out;
    appendReceptionCsv(out, r);
    EXPECT_EQ(out,
              "2024-12-14T09:00:50+01:00,2573456,\"BIG, \"\"BAD\"\"\r\nBOAT\",19,1,B,40.4168,"
              "-3.7038,IN80DK,548,282.3,(T<15),1");
    // Beyond 2^31 km (a damaged or altered log), the number as it stands.
    r.km = 3000000000;
    // The CSV functions append to the string they are given, so the first row has to go before the
    // second is checked with StartsWith.
    out.clear();
    appendReceptionCsv(out, r, {.utc = true, .raw = false});
    EXPECT_THAT(out, StartsWith("2024-12-14T08:00:50Z,"));
    EXPECT_THAT(out, HasSubstr(",3000000000,"));
}

// The offset must belong to the moment logged, not to today: +01:00 in winter, +02:00 in summer.
// In UTC, 00:30 on 1 July falls back to 30 June. On 29 March 2026 the clocks jump from 02:00 to
// 03:00, so 03:30 is already summer time, 01:30Z. A text that is no time passes through unchanged
// in both forms.
TEST(CsvTest, TimesCarryTheirOffset) {
    const ScopedZone zone(kCentralEurope);
    const struct {
        const char* logTime;
        const char* local;
        const char* utc;
    } cases[] = {
        {"2026-12-17 18:09:25", "2026-12-17T18:09:25+01:00", "2026-12-17T17:09:25Z"},
        {"2026-07-01 00:30:00", "2026-07-01T00:30:00+02:00", "2026-06-30T22:30:00Z"},
        {"2026-03-29 03:30:00", "2026-03-29T03:30:00+02:00", "2026-03-29T01:30:00Z"},
        {"not a time", "not a time", "not a time"},
    };
    for (const auto& c : cases) {
        std::string local, utc;
        appendCsvTime(local, c.logTime, {});
        appendCsvTime(utc, c.logTime, {.utc = true, .raw = false});
        EXPECT_EQ(local, c.local);
        EXPECT_EQ(utc, c.utc);
    }
}

// A field that a spreadsheet would run as a formula gets a ' before it, unless raw.
TEST(CsvTest, FormulasAreGuardedUnlessRaw) {
    // Only the first character decides, so "A=1" and " =1" stay as they are. The ' belongs to the
    // field's content and so stands inside the quotes when quoting is needed too, as with "\rCR".
    // A tab is guarded but does not by itself need quotes.
    const struct {
        const char* field;
        const char* guarded;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"=HYPERLINK(\"//X.CO\")", "\"'=HYPERLINK(\"\"//X.CO\"\")\""},
        {"+31", "'+31"},
        {"-X", "'-X"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTAB", "'\tTAB"},
        {"\rCR", "\"'\rCR\""},
        {"A=1", "A=1"},
        {" =1", " =1"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string guarded, raw;
        appendCsvField(guarded, c.field);
        appendCsvField(raw, c.field, {.utc = false, .raw = true});
        EXPECT_EQ(guarded, c.guarded) << c.field;
        std::string plain;
        appendCsvField(plain, std::string_view(c.field).substr(0), {.utc = false, .raw = true});
        EXPECT_EQ(raw, plain);
        // No input here contains a ', so one found in the raw output could only be the guard.
        EXPECT_EQ(raw.find('\''), std::string::npos) << c.field;
    }
}

// GoogleTest builds a new fixture object for each test, and both helpers work on its one log path:
// replay() fills the log, then log() reads it back through the tool. A test that needs data must
// replay first.
struct BrenlowLogTest : ::testing::Test {
    TempFolder folder;
    // Initialised from folder, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    std::string db = folder.file("brenlow.sqlite");

    // The station's callsign, locator and log are the same for every replay, while the caller adds
    // further options and the input file.
    ToolRun replay(const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--callsign", "STN01", "--locator", "JM19HN", "--log", db};
        args.insert(args.end(), more.begin(), more.end());
        return runTool(kReplay, args);
    }
    // --db goes before the command, as the tool's usage line has it. With no further arguments the
    // tool gets a database but no command, which the usage test relies on.
    ToolRun log(const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--db", db};
        args.insert(args.end(), more.begin(), more.end());
        return runTool(kLogTool, args);
    }
};

// "14/Dec/2024 09:00:50 - 123456789 in IN80DK. 295 NM (548 km) away from JM19HN (*)" as the
// CSV row it must give: time, MMSI, locator, km and mark.
std::string expectedRow(const std::string& dxLine) {
    // Read by hand: <regex> draws a false warning from GCC under the sanitizers.
    const auto dash = dxLine.find(" - "), in = dxLine.find(" in "), dot = dxLine.find(". ");
    const auto open = dxLine.find(" NM ("), kmEnd = dxLine.find(" km)"),
               from = dxLine.find(" away from ");
    // The date and time take 20 characters, "14/Dec/2024 09:00:50", so the dash must be found at
    // exactly 20. With every separator known to be there, the substr calls below have valid
    // positions.
    if (dxLine.size() < 20 || dash != 20 || in == std::string::npos || dot == std::string::npos ||
        open == std::string::npos || kmEnd == std::string::npos || from == std::string::npos) {
        // Returned as text, not thrown, so that the comparison of rows fails and shows the line at
        // fault.
        return "unreadable DX line: " + dxLine;
    }
    static const std::string months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // Every month name is three letters long, so its position gives its number: "Dec" is found at
    // 33, and 33 / 3 + 1 is 12. "Mar" is at 6 and gives 3, which then needs the leading zero.
    const auto month = months.find(dxLine.substr(3, 3)) / 3 + 1;
    const std::string date = dxLine.substr(7, 4) + (month < 10 ? "-0" : "-") +
                             std::to_string(month) + "-" + dxLine.substr(0, 2);
    // After the station's locator: " (R)" for a relayed one, then the mark in brackets.
    std::string rest = dxLine.substr(from + 11);
    // A line without a mark ends right after the locator. There find gives npos, and the min turns
    // that into the end of the string, leaving rest empty where substr would otherwise throw.
    rest = rest.substr(std::min(rest.find(' '), rest.size()));
    // The relay sign has no place in the compared fields. " (R) (*)" becomes " (*)", and the mark
    // is then taken without its leading space. A relayed line with no other mark gives an empty
    // one.
    if (rest.starts_with(" (R)")) {
        rest.erase(0, 4);
    }
    const std::string mark = rest.starts_with(" (") ? rest.substr(1) : "";
    // Going through a number drops the leading zeros of an MMSI, as the export writes it as a
    // plain number. The offsets 3, 4 and 5 skip " - ", " in " and " NM (". The example above gives
    // "2024-12-14 09:00:50,123456789,IN80DK,548,(*)".
    return date + " " + dxLine.substr(12, 8) + "," +
           std::to_string(std::stoll(dxLine.substr(dash + 3, in - dash - 3))) + "," +
           dxLine.substr(in + 4, dot - in - 4) + "," + dxLine.substr(open + 5, kmEnd - open - 5) +
           "," + mark;
}

// The same fields of a CSV row (no field of these fixtures is quoted).
std::string rowFields(const std::string& row) {
    std::vector<std::string> f;
    std::stringstream in(row);
    for (std::string field; std::getline(in, field, ',');) {
        f.push_back(field);
    }
    // getline gives no empty field after a final comma, so it is added here. Without it a row
    // whose last column is empty would count as one field short.
    if (row.ends_with(',')) {
        f.emplace_back();
    }
    // The time without its offset, as the DX line shows it.
    std::string time = f.empty() ? "" : f[0].substr(0, 19);
    if (time.size() == 19 && time[10] == 'T') {
        time[10] = ' ';
    }
    // A row has 13 columns: 0 is the time, 1 the MMSI, 8 the locator, 9 the km and 11 the mark.
    // The count is checked before these are indexed, and a wrong one yields a text that cannot
    // match an expected row.
    return f.size() != 13 ? "bad row: " + row
                          : time + "," + f[1] + "," + f[8] + "," + f[9] + "," + f[11];
}

TEST_F(BrenlowLogTest, ReplayedDxLinesAreExportedOneRowEachInOrderAndAppended) {
    // The second and third replays start at an earlier time of day than the first, and the rows
    // are compared by position. The export must therefore keep the order in which receptions were
    // logged.
    const std::vector<std::vector<std::string>> runs = {
        {"--qrg", "2", "--repeaters", "--start", "2024-12-14T11:40:00",
         kFixtures + "ship_life.log"},
        {"--start", "2024-12-14T08:00:00", kFixtures + "screening.log"},
        {"--qrg", "0", "--start", "2024-12-14T09:00:00", kFixtures + "spots.log"},
    };
    // Declared outside the loop on purpose: it grows with each replay, as the log does.
    std::vector<std::string> expected;
    for (const auto& args : runs) {
        const ToolRun run = replay(args);
        ASSERT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_EQ(run.err, "");
        for (const std::string& line : lines(run.out)) {
            if (line.starts_with("DX\t")) {
                expected.push_back(expectedRow(line.substr(3)));
            }
        }
        // After each replay, the log holds every DX line so far: a second replay appends.
        const ToolRun exported = log({"export"});
        ASSERT_EQ(exported.exitStatus, 0) << exported.err;
        // Exported rows end in CR LF, unlike the replay's own output, which is split at a bare
        // line feed above.
        const auto rows = lines(exported.out, "\r\n");
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0], kReceptionCsvHeader);
        std::vector<std::string> got;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            got.push_back(rowFields(rows[i]));
        }
        EXPECT_EQ(got, expected);
    }
    // Keeps the comparison from passing on nothing: had the replays printed no DX lines, both
    // lists would be empty and equal. A change to the fixtures that adds or removes a DX line must
    // change this number.
    EXPECT_EQ(expected.size(), 30u);

    // Spots: one row per SPOT line of the spots replay.
    const ToolRun spots =
        log({"export", "--spots", "--since", "2024-12-14", "--until", "2024-12-14"});
    EXPECT_EQ(spots.exitStatus, 0);
    EXPECT_THAT(spots.out, StartsWith("time,datagram,sent\r\n"));
    EXPECT_THAT(spots.out, HasSubstr(",AIS|STN01|JM19HN|"));
    // A period without receptions is no error for the reader of the file: the header still comes,
    // with no rows under it.
    const ToolRun none = log({"export", "--since", "2024-12-15"});
    EXPECT_EQ(none.out, std::string(kReceptionCsvHeader) + "\r\n");
}

TEST_F(BrenlowLogTest, RecordsAndStats) {
    ASSERT_EQ(replay({"--qrg", "0", "--start", "2024-12-14T09:00:00", kFixtures + "spots.log"})
                  .exitStatus,
              0);
    const ToolRun records = log({"records"});
    EXPECT_EQ(records.exitStatus, 0) << records.err;
    const auto recordLines = lines(records.out);
    ASSERT_GE(recordLines.size(), 5u);
    EXPECT_THAT(recordLines[0], StartsWith("date"));
    EXPECT_THAT(recordLines[1], StartsWith("2024-12-14"));
    EXPECT_THAT(records.out, HasSubstr("best of all time:"));

    const ToolRun stats = log({"stats"});
    EXPECT_EQ(stats.exitStatus, 0) << stats.err;
    const auto statLines = lines(stats.out);
    // The heading and a single row, since the whole replay falls on one day.
    ASSERT_EQ(statLines.size(), 2u);
    EXPECT_THAT(statLines[1], StartsWith("2024-12-14"));
    // Long ago: nothing in the last day.
    EXPECT_EQ(lines(log({"stats", "--days", "1"}).out).size(), 1u);
}

// The packaged layout read by another user with the service stopped: the folder and the log
// may not be written, so no reader's lock file can be made beside it.
TEST_F(BrenlowLogTest, ALogThatMayNotBeWrittenBesideIsRead) {
    // Only root can switch to another user, and setpriv does the switching. Elsewhere the test is
    // skipped, as running the tool as the same user would prove nothing.
    if (::geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
        GTEST_SKIP() << "needs root to read as another user";
    }
    ASSERT_EQ(replay({"--qrg", "0", "--start", "2024-12-14T09:00:00", kFixtures + "spots.log"})
                  .exitStatus,
              0);
    namespace fs = std::filesystem;
    // Others may enter the folder and read, but not write. Set only after the replay, which has to
    // create the log there.
    fs::permissions(folder.path, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    // The supplementary groups are cleared as well, so that the tool gains no access through a
    // group kept from root.
    const ToolRun asOther = runTool(
        "/usr/bin/setpriv",
        {"--reuid=65534", "--regid=65534", "--clear-groups", kLogTool, "--db", db, "stats"});
    EXPECT_EQ(asOther.exitStatus, 0) << asOther.err;
    EXPECT_THAT(asOther.out, HasSubstr("2024-12-14"));
}

TEST_F(BrenlowLogTest, UsageErrorsAndAMissingFile) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "brenlow-log: a command is required\n"},
        {{"plotz"}, "brenlow-log: unknown command plotz\n"},
        {{"--dbx"}, "brenlow-log: unknown option --dbx\n"},
        {{"stats", "--days", "0"},
         "brenlow-log: --days must be a whole number of days, 1 or more\n"},
        {{"stats", "--days"}, "brenlow-log: --days needs a value\n"},
        {{"stats", "--since", "2024-01-01"}, "brenlow-log: unknown option --since\n"},
        {{"export", "--since", "2024-02-30"}, "brenlow-log: --since must be a date YYYY-MM-DD\n"},
        {{"export", "--spots=1"}, "brenlow-log: --spots takes no value\n"},
        {{"records", "extra"}, "brenlow-log: unexpected argument extra\n"},
        {{"openings", "--days", "3"}, "brenlow-log: unknown option --days\n"},
        {{"openings", "--until", "2024-13-01"}, "brenlow-log: --until must be a date YYYY-MM-DD\n"},
    };
    // A good log is in place first, so the errors below come from the arguments and not from a log
    // that cannot be opened.
    ASSERT_EQ(replay({kFixtures + "spots.log"}).exitStatus, 0);
    for (const auto& c : cases) {
        const ToolRun run = log(c.args);
        // Every usage error has the same shape: status 2, the message first on stderr, the usage
        // after it, and nothing on stdout, where a caller may be collecting CSV.
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        EXPECT_THAT(run.err, StartsWith(c.message));
        EXPECT_THAT(run.err, HasSubstr("usage: brenlow-log [--db FILE] COMMAND"));
        EXPECT_EQ(run.out, "");
    }
    const std::string missing = folder.file("none.sqlite");
    const ToolRun run = runTool(kLogTool, {"--db", missing, "stats"});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "brenlow-log: cannot open " + missing + ": No such file or directory\n");
    // A reader must not leave a new, empty database behind when the path is mistyped.
    EXPECT_FALSE(std::filesystem::exists(missing));

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(folder.file("junk.sqlite")) << std::string(4096, 'j');
    const ToolRun junk = runTool(kLogTool, {"--db", folder.file("junk.sqlite"), "stats"});
    EXPECT_EQ(junk.exitStatus, 2);
    EXPECT_THAT(junk.err, StartsWith("brenlow-log: cannot read " + folder.file("junk.sqlite")));

    // A log from a newer Brenlow: that version's tool reads it, this one cannot bring it up.
    {
        // Made in a scope of its own so that the connection is closed before the tool reads the
        // file.
        SqliteDb newer(folder.file("newer.sqlite"), false, true);
        newer.exec("PRAGMA user_version = 99");
    }
    const ToolRun newer = runTool(kLogTool, {"--db", folder.file("newer.sqlite"), "stats"});
    EXPECT_EQ(newer.exitStatus, 2);
    EXPECT_THAT(newer.err, HasSubstr("written by a newer Brenlow"));
    // The hint to start brenlow once suits an older log. Here it would mislead, since starting
    // this version cannot bring a newer log down.
    EXPECT_THAT(newer.err, Not(HasSubstr("start brenlow once")));

    const ToolRun version = runTool(kLogTool, {"--version"});
    EXPECT_EQ(version.exitStatus, 0);
    EXPECT_THAT(version.out, StartsWith("brenlow-log "));
    const ToolRun help = runTool(kLogTool, {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_THAT(help.out, HasSubstr("  export    "));
    EXPECT_THAT(help.out, HasSubstr("  openings  the openings"));
    EXPECT_THAT(help.out, HasSubstr("brenlow-log [--db FILE] openings [--since YYYY-MM-DD]"));
}

#ifdef BRENLOW_TEST_PLOT
// A PNG's width and height, from its header; 0 x 0 when it is none.
std::pair<uint32_t, uint32_t> pngSize(const std::string& path) {
    // A PNG opens with an 8-byte signature, whose bytes 1 to 3 are "PNG", followed by the length
    // and type of the header chunk. The width then stands at byte 16 and the height at 20, so 24
    // bytes are enough. A missing or shorter file fails the read and gives 0 x 0.
    std::ifstream in(path, std::ios::binary);
    std::string head(24, '\0');
    if (!in.read(head.data(), 24) || head.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    const auto be = [&head](std::size_t at) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // PNG numbers are big-endian: 00 00 03 E8 builds up to 3 * 256 + 232 = 1000. The cast
            // matters, because where char is signed E8 would be negative and its sign bits would
            // overwrite the 3.
            v = v << 8 | static_cast<unsigned char>(head[at + i]);
        }
        return v;
    };
    return {be(16), be(20)};
}

TEST_F(BrenlowLogTest, PlotDrawsAPngOfTheSizeAskedWithoutADisplay) {
    ASSERT_EQ(replay({kFixtures + "spots.log"}).exitStatus, 0);
    const std::string png = folder.file("map.png");
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const ToolRun run = log({"plot", "--out", png, "--size", "320", "--locator", "JM19HN"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(pngSize(png), std::make_pair(320u, 320u));

    // Without --locator the station's place comes from config.ini beside the log.
    std::ofstream(folder.file("config.ini")) << "[OPTIONS]\nMyLocator=jm19hn\n";
    const std::string second = folder.file("second.png");
    EXPECT_EQ(
        log({"plot", "--out", second, "--since", "2024-12-14", "--until", "2024-12-14"}).exitStatus,
        0);
    // Without --size the map is 1000 pixels square.
    EXPECT_EQ(pngSize(second), std::make_pair(1000u, 1000u));

    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"plot"}, "brenlow-log: plot needs --out FILE.png\n"},
        {{"plot", "--out", png, "--size", "20"},
         "brenlow-log: --size must be a whole number of pixels from 100 to 8000\n"},
        {{"plot", "--out", png, "--hours", "2", "--since", "2024-12-14"},
         "brenlow-log: --hours goes without --since and --until\n"},
        {{"plot", "--out", png, "--locator", "ZZ99"},
         "brenlow-log: --locator must be a Maidenhead locator such as JO22HC\n"},
    };
    for (const auto& c : cases) {
        const ToolRun bad = log(c.args);
        EXPECT_EQ(bad.exitStatus, 2) << c.message;
        EXPECT_THAT(bad.err, StartsWith(c.message));
    }
    const ToolRun unwritable =
        log({"plot", "--out", folder.file("no/such/folder.png"), "--locator", "JM19HN"});
    EXPECT_EQ(unwritable.exitStatus, 2);
    EXPECT_THAT(unwritable.err, HasSubstr("cannot write"));
}

// The history charts: the size asked (or the default), from hours written straight into the
// log; an empty log still gives a chart; a chart that is neither is a usage error.
TEST_F(BrenlowLogTest, PlotChartDrawsTheHistoryOfThePeriod) {
    {
        const auto written = StationLog::openForWriting(db, makeLocalTime(2024, 12, 14, 12, 0, 0));
        // ?2 stands three times, so one bound value fills datagrams, channel_a and channel_b. The
        // statement is declared after the log and so destroyed before it, and both are gone before
        // the tool opens the file.
        SqliteStatement insert(written->db(),
                               "INSERT INTO history(hour, datagrams, channel_a, channel_b, dx,"
                               " farthest_km) VALUES(?1, ?2, ?2, ?2, 1, ?3)");
        // Rows are keyed by the start of a whole hour since the epoch. In a zone with a half-hour
        // offset local midnight is not such an hour, hence the floor.
        const auto first =
            std::chrono::floor<std::chrono::hours>(makeLocalTime(2024, 12, 10, 0, 0, 0));
        // Every second hour over five days, 10 to 14 December: 12 rows a day and 60 in all, the
        // counts that the cases below expect.
        for (int h = 0; h < 24 * 5; h += 2) {
            insert
                .bind(1, int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                                     (first + std::chrono::hours(h)).time_since_epoch())
                                     .count()))
                .bind(2, int64_t(50 + h))
                .bind(3, int64_t(200 + h * 3));
            insert.step();
            // SQLite takes no new bindings on a statement that has been stepped until it is reset.
            insert.reset();
        }
    }
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // A single number sets the width, and the height is half of it: 400 gives 400 x 200, and the
    // default is 1000 x 500. With no period given the whole history is drawn, not just recent
    // hours.
    const struct {
        std::vector<std::string> args;
        std::pair<uint32_t, uint32_t> size;
        const char* said;
    } cases[] = {
        {{"--chart", "rate", "--since", "2024-12-12", "--until", "2024-12-12", "--size", "640x320"},
         {640, 320},
         "12 hours drawn"},
        {{"--chart", "range", "--since", "2024-12-10", "--until", "2024-12-14"},
         {1000, 500},
         "60 hours drawn"},
        {{"--chart=range", "--size", "400"}, {400, 200}, "60 hours drawn"},
        {{"--chart", "rate", "--since", "2030-01-01"}, {1000, 500}, "0 hours drawn"},
    };
    for (const auto& c : cases) {
        const std::string png = folder.file("chart.png");
        // All cases write to the same path. Without the removal, a run that drew nothing could
        // pass on the chart of the case before.
        std::filesystem::remove(png);
        std::vector<std::string> args = {"plot", "--out", png};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = log(args);
        EXPECT_EQ(run.exitStatus, 0) << c.said << ": " << run.err;
        EXPECT_THAT(run.out, HasSubstr(c.said));
        EXPECT_EQ(pngSize(png), c.size) << c.said;
    }
    // An empty value is refused like an unknown one, and each side of WIDTHxHEIGHT is checked by
    // itself: 640 is in range, 20 is not.
    const struct {
        std::vector<std::string> args;
        const char* message;
    } bad[] = {
        {{"--chart", "dx"}, "brenlow-log: --chart must be rate or range\n"},
        {{"--chart", ""}, "brenlow-log: --chart must be rate or range\n"},
        {{"--chart", "rate", "--size", "640x20"},
         "brenlow-log: --size must be PX or WIDTHxHEIGHT, each from 100 to 8000\n"},
    };
    for (const auto& c : bad) {
        std::vector<std::string> args = {"plot", "--out", folder.file("bad.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = log(args);
        EXPECT_EQ(run.exitStatus, 2) << c.message;
        EXPECT_THAT(run.err, StartsWith(c.message));
        EXPECT_THAT(run.err, HasSubstr("--chart rate|range"));
    }
    // The arguments are checked before anything is drawn, so a refused command leaves no file.
    EXPECT_FALSE(std::filesystem::exists(folder.file("bad.png")));
}
#endif

TEST_F(BrenlowLogTest, ReplayLogThatCannotBeWrittenFailsTheReplay) {
    // A plain file stands where the path needs a folder. Unlike missing permissions, this stops
    // root as well, so the test works under any user.
    std::ofstream(folder.file("file")) << "x";
    const ToolRun cannotOpen =
        runTool(kReplay, {"--callsign", "STN01", "--locator", "JM19HN", "--log",
                          folder.file("file/brenlow.sqlite"), kFixtures + "spots.log"});
    EXPECT_EQ(cannotOpen.exitStatus, 2);
    EXPECT_EQ(cannotOpen.err, "brenlow-replay: cannot open " + folder.file("file/brenlow.sqlite") +
                                  ": unable to open database file\n");

    // A disk that fills up: said once, and the replay fails.
    std::string input;
    // One reception a second from 09:00:00 to 09:59:59, the same sentence each time; i = 75 gives
    // 09:01:15. The log needs this many to outgrow the space it is given.
    for (int i = 0; i < 3600; ++i) {
        input += "2024-12-14T09:" + std::string(i / 60 % 60 < 10 ? "0" : "") +
                 std::to_string(i / 60 % 60) + ":" + (i % 60 < 10 ? "0" : "") +
                 std::to_string(i % 60) + "\t!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\n";
    }
    // No input file is named, so the lines above reach the replay as the input passed to runTool.
    const ToolRun full =
        runTool(kReplay, {"--callsign", "STN01", "--locator", "JM19HN", "--log", db}, input,
                "/dev/null", 160 * 1024);
    EXPECT_EQ(full.exitStatus, 2);
    // Many receptions follow the first failed write, yet only one line may appear on stderr.
    EXPECT_EQ(lines(full.err).size(), 1u) << full.err;
    EXPECT_THAT(full.err, StartsWith("brenlow-replay: cannot write " + db + ": "));
}

}  // namespace
}  // namespace brenlow
