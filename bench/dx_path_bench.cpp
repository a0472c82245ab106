// The whole road of one datagram, from the intake to the DX decision (and the spot, when one
// is due), with tracing off, over a mix like a busy coastal station's: mostly ships inside
// the minimum distance, some static data, a few refused reports, and a fleet of DX ships
// heard again and again. Where the runtime is built, the same road in batches with and
// without forwarding to two destinations, to show its cost.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ais/mod_ais.h"
#include "app/form1.h"
#include "app/version.h"
#include "platform/null_services.h"
#include "receiver/static_data.h"
#include "station/station.h"
#include "station_log/name_cache.h"
#include "support/payload_writer.h"
#ifdef BRENLOW_BENCH_FORWARDING
#include <QCoreApplication>
#include <QUdpSocket>
#include <thread>

#include "runtime/forwarder.h"
#endif

namespace brenlow {
namespace {

class CountingSpotSocket final : public NullSpotSocket {
  public:
    int64_t sent = 0;
    std::optional<SocketError> SendData(std::string_view) override {
        ++sent;
        return std::nullopt;
    }
};

std::string datagram(const test_support::PayloadWriter& w, char channel) {
    return test_support::sentence(w, channel) + "\r\n";
}

std::string positionReport(int type, int32_t mmsi, int rep, double lat, double lon, char ch) {
    if (type != 18) {
        return datagram(test_support::positionReport(mmsi, lat, lon, rep, type), ch);
    }
    test_support::PayloadWriter w;
    w.append(6, type).append(2, rep).append(30, mmsi).append(8, 0).append(10, 55).append(1, 0);
    w.appendCoordinate(28, lon).appendCoordinate(27, lat).append(12, 900).append(9, 511);
    return datagram(w.padTo(168), ch);
}

// Static data as decoders send it: mostly the two sentences of a type 5 in one datagram, which
// the road refuses and only the name reader joins; some as one long sentence.
std::string staticData(int32_t mmsi, bool twoParts) {
    if (!twoParts) {
        return datagram(test_support::message(5, mmsi, 424), 'B');
    }
    const auto parts = test_support::staticDataSentences(mmsi, "SHIP " + std::to_string(mmsi));
    return parts[0] + "\r\n" + parts[1] + "\r\n";
}

std::vector<std::string> trafficMix(std::size_t count) {
    std::mt19937 rng(4158);
    std::uniform_real_distribution<double> jitter(-0.4, 0.4);
    std::uniform_int_distribution<int> pick(0, 99);
    std::vector<std::string> mix;
    mix.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int kind = pick(rng);
        const char ch = (i % 2) != 0 ? 'A' : 'B';
        const auto near = static_cast<int32_t>(224000000 + pick(rng) * 37 + kind);
        if (kind < 65) {  // a ship inside the minimum distance
            mix.push_back(positionReport(1, near, 0, 40.6 + jitter(rng), 3.1 + jitter(rng), ch));
        } else if (kind < 75) {
            mix.push_back(positionReport(18, near, 0, 39.9 + jitter(rng), 2.2 + jitter(rng), ch));
        } else if (kind < 85) {
            mix.push_back(staticData(near, kind < 82));
        } else if (kind < 90) {  // refused: relayed twice, or no position
            mix.push_back(kind < 88 ? positionReport(1, near, 2, 40.6123, 3.1123, ch)
                                    : positionReport(1, near, 0, 91, 181, ch));
        } else {  // one of fifty DX ships, moving slowly
            const auto dx = static_cast<int32_t>(247000000 + pick(rng) % 50);
            mix.push_back(positionReport(1, dx, 0, 43.5 + (dx % 50) * 0.01 + jitter(rng) / 50,
                                         12.02 + jitter(rng) / 50, ch));
        }
    }
    return mix;
}

// A station as every front end runs it, on a fake clock and sockets that only count.
struct BenchStation {
    ManualClock clock{makeLocalTime(2024, 12, 14, 0, 0, 0)};
    NullFileSystem fs;
    NullReceiveSocket winsock1;
    CountingSpotSocket winsock2;
    NullDialogs dialogs;
    NullShell shell;
    Station station{{clock, fs, winsock1, winsock2, dialogs, shell, nullptr, std::string()}};
    Form1& form = station.form();
    const std::vector<std::string> mix = trafficMix(1 << 16);
    std::size_t next = 0;

    BenchStation() {
        modAIS::INIT_AISTABLES();
        form.programVersion = programVersionText();
        form.TBCallsign.setText("STN01");
        form.TBLocator.setText("JM19HN");
        form.CBQRG.setListIndex(2);
        form.CBDistance.setListIndex(0);
    }
    // A busy feed: a datagram every 5 ms, so ships come round past their quiet time.
    const std::string& nextDatagram() {
        clock.advance(std::chrono::milliseconds(5));
        const std::string& d = mix[next];
        next = (next + 1) & (mix.size() - 1);
        return d;
    }
    void count(benchmark::State& state) const {
        state.SetItemsProcessed(state.iterations());
        state.counters["spots"] = static_cast<double>(winsock2.sent);
        state.counters["tracked"] = form.trackedShips.size();
    }
};

// Form1's road alone, without the station's name reading.
void BM_DatagramToDxDecision(benchmark::State& state) {
    BenchStation station;
    for (auto _ : state) {
        station.form.Winsock1_DataArrival(station.nextDatagram());
    }
    station.count(state);
}
BENCHMARK(BM_DatagramToDxDecision);

// The station's one entry: every datagram read for ships' names into the name cache, then
// the road, as every front end runs it; against BM_DatagramToDxDecision it shows the reader's
// cost.
void BM_DatagramThroughStation(benchmark::State& state) {
    BenchStation station;
    for (auto _ : state) {
        station.station.receive(station.nextDatagram());
    }
    station.count(state);
    state.counters["names"] = static_cast<double>(station.station.names().size());
}
BENCHMARK(BM_DatagramThroughStation);

// The same road with a station log recorder listening as in the program, writing on its own
// thread to a file in /tmp; the road itself only adds to memory.
void BM_DatagramToDxDecisionWithLog(benchmark::State& state) {
    BenchStation station;
    char folder[] = "/tmp/brenlow-bench-XXXXXX";
    bool logged = false;
    if (::mkdtemp(folder) != nullptr) {
        StationLogSettings settings;
        settings.path = std::string(folder) + "/brenlow.sqlite";
        logged = station.station.openLog(settings);
    }
    for (auto _ : state) {
        station.station.receive(station.nextDatagram());
    }
    station.count(state);
    if (logged) {
        station.station.closeLog();
        std::filesystem::remove_all(folder);
    }
}
BENCHMARK(BM_DatagramToDxDecisionWithLog);

#ifdef BRENLOW_BENCH_FORWARDING
// The same road in batches, as the event loop hands datagrams over: the baseline (argument
// 0); every datagram also forwarded to two UDP destinations on loopback (1); and forwarded
// and read for ships' names into the name cache first, as the program does (2). What is
// timed is the event thread's share: after each batch the sending thread finishes with the
// clock stopped, so no datagram finds the queue full and the runs differ only in what is
// added.
void BM_DatagramBatchForwardedToTwo(benchmark::State& state) {
    constexpr int kBatch = 256;
    const bool forwarding = state.range(0) != 0;
    const bool names = state.range(0) == 2;
    BenchStation station;
    NameCache cache;
    StaticDataReader reader(
        [&](int32_t mmsi, std::string_view name) { cache.heard(mmsi, name, station.clock.now()); });
    QUdpSocket plotter;
    QUdpSocket aggregator;
    plotter.bind(QHostAddress::LocalHost, 0);
    aggregator.bind(QHostAddress::LocalHost, 0);
    Forwarder forwarder({{"127.0.0.1", plotter.localPort()}, {"127.0.0.1", aggregator.localPort()}},
                        [](const std::string&) {});
    uint64_t queued = 0;
    // The mix comes round again within the forwarder's loop window, which would send no
    // repeat: each forwarded copy is made unique, as the air's datagrams are.
    std::string unique;
    uint64_t serial = 0;
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            const std::string& d = station.nextDatagram();
            if (forwarding) {
                unique.assign(d);
                unique += std::to_string(++serial);
                forwarder.send(unique);
            }
            if (names) {
                reader.read(d, station.clock.now());
            }
            station.form.Winsock1_DataArrival(d);
        }
        // As the event loop does once per turn.
        forwarder.flush();
        state.PauseTiming();
        queued += forwarding ? 2 * kBatch : 0;
        while (forwarder.sent() + forwarder.failures() + 2 * forwarder.loopsCut() < queued) {
            std::this_thread::yield();
        }
        state.ResumeTiming();
    }
    station.count(state);
    state.SetItemsProcessed(state.iterations() * kBatch);
    state.counters["forwardFailures"] = static_cast<double>(forwarder.failures());
    state.counters["names"] = static_cast<double>(cache.size());
}
BENCHMARK(BM_DatagramBatchForwardedToTwo)->Arg(0)->Arg(1)->Arg(2);
#endif

}  // namespace
}  // namespace brenlow

#ifdef BRENLOW_BENCH_FORWARDING
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
#else
BENCHMARK_MAIN();
#endif
