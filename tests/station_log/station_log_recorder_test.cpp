/*
 * Drives the station log recorder with received datagrams or ready-made events and reads the
 * SQLite file back through connections of its own. In the fixture a datagram goes through the
 * station to the form and the recorder, and rows wait in memory until they are written. With the
 * writer thread off, a flush or a close does the writing, so a test must flush before it reads;
 * with it on, tests poll until the result appears. The harshest cases run the recorder in a forked
 * child, on a disk that fills up or until it is killed.
 */
#include "station_log/station_log_recorder.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "geo/bearing_cache.h"
#include "outputs/event_log.h"
#include "station_log/log_time.h"
#include "station_log/temp_folder.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using test_support::PayloadWriter;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The builders give a bare sentence; the line end is added here because the station is fed whole
// datagrams.
std::string datagramOf(const PayloadWriter& w, char channel = 'A') {
    return test_support::sentence(w, channel) + "\r\n";
}

// Longitude goes into the message before latitude, the reverse of the parameters. The fields
// written add up to 133 bits, and the padding brings them to the 168 of a class B position report.
std::string classB(int type, int32_t mmsi, double lat, double lon) {
    PayloadWriter w;
    w.append(6, type).append(2, 0).append(30, mmsi).append(8, 0).append(10, 55).append(1, 0);
    w.appendCoordinate(28, lon).appendCoordinate(27, lat).append(12, 900).append(9, 511);
    return datagramOf(w.padTo(168));
}

// Only part 0 has room for a name at bit 40; for part 1 the name argument is ignored.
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
    // Positions are sent in 1/10000 minute, 600000 to the degree, so 43.7 becomes 26220000.
    // Rounding matters, since the product can fall just below the whole number and a plain cast
    // would lose one unit.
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
    // Not owned: it points at the station's log, is null until openLog has run, and is taken anew
    // at each opening.
    StationLogRecorder* recorder = nullptr;
    // Declared after events, the stream it writes to, so that it is destroyed first.
    std::unique_ptr<AttachedEventLog> eventLog;

    RecorderTest() {
        // The clock moves only when told to, so the times expected below can be counted from
        // 09:00:00.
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
        // Taken even if opening failed, because the recorder is still asked for its state then.
        recorder = station.log();
        return on;
    }
    bool openLog() {
        // Keeps 400 days and runs no writer thread, so rows reach the file just when a test
        // flushes or closes.
        return openLog({path, 400, false, [this](const std::string& r) { reports.push_back(r); }});
    }
    void receive(const std::string& datagram, int secondsLater = 1) {
        // The clock moves before the datagram arrives, so the first one with the default step is
        // heard at 09:00:01.
        clock.advance(std::chrono::seconds(secondsLater));
        station.receive(datagram);
    }
    std::vector<LoggedReception> logged() {
        // Without the flush the rows would still be in memory, and the second connection would not
        // see them.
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
    // Too near for a DX: it adds a datagram and a position to the day but no row.
    receive(test_support::sentence(test_support::positionReport(224000001, 39.5, 2.8)) + "\r\n");

    const auto rows = logged();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].mmsi, 247000050);
    EXPECT_EQ(rows[0].name, "CLASS B ONE");
    EXPECT_EQ(rows[0].type, 18);
    EXPECT_EQ(rows[0].mark, "(*)");
    // The three static messages took seconds 1 to 3, so the first position falls on second 4.
    EXPECT_EQ(rows[0].time, "2024-12-14 09:00:04");
    EXPECT_EQ(rows[0].channel, "A");
    EXPECT_EQ(rows[1].name, "OTHER");
    EXPECT_EQ(rows[2].name, "BUOY NORTH");
    EXPECT_EQ(rows[2].type, 21);
    EXPECT_EQ(rows[3].mmsi, 247000050);
    // Two more positions bring the clock to 09:00:06, and the 60 second step to 09:01:06.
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
    // The form may or may not have spotted the ship; the row has to agree with the event lines
    // either way.
    EXPECT_EQ(rows[3].spotted, events.str().find("SPOT\t") != std::string::npos);
    EXPECT_EQ(recorder->stateText(), "log: brenlow.sqlite, 4 DX");
    EXPECT_TRUE(reports.empty());

    // Later flushes with nothing new write no hour again.
    recorder->flush();
    recorder->flush();
    auto log = StationLog::openReadOnly(path);
    const auto days = log->dailyStats("", "");
    ASSERT_EQ(days.size(), 1u);
    // Three static messages, three class B positions, one aid to navigation and one nearby ship
    // make 8 datagrams, of which 5 hold a position.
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
    // The buoy is the farthest of all, so it must also hold the sector its bearing falls in.
    EXPECT_EQ(range[static_cast<std::size_t>(rangeSector(rows[2].bearing))].mmsi, 992471234);
    EXPECT_EQ(log->db().queryInt("SELECT count(*) FROM ships WHERE heard IS NOT NULL"), 3);
}

TEST_F(RecorderTest, NamesKnownFromAnEarlierRunNameANewDx) {
    ASSERT_TRUE(openLog());
    receive(staticPart(247000050, 0, "CLASS B ONE"));
    // No flush comes before this: closing itself has to write the waiting name, or the next run
    // could not find it.
    station.closeLog();
    Form1Fixture later;
    later.clock.set(clock.now());
    later.form.TBLocator.setText("JM19HN");
    later.form.CBDistance.setListIndex(0);
    ASSERT_TRUE(later.station.openLog({path, 400, false, {}}));
    // The name is there before anything is received, so it was loaded as the log was opened.
    EXPECT_EQ(later.station.names().find(247000050), "CLASS B ONE");
    later.clock.advance(std::chrono::seconds(1));
    later.station.receive(classB(18, 247000050, 43.5, 12.02));
    later.station.log()->flush();
    const auto rows = StationLog::openReadOnly(path)->receptions("", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "CLASS B ONE");
}

// The first two datagrams arrive at 23:59:01 and 23:59:02, and the third a minute later at
// 00:00:02. Days come back newest first, and the junk counts as a datagram but not as a position.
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

TEST_F(RecorderTest, HoursAddUpToTheDaysTheyBelongTo) {
    ASSERT_TRUE(openLog());
    // A day with quiet hours, ending past midnight; each burst begins just before an hour
    // turns, so that its spot falls in the next hour (into the next day at 23:59).
    int32_t ship = 247000100;
    for (const int hour : {9, 10, 13, 22, 23, 24}) {
        // For hour 9 this is 08:59:30: four datagrams arrive by 08:59:34 and the last two at
        // 09:00:34 and 09:00:35. For hour 24 those two fall on the 15th.
        clock.set(makeLocalTime(2024, 12, 14, 0, 59, 30) + std::chrono::hours(hour - 1));
        // The odd bursts fail to send and the even ones succeed, so that both kinds of spot are
        // counted.
        if (hour % 2 == 1) {
            winsock2.sendError = SocketError{10065, "No route to host"};
        } else {
            winsock2.sendError.reset();
        }
        receive("junk\r\n");
        receive(staticPart(ship, 0, "NAMED"));
        receive(classB(18, ship, 43.5, 12.02));
        // The latitude grows with the hour, up to 45.1 in the last burst, which makes that burst's
        // second ship the farthest of the whole run.
        receive(classB(18, ship + 1000, 43.9 + hour * 0.05, 12.4));
        receive(classB(18, ship, 43.5, 12.02), 60);  // confirmed: spotted
        receive(test_support::sentence(test_support::positionReport(224000001, 39.5, 2.8)) +
                "\r\n");
        ++ship;
    }
    recorder->flush();
    auto log = StationLog::openReadOnly(path);
    const auto days = log->dailyStats("", "");
    const auto hours = log->history(LocalTime{}, makeLocalTime(2025, 1, 1));
    ASSERT_EQ(days.size(), 2u);
    // Six bursts touch two hours each, but 9, 22 and 23 are shared by two bursts, which leaves
    // nine hours. The quiet hours between them have no entry.
    ASSERT_EQ(hours.size(), 9u);
    int64_t spotsSent = 0;
    int64_t spotsFailed = 0;
    for (const DayCounts& day : days) {
        SCOPED_TRACE(logDateText(day.day));
        DayCounts sum{day.day};
        for (const HistoryHour& h : hours) {
            if (std::chrono::floor<std::chrono::days>(h.hour) != day.day) {
                continue;
            }
            sum.datagrams += h.datagrams;
            sum.positions += h.positions;
            sum.dx += h.dx;
            // A day has one number for its spots, while an hour keeps sent and failed apart.
            sum.spots += h.spotsSent + h.spotsFailed;
            sum.farthestKm = std::max(sum.farthestKm, h.farthestKm);
            spotsSent += h.spotsSent;
            spotsFailed += h.spotsFailed;
            // Each datagram is counted under exactly one of the three, junk and bad checksums
            // under the last.
            EXPECT_EQ(h.channelA + h.channelB + h.channelOther, h.datagrams);
        }
        EXPECT_EQ(sum.datagrams, day.datagrams);
        EXPECT_EQ(sum.positions, day.positions);
        EXPECT_EQ(sum.dx, day.dx);
        EXPECT_EQ(sum.spots, day.spots);
        EXPECT_EQ(sum.farthestKm, day.farthestKm);
    }
    // The fixture holds what it should: every kind counted, on both days.
    EXPECT_EQ(days[0].datagrams + days[1].datagrams, 36);
    EXPECT_GT(days[0].spots, 0);
    EXPECT_GT(spotsSent, 0);
    EXPECT_GT(spotsFailed, 0);
    // The farthest of an hour names its ship.
    const auto farthest = std::max_element(
        hours.begin(), hours.end(),
        [](const HistoryHour& a, const HistoryHour& b) { return a.farthestKm < b.farthestKm; });
    EXPECT_EQ(farthest->farthestMmsi, 247000100 + 5 + 1000);
}

TEST_F(RecorderTest, HoursCountDatagramsByChannelAndMessageType) {
    const std::string position =
        test_support::sentence(test_support::positionReport(224000001, 39.5, 2.8));
    std::string badSum = position;
    // Swaps the last checksum digit for another that is sure to differ, and leaves the rest of the
    // sentence valid.
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    const auto twoParts = test_support::staticDataSentences(224000002, "TWO PARTS");
    const auto on = [](char channel) {
        return test_support::sentence(test_support::positionReport(1, 39.5, 2.8), channel);
    };
    // A sentence with no channel at all.
    const PayloadWriter w = test_support::positionReport(2, 39.5, 2.8);
    std::string noChannel = "!AIVDM,1,1,,," + w.payload() + ",0*00";
    // The 00 only holds the place; the sentence needs its true checksum, or it would be counted
    // like the bad one and not as type 1.
    noChannel.replace(noChannel.size() - 2, 2, modAIS::NMEA_CHECKSUM(noChannel));
    const struct {
        const char* what;
        std::vector<std::string> datagrams;
        int64_t a, b, other;
        // Types count decoded messages, not datagrams: the two-part message is two datagrams on B
        // but a single message of type 5.
        std::map<int, int64_t> types;
    } cases[] = {
        {"a position on A", {position}, 1, 0, 0, {{1, 1}}},
        {"a position on B", {on('B')}, 0, 1, 0, {{1, 1}}},
        {"class B on A", {classB(18, 247000050, 43.5, 12.02)}, 1, 0, 0, {{18, 1}}},
        {"two parts on B: one message", twoParts, 0, 2, 0, {{5, 1}}},
        {"a tag block before it", {"\\s:rx1,c:1700000000*7B\\" + position}, 1, 0, 0, {{1, 1}}},
        {"bytes before it", {"xx" + position}, 1, 0, 0, {{1, 1}}},
        {"channels 1, 2 and none", {on('1'), on('2'), noChannel}, 0, 0, 3, {{1, 3}}},
        {"a bad checksum", {badSum}, 0, 0, 1, {}},
        {"no AIS sentence", {"$GPGGA,1,2,3*00", "", "junk"}, 0, 0, 3, {}},
    };
    ASSERT_TRUE(openLog());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Each case gets an hour of its own, so the hour at index i belongs to case i.
        clock.set(makeLocalTime(2024, 12, 14, static_cast<int>(i), 0, 0));
        for (const std::string& d : cases[i].datagrams) {
            receive(d.ends_with("\r\n") ? d : d + "\r\n");
        }
    }
    recorder->flush();
    const auto hours = StationLog::openReadOnly(path)->history(LocalTime{}, clock.now());
    ASSERT_EQ(hours.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const HistoryHour& h = hours[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(h.datagrams, static_cast<int64_t>(c.datagrams.size()));
        EXPECT_EQ(h.channelA, c.a);
        EXPECT_EQ(h.channelB, c.b);
        EXPECT_EQ(h.channelOther, c.other);
        EXPECT_EQ(h.types, c.types);
    }
}

TEST_F(RecorderTest, LogThatCannotBeOpenedIsReportedOnceAndTheRoadGoesOn) {
    // A plain file stands where the path needs a folder, so the log cannot be created below it.
    std::ofstream(folder.file("file")) << "x";
    EXPECT_FALSE(openLog({folder.file("file/brenlow.sqlite"), 400, false,
                          [this](const std::string& r) { reports.push_back(r); }}));
    receive(classB(18, 247000050, 43.5, 12.02));
    recorder->flush();
    // The reception and the flush after the failed opening add no further report.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr("station log off: cannot open " + folder.path));
    EXPECT_THAT(recorder->stateText(), HasSubstr("log off: cannot open brenlow.sqlite: "));
    // The form works on without a log: its DX line is still printed.
    EXPECT_THAT(events.str(), HasSubstr("DX\t"));
}

TEST_F(RecorderTest, DamagedFileIsReportedAndANewOneBegun) {
    // These bytes are no SQLite header, so the file exists but cannot be opened as a database.
    std::ofstream(path) << std::string(4096, '\x01');
    StationLogSettings settings{path, 400, false,
                                [this](const std::string& r) { reports.push_back(r); }};
    // The name of the file set aside carries a wall clock time, which can be predicted only with
    // the test's own clock.
    settings.wallClock = &clock;
    ASSERT_TRUE(openLog(std::move(settings)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_THAT(reports[0], HasSubstr(".corrupt-20241214-090000, a new log begun"));
    receive(classB(18, 247000050, 43.5, 12.02));
    EXPECT_EQ(logged().size(), 1u);
}

TEST_F(RecorderTest, WriterRemovesWhatIsOlderThanTheRetentionCountedFromTheLatestEvent) {
    const struct {
        // The 2500 rows begin 31 days back, one second apart, so all of them are past a limit of
        // 30 days. The rows 29 days and one hour old stay, and with the new DX that makes 3, or
        // 2503 when nothing is removed.
        int days;
        int64_t left;
    } cases[] = {
        {30, 3},    // the two inside 30 days, and the new DX
        {0, 2503},  // 0 keeps everything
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
            // The log was written an hour ago: the clock is to be trusted.
            kept.time = clock.now() - std::chrono::hours(1);
            old.receptions.push_back(kept);
            log->write(old);
        }
        ASSERT_TRUE(openLog({file, c.days, true, {}}));
        // This DX also supplies the newest time heard, from which the retention is counted.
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
    // Bearing and sector are worked out here from the two locators and flagged as measured, the
    // work a station would otherwise have done.
    ReceptionEvent e(time, d, nullptr, dxLine, d.reception.shipName);
    const LocatorBearing b = BearingCache().bearing(d.stationLocator, d.reception.shipLocator);
    e.measured = true;
    e.bearing = b.degrees;
    e.sector = b.sector;
    return e;
}

// A DX decision far enough away, for a recorder driven without a station.
DxDecision farDx() {
    DxDecision d;
    d.decoded = true;
    d.outcome = DxOutcome::kDx;
    // Twenty characters fill the whole name field of an AIS static message, so the rows are of
    // realistic size.
    d.reception.shipName = std::string(20, 'N');
    d.reception.shipLocator = "JN63GM";
    d.reception.distanceKm = 800;
    d.stationLocator = "JM19HN";
    return d;
}

// In a child whose files may not grow past a size, as on a full disk that is later freed:
// rounds of DX while the disk is full, then room again. Each report goes on a line of
// `reportFile`; exits 0 unless the recorder went off.
constexpr int kFullDiskRounds = 12;
// Twelve rounds of 500 make 6000 rows, twice the bound below, so that some have to be dropped
// while the file cannot grow.
constexpr int kFullDiskRound = 500;
constexpr std::size_t kFullDiskBound = 3000;

// Each exit code from 100 up names the step that went wrong, since the parent sees nothing else of
// the child's state.
int diskFullChild(const std::string& path, const std::string& reportFile) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    // Only the soft limit is lowered; the hard one stays, so the child may raise it again later
    // without special rights.
    limit.rlim_cur = 128 * 1024;
    // Going past the limit raises a signal that ends the process by default; ignored, the write
    // fails with an error instead, as the recorder would see on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 100;
    }
    ManualClock clock(makeLocalTime(2024, 12, 14, 9, 0, 0));
    std::ofstream reports(reportFile);
    StationLogSettings settings{path, 400, false,
                                [&](const std::string& r) { reports << r << std::endl; }};
    settings.maxPendingRows = kFullDiskBound;
    StationLogRecorder recorder(clock, std::move(settings));
    if (!recorder.open()) {
        return 101;
    }
    DxDecision d = farDx();
    for (int round = 0; round < kFullDiskRounds; ++round) {
        for (int i = 0; i < kFullDiskRound; ++i) {
            // The MMSI is the running number of the DX, 0 to 5999, from which the parent can tell
            // which rows were kept and in what order.
            d.reception.mmsi = round * kFullDiskRound + i;
            clock.advance(std::chrono::seconds(1));
            recorder.reception(measured(clock.now(), d, "a DX line"));
        }
        recorder.flush();
    }
    // Read before the limit is lifted: the flushes must have been failing by now, or the test
    // would prove nothing.
    const bool full = !recorder.failure().empty();
    limit.rlim_cur = unlimited;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        return 102;
    }
    // With room again, one flush has to write all that waited and clear the failure.
    recorder.flush();
    if (!full || !recorder.failure().empty()) {
        return 103;
    }
    return recorder.on() ? 0 : 104;
}

TEST_F(RecorderTest, FullDiskKeepsRowsUpToTheBoundAndWritingResumesWhenThereIsRoom) {
    const std::string reportFile = folder.file("reports.txt");
    const pid_t pid = fork();
    if (pid == 0) {
        // Leaves without running destructors or the rest of the test program, which would
        // otherwise remove the parent's folder from within the child.
        _exit(diskFullChild(path, reportFile));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    std::vector<std::string> said;
    std::ifstream in(reportFile);
    for (std::string line; std::getline(in, line);) {
        said.push_back(line);
    }
    // Delayed, full, resumed: each said once.
    ASSERT_EQ(said.size(), 3u) << ::testing::PrintToString(said);
    EXPECT_THAT(said[0], HasSubstr("station log writing delayed: cannot write " + path + ": "));
    EXPECT_THAT(said[0], HasSubstr("up to 3000 rows are kept"));
    EXPECT_EQ(said[1],
              "station log: 3000 rows wait to be written, the most it keeps; further rows are "
              "dropped and counted");
    const std::string resumed = "station log writing resumed; ";
    ASSERT_THAT(said[2], ::testing::StartsWith(resumed));
    // The conversion stops at the blank after the number, so the words that follow do no harm.
    const int64_t dropped = std::stoll(said[2].substr(resumed.size()));
    EXPECT_THAT(said[2], HasSubstr(" rows were dropped while it waited (at most 3000 are kept)"));

    // What was written is whole, and every DX is either in it or counted as dropped: the
    // first ones, in the order they were heard.
    SqliteDb db(path, true, false);
    SqliteStatement check(db, "PRAGMA integrity_check");
    ASSERT_TRUE(check.step());
    EXPECT_EQ(check.columnText(0), "ok");
    const int64_t total = kFullDiskRounds * kFullDiskRound;
    EXPECT_GT(dropped, 0);
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM receptions") + dropped, total);
    // The numbers start at 0, so the highest one written plus 1 is the count written if the first
    // rows were kept. With 1000 dropped, for example, the highest would be 4999.
    EXPECT_EQ(db.queryInt("SELECT max(s.mmsi) FROM receptions r JOIN ships s ON s.id = r.ship") +
                  1 + dropped,
              total);
    // Row ids start at 1, so a row in its proper place has an id one above its MMSI; any other
    // shows a gap or a swapped pair.
    EXPECT_EQ(db.queryInt("SELECT count(*) FROM receptions r JOIN ships s ON s.id = r.ship"
                          " WHERE s.mmsi <> r.id - 1"),
              0);
    // The day's count includes the dropped rows: losing a row does not lose its count.
    EXPECT_EQ(db.queryInt("SELECT dx FROM daily_stats"), total);
}

TEST_F(RecorderTest, RowsBeyondTheBoundAreDroppedCountedAndToldOnce) {
    StationLogSettings settings{path, 400, false,
                                [this](const std::string& r) { reports.push_back(r); }};
    settings.maxPendingRows = 5;
    ASSERT_TRUE(openLog(std::move(settings)));
    // Eight DX arrive with no flush between them: five fill the queue and three are dropped.
    for (int i = 0; i < 8; ++i) {
        receive(classB(18, 247000050 + i, 43.5, 12.02));
    }
    recorder->flush();
    EXPECT_EQ(logged().size(), 5u);  // a flush with nothing dropped since the last
    EXPECT_EQ(recorder->droppedRows(), 3u);
    receive(classB(18, 247000060, 43.5, 12.02));
    recorder->flush();
    // The flush emptied the queue, so the ninth DX has room again.
    EXPECT_EQ(logged().size(), 6u);
    EXPECT_THAT(reports,
                ElementsAre("station log: 5 rows wait to be written, the most it keeps; further "
                            "rows are dropped and counted",
                            "station log: 3 rows were dropped while writing caught up (at most 5 "
                            "are kept)"));
    // The state counts the rows kept, 5 and 1, and not the nine DX heard.
    EXPECT_EQ(recorder->stateText(), "log: brenlow.sqlite, 6 DX");
}

// Reports said on the writer thread, read on the test's.
struct SharedReports {
    std::mutex mutex;
    std::vector<std::string> said;

    std::function<void(const std::string&)> sink() {
        // The function holds a pointer to this object, so the object must outlive the recorder
        // that calls it.
        return [this](const std::string& r) {
            std::lock_guard lock(mutex);
            said.push_back(r);
        };
    }
    std::vector<std::string> all() {
        // The copy is made under the lock, so the caller can look through it while the writer adds
        // more.
        std::lock_guard lock(mutex);
        return said;
    }
    std::size_t count(std::string_view part) {
        std::lock_guard lock(mutex);
        return static_cast<std::size_t>(std::count_if(
            said.begin(), said.end(),
            [part](const std::string& r) { return r.find(part) != std::string::npos; }));
    }
};

// Waits, however slow the machine, until `done` holds; false if it never does.
template <typename Condition>
bool eventually(Condition done) {
    // 1200 tries of 50 ms make about a minute, with a last look after the final sleep.
    for (int tries = 0; tries < 1200; ++tries) {
        if (done()) {
            return true;
        }
        usleep(50 * 1000);
    }
    return done();
}

// Declared ahead because it is defined further down, among the helpers of the kill test.
int64_t committedReceptions(const std::string& path);

TEST_F(RecorderTest, LockHeldByAnotherProgramDelaysWritingWithoutLosingRows) {
    SharedReports shared;
    ASSERT_TRUE(openLog({path, 400, true, shared.sink()}));
    receive(classB(18, 247000050, 43.5, 12.02));
    // The first row must be in the file before the lock is taken, so that the delay concerns only
    // the later ones.
    ASSERT_TRUE(eventually([&] { return committedReceptions(path) == 1; }));

    // As `sqlite3 FILE 'BEGIN EXCLUSIVE; ...'` would, for as long as it takes.
    SqliteDb other(path, false, false);
    // The writer may be busy just then; with this the lock is waited for and not refused at once.
    sqlite3_busy_timeout(other.handle(), 60000);
    other.exec("BEGIN EXCLUSIVE");
    receive(classB(18, 247000051, 43.5, 12.02));
    ASSERT_TRUE(eventually([&] { return shared.count("writing delayed") == 1; }))
        << ::testing::PrintToString(shared.all());
    EXPECT_THAT(shared.all()[0],
                ::testing::StartsWith("station log writing delayed: cannot write " + path +
                                      ": database is locked; up to 100000 rows are kept"));
    // The second DX is counted although it still waits in memory.
    EXPECT_EQ(recorder->stateText(),
              "log: brenlow.sqlite, 2 DX, writing delayed: database is locked");
    EXPECT_THAT(recorder->failure(), HasSubstr("database is locked"));
    for (int i = 2; i < 6; ++i) {
        receive(classB(18, 247000050 + i, 43.5, 12.02));
    }
    // The file can still be read while the lock is held, and shows that nothing more was
    // committed.
    EXPECT_EQ(committedReceptions(path), 1);
    other.exec("COMMIT");

    // The two first ships and the four sent during the lock make six.
    ASSERT_TRUE(eventually([&] { return committedReceptions(path) == 6; }));
    ASSERT_TRUE(eventually([&] { return shared.count("resumed") == 1; }));
    // Closing ends the writer, so no report can come in while the last ones are checked.
    recorder->close();
    EXPECT_EQ(shared.count("writing delayed"), 1u);
    EXPECT_EQ(shared.all().back(), "station log writing resumed; no row was lost");
    EXPECT_EQ(shared.all().size(), 2u) << ::testing::PrintToString(shared.all());
    const auto rows = StationLog::openReadOnly(path)->receptions("", "");
    ASSERT_EQ(rows.size(), 6u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].mmsi, 247000050 + static_cast<int64_t>(i));
    }
}

// A lock that stays: the writer tries again after 1, 2, 4... seconds of its clock, and not
// before; so a locked or full disk is not hammered every second for days.
TEST_F(RecorderTest, AFailedWriteIsTriedAgainAfterPausesThatDouble) {
    using Steady = std::chrono::steady_clock;
    // Shared with the writer, which may outlive this body when an assertion fails.
    const auto steadyNs =
        std::make_shared<std::atomic<int64_t>>(std::chrono::nanoseconds(1000s).count());
    // Captures the shared pointer by value, so the time it reads stays alive as long as the
    // recorder keeps this function.
    const auto steady = [steadyNs] {
        return Steady::time_point(std::chrono::nanoseconds(steadyNs->load()));
    };
    const auto advance = [steadyNs](std::chrono::seconds by) {
        *steadyNs += std::chrono::nanoseconds(by).count();
    };
    SharedReports shared;
    StationLogSettings settings{path, 400, true, shared.sink()};
    // The pauses are measured on this clock alone, so the test decides when a try is due.
    settings.steadyClock = steady;
    ASSERT_TRUE(openLog(std::move(settings)));
    // Closed before `shared` goes, however the test ends.
    const std::unique_ptr<Station, void (*)(Station*)> closeAtEnd(
        &station, [](Station* s) { s->closeLog(); });
    receive(classB(18, 247000050, 43.5, 12.02));
    ASSERT_TRUE(eventually([&] { return committedReceptions(path) == 1; }));
    // No value means that no write is waiting to be tried again.
    EXPECT_EQ(recorder->nextWriteTry(), std::nullopt);

    SqliteDb other(path, false, false);
    sqlite3_busy_timeout(other.handle(), 60000);
    other.exec("BEGIN EXCLUSIVE");
    receive(classB(18, 247000051, 43.5, 12.02));
    ASSERT_TRUE(eventually([&] { return recorder->nextWriteTry().has_value(); }));
    EXPECT_EQ(recorder->nextWriteTry(), steady() + 1s);
    // While its clock stands still, the writer's rounds pass without a try.
    usleep(2500 * 1000);
    EXPECT_EQ(recorder->nextWriteTry(), steady() + 1s);
    for (const auto pause : {2s, 4s, 8s}) {
        // Half of the new pause is the pause just waited for: 1 s brings the second try, which
        // fails and sets the next 2 s ahead, then 2 s brings 4 and 4 s brings 8.
        advance(pause / 2);
        ASSERT_TRUE(eventually([&] { return recorder->nextWriteTry() == steady() + pause; }))
            << "after " << (pause / 2).count() << " s: next try in "
            << std::chrono::duration_cast<std::chrono::seconds>(
                   recorder->nextWriteTry().value_or(steady()) - steady())
                   .count()
            << " s, not " << pause.count();
    }
    // The lock goes before the clock moves, so that the try due after 8 s is the one that
    // succeeds.
    other.exec("COMMIT");
    advance(8s);
    ASSERT_TRUE(eventually([&] { return committedReceptions(path) == 2; }));
    EXPECT_TRUE(eventually([&] { return !recorder->nextWriteTry(); }));
    EXPECT_EQ(shared.count("writing delayed"), 1u);
    EXPECT_EQ(shared.count("resumed; no row was lost"), 1u);
}

// A pause that is no power of two is capped as well: 20 would double to 40 and becomes 32.
TEST(RetryPauseTest, DoublesFromOneSecondUpTo32) {
    using std::chrono::seconds;
    const struct {
        std::optional<seconds> previous;
        seconds next;
    } cases[] = {
        {std::nullopt, seconds(1)}, {seconds(1), seconds(2)},   {seconds(2), seconds(4)},
        {seconds(8), seconds(16)},  {seconds(16), seconds(32)}, {seconds(32), seconds(32)},
        {seconds(20), seconds(32)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nextRetryPause(c.previous), c.next) << (c.previous ? c.previous->count() : -1);
    }
}

TEST_F(RecorderTest, RowsStillLockedOutWhenTheLogClosesAreCountedAsLost) {
    ASSERT_TRUE(openLog());
    SqliteDb other(path, false, false);
    // No writer thread runs here, so nothing competes for the lock and no timeout is needed.
    other.exec("BEGIN EXCLUSIVE");
    receive(classB(18, 247000050, 43.5, 12.02));
    receive(classB(18, 247000051, 43.5, 12.02));
    // Closing makes the first and last try: it reports the delay, then gives up the two rows and
    // counts them.
    station.closeLog();
    other.exec("COMMIT");
    ASSERT_EQ(reports.size(), 2u) << ::testing::PrintToString(reports);
    EXPECT_THAT(reports[0], ::testing::StartsWith("station log writing delayed: "));
    EXPECT_EQ(reports[1], "station log: 2 rows could not be written before closing: cannot write " +
                              path + ": database is locked");
    // Zero and not -1: the log itself can be read, it just holds no reception.
    EXPECT_EQ(committedReceptions(path), 0);
}

TEST_F(RecorderTest, RetentionIsSkippedWhenTheClockRunsFarAheadOfTheLog) {
    {
        auto log = StationLog::openForWriting(path, clock.now());
        LogBatch batch;
        // The newest row is written at the present time, which is the time the report must name as
        // the newest in the log.
        for (int days : {300, 2, 0}) {
            ReceptionRow r;
            r.time = clock.now() - std::chrono::days(days);
            r.mmsi = days;
            batch.receptions.push_back(r);
        }
        log->write(batch);
    }
    // As with libfaketime: the machine's clock years ahead.
    clock.advance(std::chrono::days(800));
    SharedReports shared;
    ASSERT_TRUE(openLog({path, 30, true, shared.sink()}));
    receive(classB(18, 247000050, 43.5, 12.02));
    ASSERT_TRUE(eventually([&] { return shared.count("retention skipped") == 1; }))
        << ::testing::PrintToString(shared.all());
    recorder->close();
    // With retention running, a limit of 30 days would have removed all three old rows; skipped,
    // it leaves them beside the new DX.
    EXPECT_EQ(committedReceptions(path), 4);
    EXPECT_THAT(shared.all(),
                ElementsAre("station log retention skipped: the newest time heard, 2027-02-22 "
                            "09:00:01, lies more than a day beyond the newest the log held, "
                            "2024-12-14 09:00:00; nothing is removed while the clock may be "
                            "wrong (if it is right, retention runs at the next start)"));
}

// The limit is the newest logged time plus a day plus the length of the run, and the limit itself
// still passes: a run of 7 days allows 8 days ahead, and one hour more is refused. An empty log
// has nothing to compare with and is accepted.
TEST(RetentionClockTest, TheNewestTimeHeardMayRunAheadOfTheLogByADayAndTheRunSince) {
    using std::chrono::hours;
    const LocalTime logged = makeLocalTime(2024, 12, 14, 9, 0, 0);
    const struct {
        const char* name;
        LocalTime heard;
        std::optional<LocalTime> newestLogged;
        std::chrono::steady_clock::duration run;
        bool plausible;
    } cases[] = {
        {"empty log", logged + std::chrono::days(800), std::nullopt, {}, true},
        {"behind the log", logged - hours(5), logged, {}, true},
        {"a day ahead", logged + hours(24), logged, {}, true},
        {"a day ahead and a moment",
         logged + hours(24) + std::chrono::milliseconds(1),
         logged,
         {},
         false},
        {"800 days ahead", logged + std::chrono::days(800), logged, hours(2), false},
        {"a week's run", logged + hours(24 * 8), logged, hours(24 * 7), true},
        {"a week's run and an hour", logged + hours(24 * 8 + 1), logged, hours(24 * 7), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(retentionClockPlausible(c.heard, c.newestLogged, c.run), c.plausible) << c.name;
    }
}

// A child writing a busy station's log on its writer thread until it is killed: some 50,000
// positions a second, a DX in four, a fleet of named ships.
[[noreturn]] void writeUntilKilled(const std::string& path, int round) {
    SystemClock clock;
    StationLogRecorder recorder(clock,
                                StationLogSettings{path, 400, true, [](const std::string& r) {
                                                       std::fprintf(stderr, "%s\n", r.c_str());
                                                       // Any report at all ends the child with a code of
                                                       // its own, which the parent tells apart from the
                                                       // kill it sent.
                                                       _exit(4);
                                                   }});
    if (!recorder.open()) {
        _exit(3);
    }
    DxDecision d = farDx();
    for (int32_t i = 0;; ++i) {
        d.outcome = i % 4 == 0 ? DxOutcome::kDx : DxOutcome::kNearby;
        // Each round has its own block of 3000 ships, so later rounds add new ships to the file as
        // well as rows.
        d.reception.mmsi = round * 1000000 + i % 3000;
        recorder.rawLine("line");
        recorder.keepName(d.reception.mmsi, "NAME " + std::to_string(i % 3000), clock.now());
        recorder.reception(
            measured(clock.now(), d, d.outcome == DxOutcome::kDx ? "a DX line" : ""));
        // A millisecond's sleep after every 64 positions holds the rate below 64,000 a second.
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
        // An error while the child is still creating the file only means to ask again, so it must
        // not end the test.
        return -1;
    }
}

TEST(StationLogKillTest, KilledAtAnyMomentTheFileStaysWhole) {
    TempFolder folder;
    const std::string path = folder.file("brenlow.sqlite");
    std::mt19937 rng(std::random_device{}());
    // The wait runs up to 1.2 s, a little longer than one of the writer's rounds, so the kill can
    // strike at any point of it.
    std::uniform_int_distribution<int> pause(0, 1200);
    int64_t before = 0;
    for (int round = 0; round < 5; ++round) {
        const pid_t pid = fork();
        if (pid == 0) {
            writeUntilKilled(path, round);
        }
        // Checked before the kill below: a failed fork gives -1, and a signal sent to -1 goes to
        // every process it may reach.
        ASSERT_GT(pid, 0);
        // Once the child has committed, however busy the machine: then anywhere in the
        // second-long rounds of its writing.
        bool committed = false;
        for (int tries = 0; tries < 1200 && !committed; ++tries) {
            usleep(50 * 1000);
            // All rounds share one file, so only a count above the last round's proves that this
            // child has written.
            committed = committedReceptions(path) > before;
        }
        if (committed) {
            usleep(static_cast<useconds_t>(pause(rng)) * 1000);
        }
        // Sent even if nothing was committed, so that no child is left running when the test
        // fails.
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child that left by itself, because it could not open the log or had something to
        // report, fails here with its code.
        ASSERT_TRUE(WIFSIGNALED(status)) << "round " << round << " exited " << WEXITSTATUS(status);
        ASSERT_TRUE(committed) << "round " << round << ": nothing committed";

        SqliteDb db(path, false, false);
        SqliteStatement check(db, "PRAGMA integrity_check");
        ASSERT_TRUE(check.step());
        EXPECT_EQ(check.columnText(0), "ok") << "round " << round;
        const int64_t rows = db.queryInt("SELECT count(*) FROM receptions");
        // Rows committed in earlier rounds must survive the kill; how many of this round's are
        // there depends on the moment.
        EXPECT_GE(rows, before) << "round " << round;
        before = rows;
    }
    EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace brenlow

namespace brenlow {
namespace {

// The whole text has to be a number from 0 to 36525: a blank in front, a letter behind, a sign,
// one day more or a number too large each give the default of 400.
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
