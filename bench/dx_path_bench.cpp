// The whole road of one datagram, from the intake to the DX decision (and the spot, when one
// is due), with tracing off, over a mix like a busy coastal station's: mostly ships inside
// the minimum distance, some static data, a few refused reports, and a fleet of DX ships
// heard again and again.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ais/mod_ais.h"
#include "ais/nmea_checksum.h"
#include "app/form1.h"
#include "app/version.h"

namespace brenlow {
namespace {

class NullFileSystem final : public FileSystem {
  public:
    AppendResult appendToFile(const std::string&, std::string_view) override {
        return AppendResult::Ok;
    }
    bool createDirectory(const std::string&) override { return true; }
    bool isDirectory(const std::string&) override { return true; }
    bool isFile(const std::string&) override { return false; }
    bool removeFile(const std::string&) override { return false; }
    std::optional<std::string> readFile(const std::string&) override { return std::nullopt; }
    bool replaceFile(const std::string&, std::string_view) override { return true; }
};

class NullReceiveSocket final : public ReceiveSocket {
  public:
    void setLocalPort(int32_t) override {}
    std::optional<SocketError> Bind() override { return std::nullopt; }
    void Close() override {}
};

class CountingSpotSocket final : public SpotSocket {
  public:
    int64_t sent = 0;
    void setRemoteHost(const std::string&) override {}
    std::optional<SocketError> Bind() override { return std::nullopt; }
    std::optional<SocketError> Close() override { return std::nullopt; }
    std::optional<SocketError> SendData(std::string_view) override {
        ++sent;
        return std::nullopt;
    }
};

class NullDialogs final : public Dialogs {
  public:
    void MsgBox(std::string_view) override {}
    bool MsgBoxYesNo(std::string_view) override { return false; }
};

class NullShell final : public Shell {
  public:
    void openUrl(const std::string&) override {}
    void openFolder(const std::string&) override {}
};

// Packs fields into an armoured payload.
class Payload {
  public:
    Payload& u(int64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits_.push_back(static_cast<char>((value >> i) & 1));
        }
        return *this;
    }
    Payload& coordinate(double degrees, int width) {
        return u(std::llround(degrees * 600000), width);
    }
    Payload& pad(std::size_t total) {
        bits_.resize(total, 0);
        return *this;
    }
    std::string datagram(char channel) const {
        std::string payload;
        for (std::size_t i = 0; i < bits_.size(); i += 6) {
            int v = 0;
            for (std::size_t j = i; j < i + 6; ++j) {
                v = v * 2 + (j < bits_.size() ? bits_[j] : 0);
            }
            payload += static_cast<char>(v < 40 ? v + 48 : v + 56);
        }
        const std::string fill = std::to_string((6 - bits_.size() % 6) % 6);
        std::string s = "!AIVDM,1,1,,";
        s += channel;
        s += "," + payload + "," + fill + "*00";
        s.replace(s.size() - 2, 2, modAIS::NMEA_CHECKSUM(s));
        return s + "\r\n";
    }

  private:
    std::vector<char> bits_;
};

std::string positionReport(int type, int32_t mmsi, int rep, double lat, double lon, char ch) {
    Payload p;
    p.u(type, 6).u(rep, 2).u(mmsi, 30);
    if (type == 18) {
        p.u(0, 8).u(55, 10).u(0, 1);
    } else {
        p.u(0, 4).u(-128, 8).u(102, 10).u(0, 1);
    }
    return p.coordinate(lon, 28).coordinate(lat, 27).u(900, 12).u(511, 9).pad(168).datagram(ch);
}

std::string staticData(int32_t mmsi) {
    return Payload().u(5, 6).u(0, 2).u(mmsi, 30).pad(424).datagram('B');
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
            mix.push_back(staticData(near));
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

void BM_DatagramToDxDecision(benchmark::State& state) {
    modAIS::INIT_AISTABLES();
    ManualClock clock(makeLocalTime(2024, 12, 14, 0, 0, 0));
    NullFileSystem fs;
    NullReceiveSocket winsock1;
    CountingSpotSocket winsock2;
    NullDialogs dialogs;
    NullShell shell;
    Form1 form({clock, fs, winsock1, winsock2, dialogs, shell, [](int) {}, std::string()});
    form.programVersion = programVersionText();
    form.TBCallsign.setText("STN01");
    form.TBLocator.setText("JM19HN");
    form.CBQRG.setListIndex(2);
    form.CBDistance.setListIndex(0);

    const std::vector<std::string> mix = trafficMix(1 << 16);
    std::size_t next = 0;
    for (auto _ : state) {
        // A busy feed: a datagram every 5 ms, so ships come round past their quiet time.
        clock.advance(std::chrono::milliseconds(5));
        form.Winsock1_DataArrival(mix[next]);
        next = (next + 1) & (mix.size() - 1);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["spots"] = static_cast<double>(winsock2.sent);
    state.counters["tracked"] = form.trackedShips.size();
}
BENCHMARK(BM_DatagramToDxDecision);

}  // namespace
}  // namespace brenlow

BENCHMARK_MAIN();
