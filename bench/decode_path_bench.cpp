// The per-sentence path: checksum and fields (HANDLE_MESSAGE), then the decoder, over a mix
// of message types as a busy receiver hears them. Reports sentences per second.
#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>

#include "ais/cls_ais.h"
#include "ais/mod_ais.h"
#include "cli/decoded_json.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_log.h"
#include "receiver/sentence_handler.h"

namespace {

using namespace brenlow;

// Made by scripts/make-ais-sentences: position reports dominate, as on the air.
constexpr std::array<std::string_view, 16> kSentences = {
    "!AIVDM,1,1,,A,13EgJ>P31sP<UbPFTdt9Todt018l,0*1D",
    "!AIVDM,1,1,,B,33aEN<5P000C`PpMd``>4?vt018l,0*6E",
    "!AIVDM,1,1,,A,B5N7KvP0=6gVg85stJ1howb400000,5*4A",
    "!AIVDM,1,1,,A,21mg=5OPOw<tSF0l4Q@>3s>t018l,0*45",
    "!AIVDM,1,1,,A,4028j=QvPjf79wIS40Hl@L700000,0*4C",
    "!AIVDM,1,1,,A,13EgJ>P31sP<UbPFTdt9Todt018l,0*1D",
    "!AIVDM,2,1,3,B,53HOI:02;=`0I49P000l58F0pu=A9Dl000000016Bh`<B4of5JEPC1CPj@@0,0*07",
    "!AIVDM,2,2,3,B,00000000000,2*24",
    "!AIVDM,1,1,,A,B5N7KvP0=6gVg85stJ1howb400000,5*4A",
    "!AIVDM,1,1,,A,C39Lg000DH;Sgh7j300p@e:0V:304T::l:0000000000BPP2112P,0*65",
    "!AIVDM,1,1,,B,33aEN<5P000C`PpMd``>4?vt018l,0*6E",
    "!AIVDM,1,1,,A,E>jHD0PV4ST:@77a:4@84Ra0000OtfQh>T0L000003v000,4*67",
    "!AIVDM,1,1,,A,H52MJh08iDF0PE8tp0000000000,2*7E",
    "!AIVDM,1,1,,A,H52MJh4T13=ijklG45ijkl1@2220,0*6C",
    "!AIVDM,1,1,,A,13EgJ>P31sP<UbPFTdt9Todt018l,0*1D",
    "!AIVDM,1,1,,A,B5N7KvP0=6gVg85stJ1howb400000,5*4A",
};

// What one benchmark run needs, built before its timed loop. Members are initialised in the order
// they stand, so clock and fileSystem must come before trace, which is built from them.
struct Pipeline {
    SystemClock clock;
    PosixFileSystem fileSystem;
    TraceLog trace{clock, fileSystem};  // off, as it mostly is
    cls_AIS decoder;
    // Shared by all sentences of a run: HANDLE_MESSAGE gets it with each one, and the decoder
    // reads it once the result is kSentenceComplete.
    std::string payload;
    std::string channel;
    std::string json;

    Pipeline() { modAIS::INIT_AISTABLES(); }
};

void BM_HandleMessage(benchmark::State& state) {
    Pipeline p;
    for (auto _ : state) {
        for (const std::string_view sentence : kSentences) {
            benchmark::DoNotOptimize(HANDLE_MESSAGE(sentence, p.payload, p.channel, p.trace));
        }
    }
    // One iteration is a pass over all 16 sentences, so the count is multiplied to give a rate per
    // sentence.
    state.SetItemsProcessed(state.iterations() * kSentences.size());
}
BENCHMARK(BM_HandleMessage);

void BM_HandleAndDecode(benchmark::State& state) {
    Pipeline p;
    for (auto _ : state) {
        for (const std::string_view sentence : kSentences) {
            // Only a kSentenceComplete result leads to decoding. The other sentences still count
            // as items, so the rate is per sentence heard, not per message decoded.
            if (HANDLE_MESSAGE(sentence, p.payload, p.channel, p.trace) == kSentenceComplete) {
                p.decoder.DECODE_AISMESSAGE(p.payload);
            }
        }
        // Read once per pass, after the last decode, so that the decoder's result counts as used.
        benchmark::DoNotOptimize(p.decoder.MMSI());
    }
    state.SetItemsProcessed(state.iterations() * kSentences.size());
}
BENCHMARK(BM_HandleAndDecode);

// What brenlow-decode does per line, short of reading and writing.
void BM_HandleDecodeAndJson(benchmark::State& state) {
    Pipeline p;
    // Reserves 65536 bytes outside the loop. Clearing the string keeps that room, so up to this
    // size a pass times the writing of JSON and not the growth of the string.
    p.json.reserve(1 << 16);
    for (auto _ : state) {
        p.json.clear();
        for (const std::string_view sentence : kSentences) {
            if (HANDLE_MESSAGE(sentence, p.payload, p.channel, p.trace) == kSentenceComplete) {
                p.decoder.DECODE_AISMESSAGE(p.payload);
                // Must follow the decode of the same payload, because it takes its values from the
                // decoder, which the next message reuses.
                appendDecodedJson(p.json, p.decoder, p.payload);
                p.json += '\n';
            }
        }
        benchmark::DoNotOptimize(p.json.data());
    }
    state.SetItemsProcessed(state.iterations() * kSentences.size());
}
BENCHMARK(BM_HandleDecodeAndJson);

}  // namespace

BENCHMARK_MAIN();
