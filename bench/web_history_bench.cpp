// /api/history?hours=8784 and /api/openings answered as the page asks them, on a log with a
// year of hours and of openings.
#include <benchmark/benchmark.h>

#include <QUrl>

#include "bench/year_log.h"
#include "support/form1_harness.h"
#include "web/web_api.h"
#include "web/web_data.h"

namespace brenlow {
namespace {

void answer(benchmark::State& state, const char* target) {
    const bench::YearLog year;
    Form1Fixture station;
    station.clock.set(year.now);
    MemoryWebData data(station.station, [] { return 0; });
    data.logPath = year.path;
    const QUrl url(target);
    qsizetype bytes = 0;
    for (auto _ : state) {
        const HttpAnswer a = answerGet(data, url);
        if (a.status != 200) {
            state.SkipWithError(a.body.constData());
            return;
        }
        bytes = a.body.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_ApiHistoryOfAYear(benchmark::State& state) {
    answer(state, "/api/history?hours=8784");
}
BENCHMARK(BM_ApiHistoryOfAYear)->Unit(benchmark::kMillisecond);

void BM_ApiOpenings(benchmark::State& state) {
    answer(state, "/api/openings");
}
BENCHMARK(BM_ApiOpenings)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace brenlow

BENCHMARK_MAIN();
