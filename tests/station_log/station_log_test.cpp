#include "station_log/station_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "station_log/log_time.h"
#include "station_log/temp_folder.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

const LocalTime kNow = makeLocalTime(2024, 5, 1, 10, 0, 0);

ReceptionRow receptionAt(LocalTime t, int32_t mmsi, int16_t km, std::string mark = "",
                         int16_t repeat = 0) {
    ReceptionRow r;
    r.time = t;
    r.mmsi = mmsi;
    r.name = "SHIP " + std::to_string(mmsi);
    r.type = 1;
    r.repeat = repeat;
    r.channel = "A";
    r.lat = 43.5;
    r.lon = 12.25;
    r.locator = "JN63GM";
    r.km = km;
    r.bearing = 52.3;
    r.mark = std::move(mark);
    return r;
}

struct StationLogTest : ::testing::Test {
    TempFolder folder;
    std::string path = folder.file("brenlow.sqlite");
};

TEST(LogTimeTest, TextsSortAsTimesDo) {
    EXPECT_EQ(logTimeText(makeLocalTime(2024, 5, 1, 9, 8, 7, 999)), "2024-05-01 09:08:07");
    EXPECT_EQ(
        logHourText(std::chrono::floor<std::chrono::hours>(makeLocalTime(2024, 12, 31, 23, 59))),
        "2024-12-31 23:00:00");
    EXPECT_EQ(logDateText(std::chrono::floor<std::chrono::days>(makeLocalTime(2024, 2, 29))),
              "2024-02-29");
    EXPECT_TRUE(parseLogDate("2024-02-29"));
    for (const char* bad :
         {"2023-02-29", "2024-13-01", "2024-1-01", "2024/01/01", "", "2024-01-011"}) {
        EXPECT_FALSE(parseLogDate(bad)) << bad;
    }
}

TEST(RangeSectorTest, TenDegreesEachFromNorth) {
    const struct {
        double bearing;
        int sector;
    } cases[] = {{0, 0}, {9.999, 0}, {10, 1}, {359.99, 35}, {360, 0}, {-0.5, 35}, {725, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(rangeSector(c.bearing), c.sector) << c.bearing;
    }
}

TEST_F(StationLogTest, BatchGoesInAndComesBack) {
    auto log = StationLog::openForWriting(path, kNow);
    LogBatch batch;
    batch.receptions.push_back(receptionAt(kNow, 247000001, 812, "(*)"));
    batch.receptions.push_back(receptionAt(kNow + std::chrono::minutes(5), 247000001, 815));
    batch.spots.push_back({kNow, "AIS|STN01|JM19HN|161975|247000001|JN63GM|0|1.0|", true});
    batch.names.push_back({247000001, "OCEAN", kNow});
    RangeHour hour{std::chrono::floor<std::chrono::hours>(kNow), {}};
    hour.cells[5] = {812, 247000001, 43.5, 12.25, 3};
    batch.range.push_back(hour);
    batch.days.push_back({std::chrono::floor<std::chrono::days>(kNow), 100, 70, 2, 1, 815});
    log->write(batch);

    // A second write adds to the range and the day instead of replacing them.
    LogBatch more;
    hour.cells[5] = {700, 247000002, 44.0, 13.0, 2};
    more.range.push_back(hour);
    more.days.push_back({std::chrono::floor<std::chrono::days>(kNow), 10, 5, 0, 0, 300});
    more.names.push_back({247000001, "OCEAN STAR", kNow + std::chrono::hours(1)});
    more.names.push_back({247000001, "OLD NAME", kNow - std::chrono::hours(1)});  // older: ignored
    log->write(more);

    const auto rows = log->receptions("", "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, "2024-05-01 10:00:00");
    EXPECT_EQ(rows[0].mark, "(*)");
    EXPECT_FALSE(rows[0].confirmed());
    EXPECT_EQ(rows[1].time, "2024-05-01 10:05:00");
    EXPECT_EQ(rows[1].km, 815);
    EXPECT_TRUE(rows[1].direct());
    EXPECT_EQ(log->receptions("2024-05-01 10:01:00", "").size(), 1u);
    EXPECT_EQ(log->receptions("", "2024-05-01 10:05:00").size(), 1u);

    const auto range = log->range("2024-05-01 10:30:00", "2024-05-01 11:00:00");
    EXPECT_EQ(range[5].km, 812);
    EXPECT_EQ(range[5].mmsi, 247000001);
    EXPECT_EQ(range[5].count, 5);
    EXPECT_EQ(range[4].km, -1);
    EXPECT_EQ(log->range("2024-05-01 11:00:00", "")[5].km, -1);

    const auto days = log->dailyStats("", "");
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(logDateText(days[0].day), "2024-05-01");
    EXPECT_EQ(days[0].datagrams, 110);
    EXPECT_EQ(days[0].positions, 75);
    EXPECT_EQ(days[0].farthestKm, 815);

    std::vector<std::string> names;
    log->forEachName(10, [&](int32_t mmsi, std::string_view n) {
        names.push_back(std::to_string(mmsi) + "=" + std::string(n));
    });
    EXPECT_THAT(names, ElementsAre("247000001=OCEAN STAR"));
}

TEST_F(StationLogTest, BestOfEachDayNewestFirst) {
    auto log = StationLog::openForWriting(path, kNow);
    LogBatch batch;
    const LocalTime day1 = kNow, day2 = kNow + std::chrono::days(1);
    batch.receptions = {
        receptionAt(day1, 1, 900, "(*)"),                       // first heard: no record
        receptionAt(day1, 2, 600, "", 1),                       // relayed: confirmed, not direct
        receptionAt(day1, 3, 500, "(T<15)"),                    // direct
        receptionAt(day2, 4, 400, ""),                          // direct and the best of its day
        receptionAt(day2 + std::chrono::hours(1), 5, 400, ""),  // a tie: the earlier stays
    };
    log->write(batch);
    const auto best = log->bestPerDay("", "");
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].date, "2024-05-02");
    EXPECT_EQ(best[0].confirmed->mmsi, 4);
    EXPECT_EQ(best[0].direct->mmsi, 4);
    EXPECT_EQ(best[1].date, "2024-05-01");
    EXPECT_EQ(best[1].confirmed->mmsi, 2);
    EXPECT_EQ(best[1].direct->mmsi, 3);
}

TEST_F(StationLogTest, OlderSchemaIsMigratedForward) {
    {
        SqliteDb db(path, false, true);
        migrateStationLog(db, 1);
        db.exec(
            "INSERT INTO receptions(time, mmsi, name, km, mark) "
            "VALUES('2024-04-30 08:00:00', 247000009, 'KEPT', 555, '')");
        EXPECT_EQ(db.queryInt("PRAGMA user_version"), 1);
        EXPECT_EQ(db.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'range_hourly'"), 0);
    }
    auto log = StationLog::openForWriting(path, kNow);
    EXPECT_EQ(log->db().queryInt("PRAGMA user_version"), stationLogSchemaVersion());
    const auto rows = log->receptions("", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "KEPT");
    LogBatch batch;
    batch.days.push_back({std::chrono::floor<std::chrono::days>(kNow), 1, 1, 0, 0, 10});
    EXPECT_NO_THROW(log->write(batch));
    SqliteStatement mode(log->db(), "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
}

TEST_F(StationLogTest, FileFromANewerProgramIsLeftAlone) {
    {
        SqliteDb db(path, false, true);
        db.exec("PRAGMA user_version = 99");
    }
    try {
        StationLog::openForWriting(path, kNow);
        FAIL() << "opened";
    } catch (const SqliteError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("newer"));
    }
    SqliteDb db(path, true, false);
    EXPECT_EQ(db.queryInt("PRAGMA user_version"), 99);
}

TEST_F(StationLogTest, OldRowsGoInSmallBatches) {
    auto log = StationLog::openForWriting(path, kNow);
    LogBatch batch;
    const LocalTime old = kNow - std::chrono::days(500);
    for (int i = 0; i < 2500; ++i) {
        batch.receptions.push_back(receptionAt(old + std::chrono::seconds(i), i, 400));
    }
    batch.receptions.push_back(receptionAt(kNow, 9, 400));
    batch.spots.push_back({old, "OLD", true});
    batch.spots.push_back({kNow, "NEW", true});
    batch.names.push_back({1, "GONE", old});
    batch.names.push_back({2, "STAYS", kNow});
    RangeHour oldHour{std::chrono::floor<std::chrono::hours>(old), {}};
    oldHour.cells[0] = {400, 1, 0, 0, 1};
    batch.range.push_back(oldHour);
    log->write(batch);

    const std::string cutoff = logTimeText(kNow - std::chrono::days(400));
    std::vector<int64_t> removed;
    for (int64_t n; (n = log->removeOlderThan(cutoff, 1000)) > 0;) {
        removed.push_back(n);
    }
    EXPECT_THAT(removed, ElementsAre(1000, 1000, 500, 1, 1, 1));
    EXPECT_EQ(log->receptionCount(), 1);
    std::vector<std::string> spots;
    log->forEachSpot("", "", [&](const LoggedSpot& s) { spots.push_back(s.datagram); });
    EXPECT_THAT(spots, ElementsAre("NEW"));
    std::vector<std::string> names;
    log->forEachName(10, [&](int32_t, std::string_view n) { names.emplace_back(n); });
    EXPECT_THAT(names, ElementsAre("STAYS"));
    EXPECT_EQ(log->db().queryInt("SELECT count(*) FROM range_hourly"), 0);
}

TEST_F(StationLogTest, JunkFileIsMovedAsideAndANewLogBegun) {
    std::ofstream(path) << std::string(8192, 'x');
    std::ofstream(path + "-wal") << "not a journal";
    std::string aside;
    auto log = StationLog::openForWriting(path, makeLocalTime(2024, 5, 1, 9, 8, 7), &aside);
    EXPECT_EQ(aside, path + ".corrupt-20240501-090807");
    EXPECT_TRUE(std::filesystem::exists(aside));
    // The damaged file's journal is never read into the new one.
    EXPECT_EQ(log->receptionCount(), 0);
    EXPECT_EQ(log->db().queryInt("PRAGMA user_version"), stationLogSchemaVersion());
}

TEST_F(StationLogTest, ASecondDamagedFileNeverReplacesTheOneMovedAsideBefore) {
    const LocalTime sameSecond = makeLocalTime(2024, 5, 1, 9, 8, 7);
    std::vector<std::string> asides;
    for (const char* junk : {"first", "second", "third"}) {
        std::ofstream(path) << std::string(8192, junk[0]);
        std::string aside;
        StationLog::openForWriting(path, sameSecond, &aside);
        asides.push_back(aside);
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");
    }
    const std::string first = path + ".corrupt-20240501-090807";
    EXPECT_THAT(asides, ElementsAre(first, first + "-2", first + "-3"));
    std::string text;
    std::getline(std::ifstream(first), text);
    EXPECT_EQ(text, std::string(8192, 'f'));
    // A journal left by itself still holds its name.
    std::filesystem::rename(first + "-2", path + ".corrupt-20240501-090808-wal");
    std::ofstream(path) << std::string(8192, 'j');
    std::string aside;
    StationLog::openForWriting(path, sameSecond + std::chrono::seconds(1), &aside);
    EXPECT_EQ(aside, path + ".corrupt-20240501-090808-2");
}

TEST_F(StationLogTest, DamagedPagesAreMovedAside) {
    {
        auto log = StationLog::openForWriting(path, kNow);
        log->db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // The first page's b-tree header overwritten: the schema can no longer be read.
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);
        f << std::string(200, '\xff');
    }
    std::string aside;
    auto log = StationLog::openForWriting(path, kNow, &aside);
    EXPECT_EQ(aside, path + ".corrupt-20240501-100000");
}

TEST_F(StationLogTest, ReadOnlyOpeningNeverCreates) {
    EXPECT_THROW(StationLog::openReadOnly(path), SqliteError);
    EXPECT_FALSE(std::filesystem::exists(path));
    StationLog::openForWriting(path, kNow);
    auto log = StationLog::openReadOnly(path);
    LogBatch batch;
    batch.receptions.push_back(receptionAt(kNow, 1, 400));
    EXPECT_THROW(log->db().exec("INSERT INTO spots(time, datagram, sent) VALUES('', '', 0)"),
                 SqliteError);
}

}  // namespace
}  // namespace brenlow
