#include "station_log/station_log_recorder.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "app/event_log.h"
#include "geo/bearing_cache.h"
#include "station_log/log_time.h"
#include "station_log/temp_folder.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using test_support::PayloadWriter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

std::string datagramOf(const PayloadWriter& w, char channel = 'A') {
    return test_support::sentence(w, channel) + "\r\n";
}

std::string classB(int type, int32_t mmsi, double lat, double lon) {
    PayloadWriter w;
    w.append(6, type).append(2, 0).append(30, mmsi).append(8, 0).append(10, 55).append(1, 0);
    w.appendCoordinate(28, lon).appendCoordinate(27, lat).append(12, 900).append(9, 511);
    return datagramOf(w.padTo(168));
}

std::string staticPart(int32_t mmsi, int part, const std::string& name) {
    PayloadWriter w = test_support::message(24, mmsi, 168);
    w.put(38, 2, part);
    if (part == 0) {
        w.text(40, name);
    }
    return datagramOf(w);
}

std::string aidToNavigation(int32_t mmsi, const std::string& name, double lat, double lon) {
    PayloadWriter w = test_support::message(21, mmsi, 272);
    w.text(43, name);
    w.put(164, 28, std::llround(lon * 600000)).put(192, 27, std::llround(lat * 600000));
    return datagramOf(w);
}

// A Form1 monitoring at JM19HN with a 300 km minimum, a recorder listening, and the event
// lines the replay would print beside it.
struct RecorderTest : Form1Fixture, ::testing::Test {
    TempFolder folder;
    std::string path = folder.file("brenlow.sqlite");
    std::vector<std::string> reports;
    std::ostringstream events;
    StationLogRecorder* recorder = nullptr;
    std::unique_ptr<AttachedEventLog> eventLog;

    RecorderTest() {
        clock.set(makeLocalTime(2024, 12, 14, 9, 0, 0));
        form.programVersion = "1.17";
        form.TBCallsign.setText("STN01");
        form.TBLocator.setText("JM19HN");
        form.CBQRG.setListIndex(2);
        form.CBDistance.setListIndex(0);
        eventLog = std::make_unique<AttachedEventLog>(form, events, false);
    }
    // The station's log, as the program opens it.
    bool openLog(StationLogSettings settings) {
        const bool on = station.openLog(std::move(settings));
        recorder = station.log();
        return on;
    }
    bool openLog() {
        return openLog({path, 400, false, [this](const std::string& r) { reports.push_back(r); }});
    }
    void receive(const std::string& datagram, int secondsLater = 1) {
        clock.advance(std::chrono::seconds(secondsLater));
        form.Winsock1_DataArrival(datagram);
    }
    std::vector<LoggedReception> logged() {
        recorder->flush();
        return StationLog::openReadOnly(path)->receptions("", "");
    }
};

TEST_F(RecorderTest, DxLinesWithNamesFromTheMessagesThatCarryThem) {
    ASSERT_TRUE(openLog());
    receive(staticPart(247000050, 0, "CLASS B ONE"));
    receive(staticPart(247000051, 0, "OTHER"));
    // Part B names nobody: the decoder's name is still the other ship's.
    receive(staticPart(247000050, 1, ""));
    receive(classB(18, 247000050, 43.5, 12.02));
    receive(classB(18, 247000051, 43.6, 12.03));
    receive(aidToNavigation(992471234, "BUOY NORTH", 43.7, 12.1));
    receive(classB(18, 247000050, 43.5, 12.02), 60);
    receive(test_support::sentence(test_support::positionReport(224000001, 39.5, 2.8)) + "\r\n");

    const auto rows = logged();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mmsi, 247000050);
    EXPECT_EQ(rows[0].name, "CLASS B ONE");
    EXPECT_EQ(rows[0].type, 18);
    EXPECT_EQ(rows[0].mark, "(*)");
    EXPECT_EQ(rows[0].time, "2024-12-14 09:00:04");
    EXPECT_EQ(rows[0].channel, "A");
    EXPECT_EQ(rows[1].name, "OTHER");
    EXPECT_EQ(rows[2].name, "BUOY NORTH");
    EXPECT_EQ(rows[2].type, 21);
    EXPECT_EQ(rows[3].mmsi, 247000050);
    EXPECT_EQ(rows[3].time, "2024-12-14 09:01:06");
    EXPECT_NE(rows[3].mark, "(*)");
    EXPECT_GT(rows[0].km, 300);
    EXPECT_GT(rows[0].bearing, 0);
    // One row per DX line, and a spot is marked as spotted.
    std::size_t dxLines = 0;
    std::istringstream lines(events.str());
    for (std::string line; std::getline(lines, line);) {
        dxLines += line.starts_with("DX\t");
    }
    EXPECT_EQ(dxLines, rows.size());
    EXPECT_EQ(rows[3].spotted, events.str().find("SPOT\t") != std::string::npos);
    EXPECT_EQ(recorder->stateText(), "log: brenlow.sqlite, 4 DX");
    EXPECT_TRUE(reports.empty());

    // Later flushes with nothing new write no hour again.
    recorder->flush();
    recorder->flush();
    auto log = StationLog::openReadOnly(path);
    const auto days = log->dailyStats("", "");
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].datagrams, 8);
    EXPECT_EQ(days[0].positions, 5);
    EXPECT_EQ(days[0].dx, 4);
    EXPECT_EQ(days[0].farthestKm, rows[2].km);
    const auto range = log->range("", "");
    int64_t positions = 0;
    for (const RangeSector& s : range) {
        positions += s.count;
    }
    EXPECT_EQ(positions, 5);
    EXPECT_EQ(range[static_cast<std::size_t>(rangeSector(rows[2].bearing))].mmsi, 992471234);
    EXPECT_EQ(log->db().queryInt("SELECT count(*) FROM names"), 3);
}

TEST_F(RecorderTest, NamesKnownFromAnEarlierRunNameANewDx) {
    ASSERT_TRUE(openLog());
    receive(staticPart(247000050, 0, "CLASS B ONE"));
    station.closeLog();
    Form1Fixture later;
    later.clock.set(clock.now());
    later.form.TBLocator.setText("JM19HN");
    later.form.CBDistance.setListIndex(0);
    ASSERT_TRUE(later.station.openLog({path, 400, false, {}}));
    EXPECT_EQ(later.station.names().find(247000050), "CLASS B ONE");
    later.clock.advance(std::chrono::seconds(1));
    later.station.receive(classB(18, 247000050, 43.5, 12.02));
    later.station.log()->flush();
    const auto rows = StationLog::openReadOnly(path)->receptions("", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "CLASS B ONE");
}

TEST_F(RecorderTest, CountsFollowTheDayTheyHappenedOn) {
    ASSERT_TRUE(openLog());
    clock.set(makeLocalTime(2024, 12, 14, 23, 59, 0));
    receive(test_support::sentence(test_support::positionReport(224000001, 39.5, 2.8)) + "\r\n");
    receive("junk\r\n");
    receive(classB(18, 247000050, 43.5, 12.02), 60);  // the next day
    recorder->flush();
    const auto days = StationLog::openReadOnly(path)->dailyStats("", "");
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(logDateText(days[0].day), "2024-12-15");
    EXPECT_EQ(days[0].dx, 1);
    EXPECT_EQ(logDateText(days[1].day), "2024-12-14");
    EXPECT_EQ(days[1].datagrams, 2);
    EXPECT_EQ(days[1].positions, 1);
    EXPECT_EQ(days[0].datagrams + days[1].datagrams, 3);
}

TEST_F(RecorderTest, LogThatCannotBeOpenedIsReportedOnceAndTheRoadGoesOn) {
    std::ofstream(folder.file("file")) << "x";
    EXPECT_FALSE(openLog({folder.file("file/brenlow.sqlite"), 400, false,
                          [this](const std::string& r) { reports.push_back(r); }}));
    receive(classB(18, 247000050, 43.5, 12.02));
    recorder->flush();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("station log off: cannot open " + folder.path));
    EXPECT_THAT(recorder->stateText(), HasSubstr("log off: cannot open brenlow.sqlite: "));
    EXPECT_THAT(events.str(), HasSubstr("DX\t"));
}

TEST_F(RecorderTest, DamagedFileIsReportedAndANewOneBegun) {
    std::ofstream(path) << std::string(4096, '\x01');
    ASSERT_TRUE(openLog());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(".corrupt-20241214-090000, a new log begun"));
    receive(classB(18, 247000050, 43.5, 12.02));
    EXPECT_EQ(logged().size(), 1u);
}

TEST_F(RecorderTest, WriterRemovesWhatIsOlderThanTheRetentionCountedFromTheLatestEvent) {
    const struct {
        int days;
        int64_t left;
    } cases[] = {
        {30, 2},    // the one inside 30 days, and the new DX
        {0, 2502},  // 0 keeps everything
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        const std::string file = folder.file("kept-" + std::to_string(c.days) + ".sqlite");
        {
            auto log = StationLog::openForWriting(file, clock.now());
            LogBatch old;
            for (int i = 0; i < 2500; ++i) {
                ReceptionRow r;
                r.time = clock.now() - std::chrono::days(31) + std::chrono::seconds(i);
                r.mmsi = i;
                old.receptions.push_back(r);
            }
            ReceptionRow kept;
            kept.time = clock.now() - std::chrono::days(29);
            old.receptions.push_back(kept);
            log->write(old);
        }
        ASSERT_TRUE(openLog({file, c.days, true, {}}));
        receive(classB(18, 247000050, 43.5, 12.02));
        // The writer works a batch at a time; wait for it, however slow the machine.
        int64_t left = -1;
        for (int tries = 0; tries < 600 && left != c.left; ++tries) {
            usleep(50 * 1000);
            left = StationLog::openReadOnly(file)->receptionCount();
        }
        // Whatever the writer had begun is finished once it stops.
        recorder->close();
        EXPECT_EQ(StationLog::openReadOnly(file)->receptionCount(), c.left);
    }
}

// A reception event as the station makes it, for a recorder driven without one.
ReceptionEvent measured(LocalTime time, const DxDecision& d, std::string_view dxLine) {
    ReceptionEvent e(time, d, nullptr, dxLine, d.reception.shipName);
    const LocatorBearing b = BearingCache().bearing(d.stationLocator, d.reception.shipLocator);
    e.measured = true;
    e.bearing = b.degrees;
    e.sector = b.sector;
    return e;
}

// In a child whose files may not grow past a size, as on a full disk: the failure is told
// once, the recorder goes quiet, and the child goes on. Exits with the number of reports,
// plus 10 if the recorder is still on.
int diskFullChild(const std::string& path) {
    const rlimit limit{64 * 1024, 64 * 1024};
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 100;
    }
    ManualClock clock(makeLocalTime(2024, 12, 14, 9, 0, 0));
    int reports = 0;
    StationLogRecorder recorder(
        clock, StationLogSettings{path, 400, false, [&](const std::string& r) {
                                      reports += r.find("off") != std::string::npos;
                                  }});
    if (!recorder.open()) {
        return 101;
    }
    DxDecision d;
    d.decoded = true;
    d.outcome = DxOutcome::kDx;
    d.reception.shipName = std::string(20, 'N');
    d.reception.shipLocator = "JN63GM";
    d.reception.distanceKm = 800;
    d.stationLocator = "JM19HN";
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 500; ++i) {
            d.reception.mmsi = round * 1000 + i;
            clock.advance(std::chrono::seconds(1));
            recorder.reception(measured(clock.now(), d, "a DX line"));
        }
        recorder.flush();
    }
    return reports + (recorder.on() ? 10 : 0);
}

TEST_F(RecorderTest, FullDiskIsReportedOnceAndTheLogGoesOff) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(diskFullChild(path));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // What was committed before is whole.
    SqliteDb db(path, true, false);
    SqliteStatement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), "ok");
}

// A child writing a busy station's log on its writer thread until it is killed: some 50,000
// positions a second, a DX in four, a fleet of named ships.
[[noreturn]] void writeUntilKilled(const std::string& path, int round) {
    SystemClock clock;
    StationLogRecorder recorder(clock,
                                StationLogSettings{path, 400, true, [](const std::string& r) {
                                                       std::fprintf(stderr, "%s\n", r.c_str());
                                                       _exit(4);
                                                   }});
    if (!recorder.open()) {
        _exit(3);
    }
    DxDecision d;
    d.decoded = true;
    d.reception.shipLocator = "JN63GM";
    d.reception.distanceKm = 800;
    d.stationLocator = "JM19HN";
    for (int32_t i = 0;; ++i) {
        d.outcome = i % 4 == 0 ? DxOutcome::kDx : DxOutcome::kNearby;
        d.reception.mmsi = round * 1000000 + i % 3000;
        recorder.rawLine("line");
        recorder.keepName(d.reception.mmsi, "NAME " + std::to_string(i % 3000), clock.now());
        recorder.reception(
            measured(clock.now(), d, d.outcome == DxOutcome::kDx ? "a DX line" : ""));
        if (i % 64 == 0) {
            usleep(1000);
        }
    }
}

// The receptions committed to the log at `path`; -1 while there is no log to read yet.
int64_t committedReceptions(const std::string& path) {
    try {
        SqliteDb db(path, true, false);
        return db.queryInt("SELECT count(*) FROM receptions");
    } catch (const SqliteError&) {
        return -1;
    }
}

TEST(StationLogKillTest, KilledAtAnyMomentTheFileStaysWhole) {
    TempFolder folder;
    const std::string path = folder.file("brenlow.sqlite");
    std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> pause(0, 1200);
    int64_t before = 0;
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            writeUntilKilled(path, round);
        }
        ASSERT_GT(pid, 0);
        // Once the child has committed, however busy the machine: then anywhere in the
        // second-long rounds of its writing.
        bool committed = false;
        for (int tries = 0; tries < 1200 && !committed; ++tries) {
            usleep(50 * 1000);
            committed = committedReceptions(path) > before;
        }
        if (committed) {
            usleep(static_cast<useconds_t>(pause(rng)) * 1000);
        }
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " exited " << WEXITSTATUS(status);
        ASSERT_TRUE(committed) << "round " << round << ": nothing committed";

        SqliteDb db(path, false, false);
        SqliteStatement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.columnText(0), "ok") << "round " << round;
        const int64_t rows = db.queryInt("SELECT count(*) FROM receptions");
        EXPECT_GE(rows, before) << "round " << round;
        before = rows;
    }
    EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace brenlow

namespace brenlow {
namespace {

TEST(LogRetentionSettingTest, WholeDaysOrTheDefault) {
    const struct {
        const char* value;
        int days;
    } cases[] = {
        {"?", 400},     {"", 400},   {"30", 30},   {"0", 0},     {"36525", 36525},
        {"36526", 400}, {"-1", 400}, {"12x", 400}, {" 30", 400}, {"99999999999", 400},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLogRetentionDays(c.value), c.days) << '"' << c.value << '"';
    }
}

}  // namespace
}  // namespace brenlow
