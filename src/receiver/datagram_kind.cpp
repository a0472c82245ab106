#include "receiver/datagram_kind.h"

#include "ais/payload_bits.h"
#include "ais/sentence.h"

namespace brenlow {

DatagramKind datagramKind(std::string_view line) {
    // The sentence may follow other bytes, as the intake allows; a tag block begins it.
    if (line.empty() || line.front() != '\\') {
        const auto bang = line.find('!');
        if (bang == std::string_view::npos) {
            return {};
        }
        line.remove_prefix(bang);
    }
    AisSentence sentence;
    if (readSentence(line, sentence) != SentenceStatus::kOk) {
        return {};
    }
    DatagramKind kind{sentence.channel};
    if (sentence.fragmentNumber == 1 && !sentence.payload.empty()) {
        kind.type = armourValue(sentence.payload.front());
    }
    return kind;
}

}  // namespace brenlow
