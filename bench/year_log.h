// A station log holding a year of a busy station's hours and openings, written to a
// temporary folder, for the benchmarks of what reads them.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "station_log/station_log.h"

namespace brenlow::bench {

struct YearLog {
    static constexpr int kHours = 8784;

    std::string folder;
    std::string path;
    LocalTime now = makeLocalTime(2026, 12, 17, 18, 30, 0);

    YearLog() {
        char name[] = "/tmp/brenlow-bench-XXXXXX";
        if (::mkdtemp(name) == nullptr) {
            return;
        }
        folder = name;
        path = folder + "/brenlow.sqlite";
        auto log = StationLog::openForWriting(path, now);
        const auto last = std::chrono::floor<std::chrono::hours>(now);
        LogBatch batch;
        for (int back = kHours - 1; back >= 0; --back) {
            HistoryHour& h = batch.hours.emplace_back();
            h.hour = last - std::chrono::hours(back);
            h.datagrams = 36000 + back % 977;
            h.positions = 20000 + back % 531;
            h.dx = back % 17;
            h.spotsSent = back % 5;
            h.spotsFailed = back % 23 == 0 ? 1 : 0;
            h.farthestKm = 300 + back % 401;
            h.farthestMmsi = 227000000 + back;
            h.channelA = 18000;
            h.channelB = 17000;
            h.channelOther = h.datagrams - 35000;
            for (const int type : {1, 2, 3, 4, 5, 18, 19, 21, 24, 27}) {
                h.types[type] = 1000 + type + back % 100;
            }
            // An opening every other hour, twelve a day: far more than any band gives.
            if (back % 2 == 0) {
                const LocalTime start = h.hour + std::chrono::minutes(10);
                batch.openings.push_back({start, start + std::chrono::minutes(95),
                                          (back / 2 % 36) * 10, 900 + back % 300, 500,
                                          2 + back % 4});
            }
        }
        batch.openings.back().end.reset();
        log->write(batch);
    }
    ~YearLog() {
        if (!folder.empty()) {
            std::filesystem::remove_all(folder);
        }
    }
    YearLog(const YearLog&) = delete;
    YearLog& operator=(const YearLog&) = delete;
};

}  // namespace brenlow::bench
