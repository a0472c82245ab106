// What brenlow-log openings reads and prints, on a log with a year of openings (twelve a day),
// and the hours of a year as the log reads them back.
#include <benchmark/benchmark.h>

#include <limits>
#include <sstream>

#include "bench/year_log.h"
#ifdef BRENLOW_BENCH_LOG_TOOL
#include "log_tool/log_tool.h"
#endif

namespace brenlow {
namespace {

void BM_LogOpeningsOfAYear(benchmark::State& state) {
    const bench::YearLog year;
    const auto log = StationLog::openReadOnly(year.path);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = log->openings("", "", std::numeric_limits<std::size_t>::max()).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["openings"] = static_cast<double>(rows);
}
BENCHMARK(BM_LogOpeningsOfAYear)->Unit(benchmark::kMillisecond);

#ifdef BRENLOW_BENCH_LOG_TOOL
// The whole command: opening the file, reading and printing every line.
void BM_BrenlowLogOpenings(benchmark::State& state) {
    const bench::YearLog year;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::ostringstream out;
        std::ostringstream err;
        if (runBrenlowLog({"--db", year.path, "openings"}, out, err, year.path) != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        bytes = out.str().size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BrenlowLogOpenings)->Unit(benchmark::kMillisecond);
#endif

void BM_LogHistoryOfAYear(benchmark::State& state) {
    const bench::YearLog year;
    const auto log = StationLog::openReadOnly(year.path);
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = log->history(year.now - std::chrono::hours(bench::YearLog::kHours), year.now).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["hours"] = static_cast<double>(rows);
}
BENCHMARK(BM_LogHistoryOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brenlow

BENCHMARK_MAIN();
