// Whatever the radio or a stream hands the name reader, in whatever order and timing, it
// never crashes, never reads outside its input, and every name it gives is a plain
// upper-case text of at most 20 characters for a valid MMSI. Every line of it that the
// sentence layer takes has its fields inside the line and in their ranges, and a checksum
// that the road's rule computes alike.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ais/sentence.h"
#include "fuzz_check.h"
#include "receiver/static_data.h"

namespace {

using namespace brenlow;

bool inside(std::string_view part, std::string_view whole) {
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void checkSentences(std::string_view text) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        AisSentence s;
        const SentenceStatus split = splitSentence(line, s);
        if (split != SentenceStatus::kOk) {
            check(s.payload.empty() && s.text.empty(), "a failed split leaves the sentence empty");
            continue;
        }
        check(inside(s.text, line) && inside(s.payload, s.text) && !s.payload.empty(),
              "payload inside the line");
        check(1 <= s.fragmentNumber && s.fragmentNumber <= s.fragmentCount && s.fragmentCount <= 9,
              "fragment count and number");
        check(s.fillBits >= AisSentence::kUnknownFillBits && s.fillBits <= 5, "fill bits");
        AisSentence read;
        check(readSentence(line, read) == s.checksumStatus(), "read is split and check");
        const std::size_t star = s.text.find('*');
        if (s.checksumStatus() == SentenceStatus::kOk && s.text.size() == star + 3) {
            const std::string sum = modAIS::NMEA_CHECKSUM(s.text);
            check((sum[0] | 0x20) == (s.text[star + 1] | 0x20) &&
                      (sum[1] | 0x20) == (s.text[star + 2] | 0x20),
                  "the road's checksum is the same sum");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StaticDataReader reader([](int32_t mmsi, std::string_view name) {
        check(mmsi > 0 && !name.empty() && name.size() <= 20, "a name for a valid MMSI");
        for (char c : name) {
            check(c >= ' ' && c <= '_', "a plain upper-case name");
        }
    });
    // Each 0x01 byte ends one read; the byte after it moves the clock on by that many
    // tenths of a second, so parts can come close together or too far apart.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    LocalTime now{};
    while (!input.empty()) {
        const std::size_t end = input.find('\x01');
        checkSentences(input.substr(0, end));
        reader.read(input.substr(0, end), now);
        if (end == std::string_view::npos || end + 1 >= input.size()) {
            break;
        }
        now += std::chrono::milliseconds(100 * static_cast<unsigned char>(input[end + 1]));
        input.remove_prefix(end + 2);
    }
    return 0;
}
