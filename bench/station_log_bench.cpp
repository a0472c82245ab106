// The station log recorder alone, as the road calls it for each datagram: the raw line, and
// for a position its reception (one in ten a DX that goes into the log), with the writer
// thread committing to a file in /tmp as in the program.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "station_log/station_log_recorder.h"

namespace brenlow {
namespace {

void BM_RecorderPerDatagram(benchmark::State& state) {
    char folder[] = "/tmp/brenlow-bench-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    ManualClock clock(makeLocalTime(2024, 12, 14, 0, 0, 0));
    StationLogSettings settings;
    settings.path = std::string(folder) + "/brenlow.sqlite";
    StationLogRecorder recorder(clock, settings);
    if (!recorder.open()) {
        state.SkipWithError("log not open");
        return;
    }
    DxDecision d;
    d.decoded = true;
    d.stationLocator = "JM19HN";
    d.reception.channel = "A";
    d.reception.shipLocator = "JN63GM";
    d.reception.distanceKm = 812;
    d.reception.latitude = 43.5;
    d.reception.longitude = 12.25;
    int64_t n = 0;
    for (auto _ : state) {
        clock.advance(std::chrono::milliseconds(5));
        recorder.rawLine("!AIVDM");
        d.outcome = n % 10 == 0 ? DxOutcome::kDx : DxOutcome::kNearby;
        d.reception.mmsi = static_cast<int32_t>(247000000 + n % 1000);
        d.reception.latitude = 43.5 + static_cast<double>(n % 360) * 0.001;
        ReceptionEvent event{clock.now(), d, nullptr,
                             d.outcome == DxOutcome::kDx ? "a DX line" : ""};
        event.measured = true;
        event.bearing = 62.5;
        event.sector = 6;
        recorder.reception(event);
        ++n;
    }
    state.SetItemsProcessed(state.iterations());
    recorder.close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecorderPerDatagram);

}  // namespace
}  // namespace brenlow

BENCHMARK_MAIN();
