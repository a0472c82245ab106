// The bytes a live page's client sends the server after the WebSocket upgrade, taken whole and
// again in pieces of sizes the input's first byte picks.
//
// Properties: the verdict and the reply do not depend on how the bytes came; never more than
// one control frame is held; the reply is whole, unmasked, final control frames (pong or close)
// of at most 125 bytes, a close only last; once ended, nothing more is taken.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/web_live.h"

namespace {

using brenlow::LiveInput;

void checkReply(std::string_view reply, LiveInput::Verdict verdict) {
    bool closed = false;
    while (!reply.empty()) {
        check(!closed, "nothing follows a close");
        check(reply.size() >= 2, "a frame has its header");
        const auto first = static_cast<unsigned char>(reply[0]);
        const auto length = static_cast<std::size_t>(static_cast<unsigned char>(reply[1]));
        check(first == 0x8A || first == 0x88, "only pong and close, final");
        check(length <= 125, "unmasked and short");
        check(reply.size() >= 2 + length, "whole frames");
        closed = first == 0x88;
        reply.remove_prefix(2 + length);
    }
    check(closed == (verdict != LiveInput::Verdict::Open), "a close exactly when it ends");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t step = std::size_t{data[0]} % 32 + 1;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    LiveInput whole;
    std::string wholeReply;
    const LiveInput::Verdict verdict = whole.take(bytes, wholeReply);
    check(whole.buffered() <= LiveInput::kMaxFrame, "at most one frame held");
    checkReply(wholeReply, verdict);

    LiveInput pieces;
    std::string piecesReply;
    LiveInput::Verdict last = LiveInput::Verdict::Open;
    for (std::size_t at = 0; at < bytes.size(); at += step) {
        const LiveInput::Verdict before = last;
        last = pieces.take(bytes.substr(at, step), piecesReply);
        check(pieces.buffered() <= LiveInput::kMaxFrame, "at most one frame held");
        check(before == LiveInput::Verdict::Open || last == before, "an end stays");
    }
    check(last == verdict, "the same verdict however the bytes came");
    check(piecesReply == wholeReply, "the same reply however the bytes came");
    return 0;
}
