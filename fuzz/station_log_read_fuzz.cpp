// The station log's read paths on rows of any shape, as a damaged or altered file holds them:
// wrong types, NULLs, huge and non-finite numbers, any bytes in texts. Every read and the CSV
// export must come through, and what they give must stay in shape.
//
// Input: rows, each a byte choosing the table, then one value per column: a byte for its kind
// (NULL, integer, real, text, blob) and its bytes (8 for numbers, a length byte and the bytes
// for text and blobs).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "log_tool/log_tool.h"
#include "station_log/log_time.h"
#include "station_log/station_log.h"

namespace {

using namespace brenlow;

struct Table {
    const char* insert;
    int columns;
};
constexpr Table kTables[] = {
    {"INSERT INTO receptions(id, time, ship, type, repeat, channel, lat, lon, km, bearing, mark,"
     " spotted) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)",
     12},
    {"INSERT INTO ships(id, mmsi, name, last_day) VALUES(?,?,?,?)", 4},
    {"INSERT INTO day_records(day, kind, id, km, time) VALUES(?,?,?,?,?)", 5},
    {"INSERT INTO spots(time, datagram, sent) VALUES(?,?,?)", 3},
    {"INSERT INTO ships(mmsi, name, last_day, heard) VALUES(?,?,?,?)", 4},
    {"INSERT INTO range_hourly(hour, sector, km, mmsi, lat, lon, count) VALUES(?,?,?,?,?,?,?)", 7},
    {"INSERT INTO daily_stats(date, datagrams, positions, dx, spots, farthest_km)"
     " VALUES(?,?,?,?,?,?)",
     6},
};

struct Input {
    const uint8_t* data;
    std::size_t size;
    bool empty() const { return size == 0; }
    uint8_t byte() {
        if (size == 0) {
            return 0;
        }
        --size;
        return *data++;
    }
    uint64_t bits() {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i) {
            v = (v << 8) | byte();
        }
        return v;
    }
    std::string_view text() {
        const std::size_t n = std::min<std::size_t>(byte(), size);
        const std::string_view t(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return t;
    }
};

void bindValue(SqliteStatement& s, int index, Input& in) {
    switch (in.byte() % 6) {
        case 0:
            s.bindNull(index);
            break;
        case 1:
            s.bind(index, static_cast<int64_t>(in.bits()));
            break;
        case 2: {
            const uint64_t bits = in.bits();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            s.bind(index, d);
            break;
        }
        case 3:
            s.bind(index, in.text());
            break;
        case 4: {
            const std::string_view b = in.text();
            sqlite3_bind_blob(s.handle(), index, b.data(), static_cast<int>(b.size()),
                              SQLITE_TRANSIENT);
            break;
        }
        default:  // a small number, as the program writes them
            s.bind(index, static_cast<int64_t>(static_cast<int8_t>(in.byte())));
            break;
    }
}

void checkReception(const LoggedReception& r) {
    check(r.time.empty() || parseLogTime(r.time).has_value(), "a time reads as a log time");
    check(r.channel.empty() || loggedChannel(r.channel) == r.channel, "a channel of the four");
    check(r.locator.empty() || r.locator.size() == 6, "a locator of six characters");
    std::string csv;
    appendReceptionCsv(csv, r);
    check(csv.find_first_of("=+@\t") != 0, "a guarded first field");
    csv.clear();
    appendReceptionCsv(csv, r, {.utc = true, .raw = true});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Input in{data, size};
    auto log = StationLog::openForWriting(":memory:", makeLocalTime(2024, 5, 1));
    for (int rows = 0; !in.empty() && rows < 64; ++rows) {
        const Table& table = kTables[in.byte() % std::size(kTables)];
        try {
            SqliteStatement s(log->db(), table.insert);
            for (int c = 1; c <= table.columns; ++c) {
                bindValue(s, c, in);
            }
            s.run();
        } catch (const SqliteError&) {
            // A constraint of the schema refused it: the file cannot hold it either.
        }
    }
    for (const LoggedReception& r : log->receptions("", "")) {
        checkReception(r);
    }
    for (const auto& r : log->receptions("2024-05-01", "2024-05-02 12:00:00")) {
        checkReception(r);
    }
    for (const auto& r : log->newestReceptions("1970-01-01 00:00:00", 50)) {
        checkReception(r);
    }
    for (const char* from : {"", "2024-05-01 00:00:00", "2024-05-01 12:00:00"}) {
        for (const bool direct : {false, true}) {
            if (const auto r = log->farthest(from, direct)) {
                checkReception(*r);
            }
        }
    }
    for (const DayBest& day : log->bestPerDay("", "")) {
        check(day.date.size() == 10 || day.date.empty(), "a day's date");
        for (const auto* r : {&day.confirmed, &day.direct}) {
            if (*r) {
                checkReception(**r);
            }
        }
    }
    log->bestPerDay("2024-05-01", "2024-06-01");
    log->range("", "");
    log->range("2024-05-01 10:30:00", "2024-05-02");
    for (const LoggedRangeCell& cell : log->rangeHours("", 1000)) {
        check(cell.sector >= 0 && cell.sector < kRangeSectors, "a sector of the 36");
    }
    log->dailyStats("", "");
    std::string csv;
    log->forEachSpot("", "", [&](const LoggedSpot& s) {
        csv.clear();
        appendCsvTime(csv, s.time, {});
        appendCsvField(csv, s.datagram);
    });
    log->newestSpots("2024-01-01 00:00:00", 10);
    log->forEachName(10, [](int32_t, std::string_view) {});
    log->receptionCount();
    return 0;
}
