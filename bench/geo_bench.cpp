// Locator and distance run once per position report.
#include <benchmark/benchmark.h>

#include "geo/distance.h"
#include "geo/locator.h"

namespace {

void BM_LocatorFromLatLon(benchmark::State& state) {
    // Changes on each call so that the input is not one constant. From 39.45 it climbs by 0.37 and
    // passes 60 after 56 steps, at 60.17; that value is still used once, then it restarts at -60.
    double latitude = 39.45;
    for (auto _ : state) {
        benchmark::DoNotOptimize(brenlow::LocatorFromLatLon(latitude, 2.75));
        latitude = latitude > 60 ? -60 : latitude + 0.37;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocatorFromLatLon);

void BM_LocatorDistanceKm(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(brenlow::LocatorDistanceKm("JM19HN", "EM23LA"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LocatorDistanceKm);

}  // namespace

BENCHMARK_MAIN();
