/*
 * Runs the station log against SQLite files on disk: batches go in through a log opened for
 * writing, and the reading calls must give them back merged, filtered and ordered. The times are
 * fixed values, so no result depends on the clock. Period bounds are texts: an empty one leaves
 * that side open, `from` is included and `until` is not. Files of earlier schemas are made by
 * stopping the migration at a low version and inserting rows with plain SQL; the inner block
 * closes that connection before the log opens the file and migrates it.
 */
#include "station_log/station_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "geo/locator.h"
#include "station_log/log_time.h"
#include "station_log/temp_folder.h"

namespace brenlow {
namespace {

using ::testing::ElementsAre;

// A whole hour, so flooring it to hours gives the same value back. As a count since 1970 it is
// 1714557600 seconds, which is how the tests with integer times refer to it.
const LocalTime kNow = makeLocalTime(2024, 5, 1, 10, 0, 0);

// With the default mark and repeat a reception is both confirmed and direct. A mark of "(*)" takes
// away both, and a repeat of 1 takes away only direct. The locator is fixed text, not worked out
// from lat and lon, so a test that changes the position doesn't change it.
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

// A new fixture is built for each test, so no test sees another's file. `path` is made from
// `folder` and has to stay declared after it, since members are initialised in order of
// declaration.
struct StationLogTest : ::testing::Test {
    TempFolder folder;
    std::string path = folder.file("brenlow.sqlite");
};

// Fixed-width fields with leading zeros, the year first, make the order of the texts the order of
// the times. SQL can then compare them as plain strings.
TEST(LogTimeTest, TextsSortAsTimesDo) {
    // The 999 milliseconds are cut off, not rounded up: the text says :07, not :08.
    EXPECT_EQ(logTimeText(makeLocalTime(2024, 5, 1, 9, 8, 7, 999)), "2024-05-01 09:08:07");
    EXPECT_EQ(
        logHourText(std::chrono::floor<std::chrono::hours>(makeLocalTime(2024, 12, 31, 23, 59))),
        "2024-12-31 23:00:00");
    EXPECT_EQ(logDateText(std::chrono::floor<std::chrono::days>(makeLocalTime(2024, 2, 29))),
              "2024-02-29");
    EXPECT_TRUE(parseLogDate("2024-02-29"));
    // Each text breaks a different rule: 29 February in a common year, a month 13, a month of one
    // digit, the wrong separator, nothing at all, and a digit too many after a date that would be
    // good without it.
    for (const char* bad :
         {"2023-02-29", "2024-13-01", "2024-1-01", "2024/01/01", "", "2024-01-011"}) {
        EXPECT_FALSE(parseLogDate(bad)) << bad;
    }
}

TEST(RangeSectorTest, TenDegreesEachFromNorth) {
    const struct {
        double bearing;
        // A bearing is brought into 0 to 360 before it is divided by ten: -0.5 becomes 359.5 and
        // falls in sector 35, and 725 becomes 5 and falls in sector 0. Exactly 360 is north again,
        // so no sector 36 exists.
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
    // Cell 5 stands for the bearings from 50 up to 60. Its values are the distance, the ship that
    // reached it, that ship's position and the number of receptions.
    hour.cells[5] = {812, 247000001, 43.5, 12.25, 3};
    batch.range.push_back(hour);
    batch.days.push_back({std::chrono::floor<std::chrono::days>(kNow), 100, 70, 2, 1, 815});
    log->write(batch);

    // A second write adds to the range and the day instead of replacing them.
    LogBatch more;
    // The same hour and sector again, with a shorter distance. The stored best of 812 km has to
    // keep its own ship, while the counts add up to 3 + 2 = 5.
    hour.cells[5] = {700, 247000002, 44.0, 13.0, 2};
    more.range.push_back(hour);
    more.days.push_back({std::chrono::floor<std::chrono::days>(kNow), 10, 5, 0, 0, 300});
    more.names.push_back({247000001, "OCEAN STAR", kNow + std::chrono::hours(1)});
    more.names.push_back({247000001, "OLD NAME", kNow - std::chrono::hours(1)});  // older: ignored
    log->write(more);

    // Two empty bounds read the whole log.
    const auto rows = log->receptions("", "");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].time, "2024-05-01 10:00:00");
    EXPECT_EQ(rows[0].mark, "(*)");
    EXPECT_FALSE(rows[0].confirmed());
    EXPECT_EQ(rows[1].time, "2024-05-01 10:05:00");
    EXPECT_EQ(rows[1].km, 815);
    EXPECT_TRUE(rows[1].direct());
    // Only the reception of 10:05 lies after 10:01. On the next line `until` is exactly 10:05,
    // which is excluded, so only the one of 10:00 is left.
    EXPECT_EQ(log->receptions("2024-05-01 10:01:00", "").size(), 1u);
    EXPECT_EQ(log->receptions("", "2024-05-01 10:05:00").size(), 1u);

    // 10:30 lies inside the hour that began at 10:00, and that hour is counted whole. A range
    // can't be cut finer than the hours it is stored in.
    const auto range = log->range("2024-05-01 10:30:00", "2024-05-01 11:00:00");
    EXPECT_EQ(range[5].km, 812);
    EXPECT_EQ(range[5].mmsi, 247000001);
    EXPECT_EQ(range[5].count, 5);
    // A sector without receptions has -1 km, which keeps it apart from a real distance of 0.
    EXPECT_EQ(range[4].km, -1);
    EXPECT_EQ(log->range("2024-05-01 11:00:00", "")[5].km, -1);

    const auto days = log->dailyStats("", "");
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(logDateText(days[0].day), "2024-05-01");
    // Both writes fell on one day, so its counters are sums, 100 + 10 datagrams and 70 + 5
    // positions, while the farthest is the larger of 815 and 300.
    EXPECT_EQ(days[0].datagrams, 110);
    EXPECT_EQ(days[0].positions, 75);
    EXPECT_EQ(days[0].farthestKm, 815);

    std::vector<std::string> names;
    log->forEachName(10, [&](int32_t mmsi, std::string_view n) {
        names.push_back(std::to_string(mmsi) + "=" + std::string(n));
    });
    // One entry for the ship, not three: the name heard at 11:00 replaced the one of 10:00, and
    // the one of 09:00 came too late to count.
    EXPECT_THAT(names, ElementsAre("247000001=OCEAN STAR"));
}

// Each day gives two winners, chosen apart. On the first day 900 km is out because of its mark,
// 600 km wins among the confirmed, and 500 km wins among the direct because the 600 was relayed.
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

// The records of each day are kept as the log is written, and give what a reading of every
// reception gives: of equals in a day the earliest (by its time, then as written), and of all
// time the newest of equals.
TEST_F(StationLogTest, DayRecordsFollowTheTieRules) {
    auto log = StationLog::openForWriting(path, kNow);
    const LocalTime t = kNow;
    // Three writes, so a day's record has to be compared with what the file already holds, not
    // only with the other rows of its batch.
    const std::vector<ReceptionRow> batches[] = {
        {receptionAt(t + std::chrono::hours(2), 1, 700, ""),
         receptionAt(t + std::chrono::hours(3), 2, 700, "(T<15)", 1)},
        // The clock set back: equal and earlier, so it takes the day's first place.
        {receptionAt(t + std::chrono::hours(1), 3, 700, "(T>60)", 1),
         receptionAt(t + std::chrono::hours(1), 4, 650, "(*)")},
        {receptionAt(t + std::chrono::hours(4), 5, 900, "(*)"),
         receptionAt(t + std::chrono::days(1), 6, 600, "")},
    };
    for (const auto& rows : batches) {
        LogBatch batch;
        batch.receptions = rows;
        log->write(batch);
    }
    const auto best = log->bestPerDay("", "");
    ASSERT_EQ(best.size(), 2u);
    // Ships 1, 2 and 3 all reached 700 km on the first day. Ship 3 was written after the others
    // but heard at 11:00, before their 12:00 and 13:00, so it takes the record. The 900 km of ship
    // 5 is marked "(*)" and takes no part.
    EXPECT_EQ(best[1].confirmed->mmsi, 3);
    // Ships 2 and 3 were relayed, which leaves ship 1 as the only direct one at 700.
    EXPECT_EQ(best[1].direct->mmsi, 1);
    EXPECT_EQ(best[0].confirmed->mmsi, 6);
    // Midnight of 2 May parts the two days: as `from` it leaves only the second day, as `until`
    // only the first.
    EXPECT_EQ(log->bestPerDay("2024-05-02 00:00:00", "").size(), 1u);
    EXPECT_EQ(log->bestPerDay("", "2024-05-02 00:00:00").size(), 1u);
    // Ship 3 is the last written of the three, though its time, 11:00, is the earliest. The answer
    // agrees with the record of its day.
    EXPECT_EQ(log->farthest("", false)->mmsi, 3);  // the newest of the three at 700
    EXPECT_EQ(log->farthest("", true)->mmsi, 1);
    EXPECT_EQ(log->farthest("2024-05-02 00:00:00", false)->mmsi, 6);
    // Not a day's start: read from the receptions themselves.
    EXPECT_EQ(log->farthest("2024-05-01 12:30:00", false)->mmsi, 2);
    // With nothing heard since the given time the result is empty, not a row of zeros.
    EXPECT_FALSE(log->farthest("2024-05-03 00:00:00", false));
}

// A reception costs at most 64 bytes of the file, indexes included.
TEST_F(StationLogTest, AReceptionIsSmallOnDisk) {
    // Enough rows for the fixed cost of the tables and their first pages to weigh little in the
    // average. The limit comes to 64 * 20000 = 1,280,000 bytes for the whole file.
    constexpr int kReceptions = 20000;
    {
        auto log = StationLog::openForWriting(path, kNow);
        for (int b = 0; b < kReceptions / 1000; ++b) {
            LogBatch batch;
            for (int i = 0; i < 1000; ++i) {
                // A running number over all batches. The fields are derived from it with different
                // periods, so rows vary as real ones would, while the ships repeat: n % 500 gives
                // 500 pairs of number and name, which the file needs to hold only once.
                const int n = b * 1000 + i;
                ReceptionRow r =
                    receptionAt(kNow + std::chrono::seconds(n * 7), 247000000 + n % 500,
                                static_cast<int16_t>(300 + n % 1700), n % 5 == 0 ? "(*)" : "",
                                static_cast<int16_t>(n % 9 == 0));
                r.name = "SHIP NAME ";
                r.name += std::to_string(n % 500);
                // Each row gets a position of its own, in steps of 1/10000 minute, so the size
                // isn't flattered by repeated values.
                r.lat = (1234567 + n * 31) / 10000.0 / 60.0;
                r.lon = -(7654321 + n * 17) / 10000.0 / 60.0;
                r.bearing = (n % 3600) / 10.0;
                r.channel.assign(1, n % 2 == 0 ? 'A' : 'B');
                batch.receptions.push_back(r);
            }
            log->write(batch);
        }
        // In WAL mode new pages may still sit in the journal beside the file. The checkpoint moves
        // them into the main file; without it the size read below could miss them and the limit
        // would be met for nothing.
        log->db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    const auto bytes = std::filesystem::file_size(path);
    EXPECT_LE(static_cast<double>(bytes) / kReceptions, 64.0) << bytes;
}

// What a reception holds comes back as written: the position to the bit, the locator worked
// out from it again, the channel only when it is one of the four.
TEST_F(StationLogTest, ReceptionsComeBackAsWritten) {
    auto log = StationLog::openForWriting(path, kNow);
    // Four channels are kept, and other texts are logged as empty: too long, lower case, a lone
    // byte that isn't UTF-8, quotes, a zero byte. The zero byte needs its length given, because a
    // view made from the bare literal would stop before it and be empty.
    const struct {
        std::string_view channel;
        const char* logged;
    } channels[] = {
        {"A", "A"}, {"B", "B"},   {"1", "1"}, {"2", "2"},    {"", ""},
        {"AB", ""}, {"\xe9", ""}, {"a", ""},  {"\"<\\", ""}, {std::string_view("\0", 1), ""}};
    LogBatch batch;
    for (const auto& c : channels) {
        ReceptionRow r = receptionAt(kNow, 247000001, 812, "(D>200)");
        r.channel = std::string(c.channel);
        // Written as the same division the reading is compared with below: a whole number of
        // 1/10000 minutes, then degrees. Only a position of that form can come back equal to the
        // bit; one between two steps could not.
        r.lat = -33123456 / 10000.0 / 60.0;
        r.lon = 107999999 / 10000.0 / 60.0;
        r.bearing = 359.9;
        batch.receptions.push_back(r);
    }
    log->write(batch);
    const auto rows = log->receptions("", "");
    ASSERT_EQ(rows.size(), std::size(channels));
    // All ten rows have the same time, so matching them by index relies on equal times being read
    // in the order they were written.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].channel, channels[i].logged) << i;
        EXPECT_EQ(loggedChannel(channels[i].channel), channels[i].logged) << i;
    }
    EXPECT_EQ(rows[0].lat, -33123456 / 10000.0 / 60.0);
    EXPECT_EQ(rows[0].lon, 107999999 / 10000.0 / 60.0);
    // The row was written with the locator "JN63GM", which belongs to another position. What comes
    // back is worked out from the stored lat and lon.
    EXPECT_EQ(rows[0].locator, LocatorFromLatLon(rows[0].lat, rows[0].lon));
    EXPECT_EQ(rows[0].bearing, 359.9);
    EXPECT_EQ(rows[0].mark, "(D>200)");
    EXPECT_EQ(rows[0].name, "SHIP 247000001");
    EXPECT_EQ(rows[0].mmsi, 247000001);
    EXPECT_EQ(rows[0].type, 1);
}

TEST_F(StationLogTest, OlderSchemaIsMigratedForward) {
    {
        // Closed at the end of this block, so the log below finds a finished file and no other
        // connection to it.
        SqliteDb db(path, false, true);
        // Stops at the first version, which gives the file the layout of that time instead of the
        // current one.
        migrateStationLog(db, 1);
        db.exec(
            "INSERT INTO receptions(time, mmsi, name, km, mark) "
            "VALUES('2024-04-30 08:00:00', 247000009, 'KEPT', 555, '')");
        EXPECT_EQ(db.queryInt("PRAGMA user_version"), 1);
        // Shows that the file really is an old one: the table of hourly ranges came with a later
        // step.
        EXPECT_EQ(db.queryInt("SELECT count(*) FROM sqlite_master WHERE name = 'range_hourly'"), 0);
    }
    auto log = StationLog::openForWriting(path, kNow);
    EXPECT_EQ(log->db().queryInt("PRAGMA user_version"), stationLogSchemaVersion());
    const auto rows = log->receptions("", "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "KEPT");
    EXPECT_EQ(rows[0].time, "2024-04-30 08:00:00");
    LogBatch batch;
    // Writes to the day statistics after the migration, to see that the migrated file takes new
    // data as well as giving back the old.
    batch.days.push_back({std::chrono::floor<std::chrono::days>(kNow), 1, 1, 0, 0, 10});
    EXPECT_NO_THROW(log->write(batch));
    // The journal mode is stored in the file itself, so opening for writing has to have switched
    // the old file to WAL too.
    SqliteStatement mode(log->db(), "PRAGMA journal_mode");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
}

// The text-time schema as the field holds it, with rows of every shape: each comes back with
// its values, and the records and the time reads work on the migrated file.
TEST_F(StationLogTest, TextTimeLogKeepsEveryRow) {
    // The same form of division as a stored position goes through, so the exact comparisons below
    // hold: 26100123 steps of 1/10000 minute are about 43.5002 degrees.
    const double lat = 26100123 / 10000.0 / 60.0, lon = -7404321 / 10000.0 / 60.0;
    {
        SqliteDb db(path, false, true);
        migrateStationLog(db, 3);
        // 'XX00XX' is no locator of this position. It would show up in the results if the
        // migration copied the old column instead of leaving the locator to be worked out.
        SqliteStatement insert(db,
                               "INSERT INTO receptions(time, mmsi, name, type, repeat, channel,"
                               " lat, lon, locator, km, bearing, mark, spotted)"
                               " VALUES(?, ?, ?, 1, ?, ?, ?, ?, 'XX00XX', ?, 123.4, ?, ?)");
        // The odd shapes: one ship under two names, a channel byte outside the four, a mark that
        // isn't one of the usual ones, an empty name and a time that can't be read.
        const struct {
            const char* time;
            int64_t mmsi;
            const char* name;
            int64_t repeat;
            const char* channel;
            int64_t km;
            const char* mark;
        } rows[] = {
            {"2024-04-30 08:00:00", 247000009, "KEPT", 0, "A", 555, "(*)"},
            {"2024-04-30 09:00:00", 247000009, "KEPT", 1, "B", 600, ""},
            {"2024-04-30 10:00:00", 247000009, "RENAMED", 0, "\xe9", 580, "(T<15)"},
            {"2024-05-01 07:00:00", 2, "", 0, "2", 3000, "(SOMETHING)"},
            {"not a time", 3, "ODD", 0, "", 10, ""},
        };
        for (const auto& r : rows) {
            // Parameters are numbered from 1, and the same prepared statement is bound afresh and
            // run for each row.
            insert.bind(1, std::string_view(r.time))
                .bind(2, r.mmsi)
                .bind(3, std::string_view(r.name))
                .bind(4, r.repeat)
                .bind(5, std::string_view(r.channel))
                .bind(6, lat)
                .bind(7, lon)
                .bind(8, r.km)
                .bind(9, std::string_view(r.mark))
                .bind(10, int64_t{1})
                .run();
        }
        db.exec("INSERT INTO spots(time, datagram, sent) VALUES('2024-04-30 09:00:00', 'S', 1)");
    }
    auto log = StationLog::openForWriting(path, kNow);
    std::vector<std::string> got;
    for (const LoggedReception& r : log->receptions("", "")) {
        got.push_back(r.time + "|" + std::to_string(r.mmsi) + "|" + r.name + "|" + r.channel + "|" +
                      std::to_string(r.km) + "|" + r.mark + "|" + r.locator);
        EXPECT_EQ(r.lat, lat);
        EXPECT_EQ(r.lon, lon);
        EXPECT_EQ(r.bearing, 123.4);
        EXPECT_TRUE(r.spotted);
    }
    const std::string locator = LocatorFromLatLon(lat, lon);
    // The unknown channel byte becomes empty, while the unknown mark keeps its text. The
    // unreadable time becomes the start of 1970, yet its row stays last: the rows come in the
    // order they were written, not sorted by time.
    EXPECT_THAT(got, ElementsAre("2024-04-30 08:00:00|247000009|KEPT|A|555|(*)|" + locator,
                                 "2024-04-30 09:00:00|247000009|KEPT|B|600||" + locator,
                                 "2024-04-30 10:00:00|247000009|RENAMED||580|(T<15)|" + locator,
                                 "2024-05-01 07:00:00|2||2|3000|(SOMETHING)|" + locator,
                                 "1970-01-01 00:00:00|3|ODD||10||" + locator));
    // Starting in April keeps the 1970 row out, which would otherwise add a day of its own. On 30
    // April the relayed 600 km wins among the confirmed and 580 km among the direct; the unusual
    // mark on the 3000 km doesn't keep it from counting.
    const auto best = log->bestPerDay("2024-04-01", "");
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].confirmed->km, 3000);
    EXPECT_EQ(best[1].confirmed->km, 600);
    EXPECT_EQ(best[1].direct->km, 580);
    EXPECT_EQ(log->farthest("", true)->km, 3000);
    // A bare date serves as a bound and means its midnight, so of the rows after 09:30 only the
    // one of 10:00 on 30 April is left.
    EXPECT_EQ(log->receptions("2024-04-30 09:30:00", "2024-05-01").size(), 1u);
    std::vector<std::string> spots;
    log->forEachSpot("2024-04-30", "", [&](const LoggedSpot& s) { spots.push_back(s.time); });
    EXPECT_THAT(spots, ElementsAre("2024-04-30 09:00:00"));
    // Written on after the migration, a known ship keeps its one entry.
    LogBatch batch;
    ReceptionRow r = receptionAt(kNow, 247000009, 700, "");
    r.name = "KEPT";
    batch.receptions.push_back(r);
    log->write(batch);
    // Two entries are right here: one for "KEPT" and one for "RENAMED". The new reception found
    // the migrated "KEPT" entry; a third would mean that migrated ships are not recognised on
    // writing.
    EXPECT_EQ(log->db().queryInt("SELECT count(*) FROM ships WHERE mmsi = 247000009"), 2);
    // The 3000 km of 07:00 on 1 May still beats the 700 km just written at 10:00 the same day.
    EXPECT_EQ(log->farthest("2024-05-01", false)->km, 3000);
}

// A log of the version before one ship table and integer hours reads the same after its
// migration: the last name of each ship, newest first (a ship heard by another name since, and
// one known only by its name); the hourly range by hour, a text that is no hour left out; and a
// name written after it replaces the one it had.
TEST_F(StationLogTest, ShipsNamesAndRangeHoursKeepTheirAnswersThroughTheMigration) {
    {
        SqliteDb db(path, false, true);
        // Version 5 still has a table of names apart from the ships, and the hours of the range as
        // text.
        migrateStationLog(db, 5);
        // The receptions point at the ships by row id, 1 and 2 in the order of insertion, so they
        // belong to the two names of one ship. 1714550400 is 08:00 on 1 May 2024, and day 19844 is
        // that same date counted from 1970.
        db.exec(
            "INSERT INTO ships(mmsi, name, last_day) VALUES(247000001, 'OLD NAME', 19843),"
            " (247000001, 'NEW NAME', 19844), (247000002, '', 19844);"
            "INSERT INTO receptions(time, ship, km, mark) VALUES(1714550400, 1, 500, 0),"
            " (1714550500, 2, 510, 0);"
            "INSERT INTO names(mmsi, name, last_heard) VALUES"
            " (247000001, 'NEW NAME', '2024-05-01 09:00:00'),"
            " (247000003, 'ONLY A NAME', '2024-05-01 09:30:00'),"
            " (247000002, 'NAMED LATER', '2024-04-30 12:00:00');"
            "INSERT INTO range_hourly(hour, sector, km, mmsi, lat, lon, count) VALUES"
            " ('2024-05-01 08:00:00', 4, 700, 247000001, 43.5, 7.1, 3),"
            " ('2024-05-01 09:00:00', 4, 650, 247000002, 43.4, 7.0, 2),"
            " ('2024-05-01 09:00:00', 20, 300, 247000003, 38.0, 1.0, 1),"
            " ('junk', 5, 999, 1, 0, 0, 1);");
    }
    auto log = StationLog::openForWriting(path, kNow);
    EXPECT_EQ(log->db().queryInt("PRAGMA user_version"), stationLogSchemaVersion());
    std::vector<std::string> names;
    // Clears the list first, so that it can be called again after the write below and show only
    // what the log says then.
    const auto readNames = [&] {
        names.clear();
        log->forEachName(10, [&](int32_t mmsi, std::string_view name) {
            names.push_back(std::to_string(mmsi) + " " + std::string(name));
        });
        return names;
    };
    // Ordered by when the name was last heard: 09:30, 09:00, then the day before. The third ship
    // has no entry among the ships, and the second has an empty name there, so both names can only
    // come from the old names table.
    EXPECT_THAT(readNames(), ElementsAre("247000003 ONLY A NAME", "247000001 NEW NAME",
                                         "247000002 NAMED LATER"));
    // The receptions keep their ships.
    std::vector<std::string> ships;
    for (const LoggedReception& r : log->receptions("", "")) {
        ships.push_back(r.name);
    }
    // A later name doesn't rewrite the past: the first reception still shows the name the ship had
    // when it was heard.
    EXPECT_THAT(ships, ElementsAre("OLD NAME", "NEW NAME"));

    // One element for each pair of hour and sector, so 09:00 comes twice, for sectors 4 and 20.
    // The 'junk' row is gone.
    const auto hours = log->rangeHours("", 100);
    ASSERT_EQ(hours.size(), 3u);
    EXPECT_EQ(hours[0].hour, std::chrono::floor<std::chrono::hours>(kNow - std::chrono::hours(2)));
    EXPECT_EQ(hours[2].hour, std::chrono::floor<std::chrono::hours>(kNow - std::chrono::hours(1)));
    EXPECT_EQ(log->rangeHours("2024-05-01 09:00:00", 100).size(), 2u);
    // The hour `from` falls in counts whole.
    const auto range = log->range("2024-05-01 08:30:00", "");
    // Sector 4 joins two hours: the larger of 700 and 650 km, and 3 + 2 receptions. Sector 5 had
    // only the junk row and stays empty.
    EXPECT_EQ(range[4].km, 700);
    EXPECT_EQ(range[4].count, 5);
    EXPECT_EQ(range[20].km, 300);
    EXPECT_EQ(range[5].km, -1);
    EXPECT_EQ(log->range("2024-05-01 09:00:00", "")[4].km, 650);
    EXPECT_EQ(log->newestTime(), LocalTime(kNow - std::chrono::hours(1)))
        << "the range's newest hour, after the receptions of 08:00";

    LogBatch batch;
    // Heard at 10:00, after the others, so the ship moves to the front of the list as well as
    // changing its name.
    batch.names.push_back({247000001, "RENAMED", kNow});
    log->write(batch);
    EXPECT_THAT(readNames(),
                ElementsAre("247000001 RENAMED", "247000003 ONLY A NAME", "247000002 NAMED LATER"));
}

// The squares of a log from before they were kept come from its receptions: the counting ones
// in each square by the locator their position reads back as, the first of the farthest as its
// best, and each day's count; across the edges of the grid.
TEST_F(StationLogTest, MigratedLogHasTheSquaresOfItsReceptions) {
    constexpr int64_t kDeg = 600000;  // 1/10000 minute
    // The rows below hold whole seconds since 1970, the form of time this version of the table
    // uses.
    const int64_t now = std::chrono::floor<std::chrono::seconds>(kNow).time_since_epoch().count();
    {
        SqliteDb db(path, false, true);
        // Version 4 has integer times and positions but no squares yet, so later steps have to
        // work them out from the receptions.
        migrateStationLog(db, 4);
        db.exec(
            "INSERT INTO ships(id, mmsi, name, last_day) VALUES(1, 247000001, 'ONE', 0),"
            " (2, 247000002, 'TWO', 0)");
        SqliteStatement insert(
            db,
            "INSERT INTO receptions(time, ship, type, repeat, channel, lat, lon,"
            " km, bearing, mark, spotted) VALUES(?, ?, 1, 0, 1, ?, ?, ?, 0, ?, 0)");
        const struct {
            int64_t time;
            int64_t ship;
            int64_t lat;
            int64_t lon;
            int64_t km;
            int64_t mark;  // 0 spot, 1 (*), 2 (T<15), 3 (D>100), 4 (D>200), 5 (T>60)
        } rows[] = {
            // one square, heard on two days; the farther later, then an equal one
            {now + 60, 1, 52 * kDeg + 3000, 2700000, 400, 0},
            {now + 120, 2, 52 * kDeg + 3001, 2700001, 450, 2},
            {now + 86400, 1, 52 * kDeg + 3002, 2700002, 450, 5},
            // receptions that never count
            {now + 180, 1, 10 * kDeg, 10 * kDeg, 900, 1},
            {now + 181, 1, 11 * kDeg, 10 * kDeg, 900, 3},
            {now + 182, 1, 12 * kDeg, 10 * kDeg, 900, 4},
            // south and west, and the edges: the equator, just west of Greenwich, 180 degrees
            // east (field A again), the south pole; the north pole makes no square
            {now + 240, 2, -33 * kDeg - 540000, -18 * kDeg - 240000, 9000, 0},
            {now + 300, 2, 0, -1, 1000, 0},
            {now + 360, 2, 10 * kDeg, 180 * kDeg, 12000, 0},
            {now + 420, 2, -90 * kDeg, 0, 15000, 0},
            {now + 480, 2, 90 * kDeg, 0, 15000, 0},
        };
        for (const auto& r : rows) {
            insert.bind(1, r.time)
                .bind(2, r.ship)
                .bind(3, r.lat)
                .bind(4, r.lon)
                .bind(5, r.km)
                .bind(6, r.mark)
                .run();
        }
    }
    auto log = StationLog::openForWriting(path, kNow);
    // What the rule of the road makes of the same receptions, read back.
    std::map<std::string, LoggedSquare> expected;
    std::map<std::pair<std::string, std::string>, int64_t> expectedDays;
    for (const LoggedReception& r : log->receptions("", "")) {
        const std::string square(gridSquare(r.locator));
        if (!r.worked() || square.empty()) {
            continue;
        }
        // A new square starts with a count of 0 because the line after next adds this reception,
        // whether the square is new or known.
        const auto [it, added] =
            expected.try_emplace(square, LoggedSquare{square, r.time, 0, r.km, r.mmsi});
        LoggedSquare& e = it->second;
        ++e.count;
        // Strictly greater, so an equal distance leaves the first ship in place. In the square at
        // 52 degrees north the 400 gives way to the 450 of the second ship, and the later 450 of
        // the first ship changes nothing.
        if (r.km > e.bestKm) {
            e.bestKm = r.km;
            e.bestMmsi = r.mmsi;
        }
        ++expectedDays[{r.time.substr(0, 10), square}];
    }
    // One square for the three rows at 52 degrees north and one for each of four edge cases.
    // Fixing the number also keeps the comparison below from passing with two empty lists.
    ASSERT_EQ(expected.size(), 5u);
    std::vector<std::string> want, got;
    for (const auto& [square, e] : expected) {
        want.push_back(square + " " + e.firstTime + " " + std::to_string(e.count) + " " +
                       std::to_string(e.bestKm) + " " + std::to_string(e.bestMmsi));
    }
    for (const LoggedSquare& e : log->squares()) {
        got.push_back(e.square + " " + e.firstTime + " " + std::to_string(e.count) + " " +
                      std::to_string(e.bestKm) + " " + std::to_string(e.bestMmsi));
    }
    EXPECT_EQ(got, want);
    EXPECT_THAT(got, ::testing::Contains("JO22 2024-05-01 10:01:00 3 450 247000002"));
    int64_t days = 0;
    // Declared after `log`, so it is destroyed before it, and no statement is left open when the
    // database closes.
    SqliteStatement d(log->db(), "SELECT day, square, count FROM square_days");
    while (d.step()) {
        // Days are stored as a count from 1970. Taken as a time this is the midnight of that day,
        // and the first ten characters of its text are the date.
        const std::string date = logTimeText(LocalTime(std::chrono::days(d.columnInt(0))));
        const std::pair<std::string, std::string> key(date.substr(0, 10), d.columnText(1));
        // A pair that isn't expected gives 0 here and so fails against its stored count. A pair
        // that is absent from the table is caught after the loop, by the number of rows.
        EXPECT_EQ(d.columnInt(2), expectedDays[key]) << date << " " << d.columnText(1);
        ++days;
    }
    EXPECT_EQ(days, static_cast<int64_t>(expectedDays.size()));
}

// The tally: each reception that counts adds to its square and its day, written over several
// batches; a field is a square's first two letters. The days go with retention, the squares
// stay.
TEST_F(StationLogTest, SquaresTallyPerDayAndOfAllTime) {
    using std::chrono::minutes;
    const LocalTime day1 = kNow;  // 2024-05-01
    const LocalTime day2 = kNow + std::chrono::days(1);
    const struct {
        LocalTime time;
        int32_t mmsi;
        int16_t km;
        const char* locator;
        bool worked;
    } rows[] = {
        // day 1: two squares of JN, one of IN
        {day1, 1, 800, "JN63GM", true},
        {day1 + minutes(1), 2, 900, "JN63AA", true},  // farther: the best
        {day1 + minutes(2), 3, 900, "JN63XX", true},  // as far: the first stays the best
        {day1 + minutes(3), 4, 500, "JN45AB", true},
        {day1 + minutes(4), 5, 600, "IN80DK", true},
        {day1 + minutes(5), 6, 3000, "FN31PR", false},  // does not count
        // day 2: a known square, a new one of a known field, one of a new field
        {day2, 7, 950, "JN63GM", true},
        {day2 + minutes(1), 8, 400, "IN81AA", true},
        {day2 + minutes(2), 9, 1200, "HM77AA", true},
    };
    auto log = StationLog::openForWriting(path, kNow);
    for (const auto& r : rows) {
        // One write for each reception, so the tallies have to be added to what is already stored.
        LogBatch batch;
        ReceptionRow row = receptionAt(r.time, r.mmsi, r.km);
        row.locator = r.locator;
        // The rows all have the same empty mark and no repeat, so this flag alone decides what
        // counts: the 3000 km in FN31 leaves no trace in the squares or the days.
        row.worked = r.worked;
        batch.receptions.push_back(row);
        log->write(batch);
    }
    std::vector<std::string> squares;
    for (const LoggedSquare& s : log->squares()) {
        squares.push_back(s.square + " " + s.firstTime + " " + std::to_string(s.count) + " " +
                          std::to_string(s.bestKm) + " " + std::to_string(s.bestMmsi));
    }
    EXPECT_THAT(squares,
                ElementsAre("HM77 2024-05-02 10:02:00 1 1200 9", "IN80 2024-05-01 10:04:00 1 600 5",
                            "IN81 2024-05-02 10:01:00 1 400 8", "JN45 2024-05-01 10:03:00 1 500 4",
                            "JN63 2024-05-01 10:00:00 4 950 7"));
    const auto text = [](const SquareTally& t) {
        return logDateText(t.day) + ": " + std::to_string(t.fields) + " fields, " +
               std::to_string(t.squares) + " squares, " + std::to_string(t.newSquares) + " new, " +
               std::to_string(t.receptions) + " DX";
    };
    // The tally of all time has no day of its own and shows the start of 1970. Nine receptions
    // less the one that doesn't count make 8, and every square was new once, so squares and new
    // squares are equal.
    EXPECT_EQ(text(log->squareTally()), "1970-01-01: 3 fields, 5 squares, 5 new, 8 DX");
    std::vector<std::string> days;
    for (const SquareTally& t : log->squareDays("", "")) {
        days.push_back(text(t));
    }
    // On the second day JN63 was known already, so only two of the three squares are new. IN81 is
    // new although its field IN was heard the day before.
    EXPECT_THAT(days, ElementsAre("2024-05-02: 3 fields, 3 squares, 2 new, 3 DX",
                                  "2024-05-01: 2 fields, 3 squares, 3 new, 5 DX"));
    EXPECT_EQ(log->squareDays("2024-05-02", "").size(), 1u);
    EXPECT_EQ(log->squareDays("", "2024-05-02").size(), 1u);
    // A bound that isn't a time is refused with an exception instead of being taken as an open
    // one.
    EXPECT_THROW(log->squareDays("yesterday", ""), SqliteError);

    // A call removes only a limited number of rows, so it is repeated until it finds nothing. The
    // cutoff is 09:59 on the second day; that day began before it, but is kept whole.
    while (log->removeOlderThan(logTimeText(day2 - minutes(1)), 1000) > 0) {
    }
    EXPECT_EQ(log->squareDays("", "").size(), 1u);
    EXPECT_EQ(log->squares().size(), 5u);
}

// A new file has the tables, columns and indexes of a file brought up from the first schema.
TEST_F(StationLogTest, NewFileHasTheSchemaOfTheSteps) {
    // Describes a database as sorted lines, one for each table or index with its columns. Sorting
    // makes the order of creation irrelevant, and the SQL that created a table isn't compared, so
    // only the resulting structure has to agree.
    const auto shape = [](SqliteDb& db) {
        std::vector<std::string> out;
        SqliteStatement tables(
            db, "SELECT type, name, tbl_name FROM sqlite_master ORDER BY type, name");
        while (tables.step()) {
            std::string line = std::string(tables.columnText(0)) + " " +
                               std::string(tables.columnText(1)) + " on " +
                               std::string(tables.columnText(2)) + ":";
            const std::string info =
                std::string(tables.columnText(0)) == "table"
                    ? "PRAGMA table_info(" + std::string(tables.columnText(1)) + ")"
                    : "PRAGMA index_info(" + std::string(tables.columnText(1)) + ")";
            SqliteStatement columns(db, info.c_str());
            while (columns.step()) {
                for (int c = 0; c < 6; ++c) {
                    line += " ";
                    line += columns.columnText(c);
                }
                line += ";";
            }
            out.push_back(line);
        }
        return out;
    };
    SqliteDb fresh(path, false, true);
    migrateStationLog(fresh, stationLogSchemaVersion());
    SqliteDb stepped(folder.file("stepped.sqlite"), false, true);
    // Stops at the first version and then goes on, so the steps in between are run on a file that
    // already has tables.
    migrateStationLog(stepped, 1);
    migrateStationLog(stepped, stationLogSchemaVersion());
    EXPECT_EQ(shape(fresh), shape(stepped));
    EXPECT_EQ(fresh.queryInt("PRAGMA user_version"), stationLogSchemaVersion());
}

TEST_F(StationLogTest, FileFromANewerProgramIsLeftAlone) {
    {
        SqliteDb db(path, false, true);
        // An otherwise empty file that claims a version far above the current one.
        db.exec("PRAGMA user_version = 99");
    }
    try {
        StationLog::openForWriting(path, kNow);
        // Reached only if the opening didn't throw. The message matters too: a different error
        // about the same file would not match "newer".
        FAIL() << "opened";
    } catch (const SqliteError& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("newer"));
    }
    // The file is still under its own name with its version untouched, so it was neither migrated
    // down nor moved aside as damaged.
    SqliteDb db(path, true, false);
    EXPECT_EQ(db.queryInt("PRAGMA user_version"), 99);
}

TEST_F(StationLogTest, OldRowsGoInSmallBatches) {
    auto log = StationLog::openForWriting(path, kNow);
    LogBatch batch;
    // 500 days old, against a cutoff of 400 days below.
    const LocalTime old = kNow - std::chrono::days(500);
    for (int i = 0; i < 2500; ++i) {
        // Each old reception has a ship of its own, numbered 0 to 2499, so the ships have to go in
        // portions as well. The recent reception of ship 9 keeps that one alive.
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
    for (const LocalTime t : {old, kNow}) {
        // The same history and opening are written for the old time and for now, so the removal
        // can be seen to take one and leave the other.
        HistoryHour& h = batch.hours.emplace_back();
        h.hour = std::chrono::floor<std::chrono::hours>(t);
        h.datagrams = 3;
        h.types = {{1, 2}, {5, 1}};
        batch.openings.push_back({t, t + std::chrono::hours(2), 40, 900, 400, 2});
    }
    log->write(batch);

    const std::string cutoff = logTimeText(kNow - std::chrono::days(400));
    std::vector<int64_t> removed;
    // Each call removes rows of one kind, at most 1000, which keeps each deletion short. 2500
    // receptions therefore take three calls: 1000, 1000 and 500.
    for (int64_t n; (n = log->removeOlderThan(cutoff, 1000)) > 0;) {
        removed.push_back(n);
    }
    // Receptions, spots, the old day's records, the name heard only then, the ships heard only
    // then (its ship too), the range, the hour's history and its types, the opening.
    EXPECT_THAT(removed, ElementsAre(1000, 1000, 500, 1, 4, 1, 1000, 1000, 500, 1, 1, 2, 1));
    EXPECT_EQ(log->receptionCount(), 1);
    std::vector<std::string> spots;
    log->forEachSpot("", "", [&](const LoggedSpot& s) { spots.push_back(s.datagram); });
    EXPECT_THAT(spots, ElementsAre("NEW"));
    std::vector<std::string> names;
    log->forEachName(10, [&](int32_t, std::string_view n) { names.emplace_back(n); });
    EXPECT_THAT(names, ElementsAre("STAYS"));
    EXPECT_EQ(log->db().queryInt("SELECT count(*) FROM range_hourly"), 0);
    // A default time is the start of 1970, so this reads all the history up to an hour from now.
    const auto hours = log->history(LocalTime{}, kNow + std::chrono::hours(1));
    ASSERT_EQ(hours.size(), 1u);
    // The two types of the recent hour stay with it; only those of the removed hour went.
    EXPECT_EQ(hours[0].types.size(), 2u);
    const auto openings = log->openings("", "", 10);
    ASSERT_EQ(openings.size(), 1u);
    EXPECT_EQ(openings[0].start, kNow);
}

TEST_F(StationLogTest, AnOpeningIsOneRowFromItsStartToItsEnd) {
    auto log = StationLog::openForWriting(path, kNow);
    const LocalTime a = kNow - std::chrono::hours(5);
    const LocalTime b = kNow - std::chrono::hours(3);
    const LocalTime c = kNow - std::chrono::hours(1);
    // The order of the values is start, end, sector, peak km, usual km and ships. An opening
    // without an end is still going on.
    const std::vector<OpeningRow> written[] = {
        {{a, std::nullopt, 40, 900, 400, 2}},
        // Its end, and a start written again (a batch tried once more) that adds nothing.
        {{a, a + std::chrono::hours(2), 40, 1100, 400, 4}, {a, std::nullopt, 40, 900, 400, 2}},
        // An end whose start the log never got, and one still open.
        {{b, c, 90, 700, 300, 3}, {c, std::nullopt, 200, 800, 350, 2}},
    };
    for (const auto& openings : written) {
        LogBatch batch;
        batch.openings = openings;
        log->write(batch);
    }
    // The newest start comes first, the reverse of the order in which the openings were written.
    const auto rows = log->openings("", "", 10);
    ASSERT_EQ(rows.size(), 3u);
    const struct {
        LocalTime start;
        std::optional<LocalTime> end;
        // The repeated start changed nothing: the first opening keeps its end, its peak of 1100 km
        // and its 4 ships, not the 900 km and 2 ships it began with.
        int sector;
        int32_t peak, usual;
        int ships;
    } expected[] = {
        {c, std::nullopt, 200, 800, 350, 2},
        {b, c, 90, 700, 300, 3},
        {a, a + std::chrono::hours(2), 40, 1100, 400, 4},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Adds the index of the row to a failure message, which would otherwise not tell which
        // opening differed.
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].start, expected[i].start);
        EXPECT_EQ(rows[i].end, expected[i].end);
        EXPECT_EQ(rows[i].sector, expected[i].sector);
        EXPECT_EQ(rows[i].peakKm, expected[i].peak);
        EXPECT_EQ(rows[i].usualKm, expected[i].usual);
        EXPECT_EQ(rows[i].ships, expected[i].ships);
    }
    // Started within the period, `until` excluded; at most `limit`, the newest.
    EXPECT_EQ(log->openings(logTimeText(b), "", 10).size(), 2u);
    // `b` itself is excluded as `until`, which leaves only `a`; on the line before, `b` is
    // included as `from` and comes back together with `c`.
    EXPECT_EQ(log->openings("", logTimeText(b), 10).size(), 1u);
    EXPECT_EQ(log->openings("", "", 1)[0].start, c);
}

TEST_F(StationLogTest, JunkFileIsMovedAsideAndANewLogBegun) {
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before the log opens the file.
    std::ofstream(path) << std::string(8192, 'x');
    std::ofstream(path + "-wal") << "not a journal";
    std::string aside;
    auto log = StationLog::openForWriting(path, makeLocalTime(2024, 5, 1, 9, 8, 7), &aside);
    // The suffix is the date and time handed to the opening, not the time of the system clock,
    // which is why the name can be known in advance.
    EXPECT_EQ(aside, path + ".corrupt-20240501-090807");
    EXPECT_TRUE(std::filesystem::exists(aside));
    // The damaged file's journal is never read into the new one.
    EXPECT_EQ(log->receptionCount(), 0);
    EXPECT_EQ(log->db().queryInt("PRAGMA user_version"), stationLogSchemaVersion());
}

TEST_F(StationLogTest, ASecondDamagedFileNeverReplacesTheOneMovedAsideBefore) {
    // The same second for all three rounds, so the three files moved aside compete for one name.
    const LocalTime sameSecond = makeLocalTime(2024, 5, 1, 9, 8, 7);
    std::vector<std::string> asides;
    for (const char* junk : {"first", "second", "third"}) {
        std::ofstream(path) << std::string(8192, junk[0]);
        std::string aside;
        // The returned log is dropped at once, which closes the new file before it is removed
        // below.
        StationLog::openForWriting(path, sameSecond, &aside);
        asides.push_back(aside);
        // The fresh log and its journals go, so the next round begins with nothing but its own
        // junk. Removing a file that doesn't exist is no error here.
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");
    }
    const std::string first = path + ".corrupt-20240501-090807";
    EXPECT_THAT(asides, ElementsAre(first, first + "-2", first + "-3"));
    std::string text;
    // The junk has no line break, so one line is the whole file. It is still filled with the 'f'
    // of "first", so the later rounds didn't write over it.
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
        // Brings the pages into the main file and empties the journal, so the damage done below
        // isn't hidden by an intact copy of the page there.
        log->db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    // The first page's b-tree header overwritten: the schema can no longer be read.
    {
        // Opened for both reading and writing, because a stream opened only for writing would cut
        // the file to nothing first.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The first 100 bytes are the header of a SQLite file and stay as they are. The file is
        // still recognised as a database, and the damage shows only when its schema is read.
        f.seekp(100);
        f << std::string(200, '\xff');
    }
    std::string aside;
    auto log = StationLog::openForWriting(path, kNow, &aside);
    EXPECT_EQ(aside, path + ".corrupt-20240501-100000");
}

TEST_F(StationLogTest, ReadOnlyOpeningNeverCreates) {
    // No file is there yet, and the failed opening must not leave an empty one behind, which the
    // next line confirms.
    EXPECT_THROW(StationLog::openReadOnly(path), SqliteError);
    EXPECT_FALSE(std::filesystem::exists(path));
    // Creates the file and closes it again at once, so the reading below has something to open.
    StationLog::openForWriting(path, kNow);
    auto log = StationLog::openReadOnly(path);
    LogBatch batch;
    batch.receptions.push_back(receptionAt(kNow, 1, 400));
    // The connection itself refuses writing, so even SQL that goes past the log's own methods
    // can't change the file.
    EXPECT_THROW(log->db().exec("INSERT INTO spots(time, datagram, sent) VALUES('', '', 0)"),
                 SqliteError);
}

}  // namespace
}  // namespace brenlow
