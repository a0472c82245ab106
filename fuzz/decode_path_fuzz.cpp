// Every line of the input goes through HANDLE_MESSAGE and, when complete, the decoder, as
// datagrams do; nothing may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ais/cls_ais.h"
#include "ais/mod_ais.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_log.h"
#include "receiver/sentence_handler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brenlow;
    static const bool tablesReady = (modAIS::INIT_AISTABLES(), true);
    (void)tablesReady;
    ManualClock clock;
    PosixFileSystem fileSystem;
    TraceLog trace(clock, fileSystem);
    cls_AIS decoder;
    std::string payload;
    std::string channel;

    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        if (HANDLE_MESSAGE(line, payload, channel, trace) == kSentenceComplete) {
            decoder.DECODE_AISMESSAGE(payload);
        }
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    }
    return 0;
}
