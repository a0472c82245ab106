// Fills a station log with a busy station's DX, for measuring the log at scale:
//   station_log_fill FILE [RECEPTIONS] [DAYS] [SHIPS]
// (defaults 4,000,000 receptions over 365 days from 20,000 ships). Prints the file's size and
// the cost of writing, then `brenlow-log --db FILE records` and `export --since` can be timed.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "station_log/station_log.h"

using namespace brenlow;

// Writes made-up receptions into a station log in batches of a thousand and prints the file size
// and the cost per reception. Each round fills one reused batch with rows, some ship names and a
// day count, then hands it to the log. Wall and processor time are taken around that write alone,
// so making the rows costs nothing in the figures. Processor time is user plus system time of the
// whole process, so work on other threads counts too.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: station_log_fill FILE [RECEPTIONS] [DAYS] [SHIPS]\n");
        return 2;
    }
    const std::string path = argv[1];
    const int64_t total = argc > 2 ? std::atoll(argv[2]) : 4'000'000;
    const int64_t days = argc > 3 ? std::atoll(argv[3]) : 365;
    const int64_t ships = argc > 4 ? std::atoll(argv[4]) : 20'000;
    const LocalTime start = makeLocalTime(2025, 1, 1);
    auto log = StationLog::openForWriting(path, start);
    // The fixed seed and start date make runs with the same arguments produce the same rows.
    std::mt19937 random(7);
    const auto span = std::chrono::milliseconds(std::chrono::days(days)).count();
    constexpr int64_t kBatch = 1000;  // about what the recorder gathers in a second at load
    LogBatch batch;
    double seconds = 0;
    double cpu = 0;
    for (int64_t written = 0; written < total;) {
        batch.clear();
        for (int64_t i = 0; i < kBatch && written < total; ++i, ++written) {
            ReceptionRow& r = batch.receptions.emplace_back();
            // Multiplying before dividing spreads the rows evenly: with the defaults, row
            // 1,000,000 lands a quarter of the way in, 91.25 days after the start.
            r.time = start + std::chrono::milliseconds(span * written / total);
            const auto ship = static_cast<int32_t>(random() % static_cast<uint32_t>(ships));
            r.mmsi = 200000000 + ship * 37;
            r.name = "SHIP ";
            r.name += std::to_string(ship);
            // Derived from the ship number and not drawn, so a ship keeps one type throughout:
            // ship 14 has 18, ship 15 has 1.
            r.type = ship % 7 == 0 ? 18 : 1;
            r.repeat = random() % 10 == 0 ? 1 : 0;
            r.channel.assign(1, random() % 2 == 0 ? 'A' : 'B');
            // The cast to a signed type must come before the subtraction, or southern values would
            // wrap around. A draw of 45,000,000 becomes 15,000,000, then 1500 minutes, then 25
            // degrees.
            r.lat = static_cast<double>(static_cast<int32_t>(random() % 60'000'000) - 30'000'000) /
                    10000.0 / 60.0;
            r.lon =
                static_cast<double>(static_cast<int32_t>(random() % 200'000'000) - 100'000'000) /
                10000.0 / 60.0;
            r.locator = "JN63GM";
            r.km = static_cast<int16_t>(300 + random() % 2200);
            r.bearing = static_cast<double>(random() % 3600) / 10.0;
            const auto m = random() % 10;
            r.mark = m < 2 ? "(*)" : m < 3 ? "(T<15)" : "";
            // The second draw happens only for unmarked rows, so reordering this condition would
            // change every later row.
            r.spotted = r.mark.empty() && random() % 4 == 0;
            if (i % 50 == 0) {
                batch.names.push_back({r.mmsi, r.name, r.time});
            }
        }
        DayCounts& d = batch.days.emplace_back();
        // The inner loop has added at least one row, so back() is valid here.
        d.day = std::chrono::floor<std::chrono::days>(batch.receptions.back().time);
        d.dx = static_cast<int64_t>(batch.receptions.size());
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = cpuSeconds();
        log->write(batch);
        cpu += cpuSeconds() - c0;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    log.reset();
    // Also keeps the averages below from dividing by zero.
    if (total == 0) {
        return 0;  // an older log brought up to date, nothing more
    }
    std::error_code ignored;
    const auto bytes =
        std::filesystem::file_size(path) + std::filesystem::file_size(path + "-wal", ignored);
    std::printf(
        "%lld receptions, %llu bytes (%.1f a reception), written in %.2f s (%.2f us each, %.2f "
        "us of CPU)\n",
        static_cast<long long>(total), static_cast<unsigned long long>(bytes),
        static_cast<double>(bytes) / static_cast<double>(total), seconds,
        seconds * 1e6 / static_cast<double>(total), cpu * 1e6 / static_cast<double>(total));
    return 0;
}
