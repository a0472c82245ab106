// DECODE_AISMESSAGE alone, one payload after another, as the receiver feeds the decoder.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ais/cls_ais.h"
#include "ais/mod_ais.h"

namespace {

// The benchmark prints kind as its label, while payload is a std::string because decodeAll passes
// payloads on by address.
struct Sample {
    const char* kind;
    std::string payload;
};

// Built on the first call and kept until exit, so pointers to its payloads stay valid through
// every benchmark.
const std::vector<Sample>& samples() {
    static const std::vector<Sample> all = {
        {"type 1", "177KQJ5000G?tO`K>RA1wUbN0TKH"},
        {"type 3", "33aEOK0u1tPDHv8MdcL9:GB00000"},
        {"type 4", "403OviQuMGCqWrRO9>E6fE700@GO"},
        {"type 5", "55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp888888888880"},
        {"type 18", "B52K>;h00Fc>jpUlNV@ikwpUoP06"},
        {"type 19", "C3`l7@00@04SP@7L:W1hQJP0f2`:TVPNTa1f00000000BPT1Q120"},
        {"type 21", "E>jN6<G6PPah1RW:2a@1:WdP000@9A@h>oj3p00003P000"},
        {"type 24 A", "H42O55i18tMET00000000000000"},
        {"type 24 B", "H42O55lti4hhhilD3nink000?050"},
    };
    return all;
}

// Needs at least one payload, since the first is read before any bounds test. Tables and decoder
// are set up ahead of the loop and so stay out of the timing.
void decodeAll(benchmark::State& state, const std::vector<const std::string*>& payloads) {
    brenlow::modAIS::INIT_AISTABLES();
    brenlow::cls_AIS decoder;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(decoder.DECODE_AISMESSAGE(*payloads[next]));
        benchmark::DoNotOptimize(decoder.MMSI());
        // With nine payloads next runs from 0 to 8 and returns to 0; with one it stays at 0.
        if (++next == payloads.size()) {
            next = 0;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

// Every decoded type in turn.
void BM_DecodeMix(benchmark::State& state) {
    std::vector<const std::string*> payloads;
    for (const Sample& s : samples()) {
        payloads.push_back(&s.payload);
    }
    decodeAll(state, payloads);
}
BENCHMARK(BM_DecodeMix);

// One type over and over, to see where the time goes.
void BM_DecodeType(benchmark::State& state) {
    const Sample& sample = samples()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(sample.kind);
    decodeAll(state, {&sample.payload});
}
// Both ends count, so 0 to 8 covers the nine samples; a tenth needs a higher bound here.
BENCHMARK(BM_DecodeType)->DenseRange(0, 8);

}  // namespace

BENCHMARK_MAIN();
