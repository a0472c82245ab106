#include "ais/payload_bits.h"

#include <limits>

namespace brenlow {

namespace {

// 6-bit value to character code, the grave accent for 32 included.
constinit const std::array<char, 64> kSixbitChars = [] {
    std::array<char, 64> chars{};
    for (int v = 0; v < 64; ++v) {
        chars[static_cast<std::size_t>(v)] = static_cast<char>(v > 32 ? v : v + 64);
    }
    return chars;
}();

// 0 and 32 read as "@" and the grave accent, the fillers that cleaning removes; no other
// value gives a blank.
constexpr bool isFillerValue(unsigned value) {
    return value == 0 || value == 32;
}

constexpr std::size_t kChunkChars = 8;
constexpr std::size_t kMaxChunks = PayloadBits::kCapacityChars / kChunkChars;
// Eight characters are 48 bits; four such chunks fill three words exactly. Three spare
// zero chunks complete the last group of four.
using Chunks = std::array<uint64_t, kMaxChunks + 3>;

// Eight characters at a time, the last chunk padded with zeros: the digits of each
// (`kMarks` false) or its mark mask. Returns the table entries or-ed together, which tell
// whether any mark occurred.
template <bool kMarks>
uint8_t chunksOf(const unsigned char* chars, std::size_t count, Chunks& chunks) {
    uint8_t seen = 0;
    const auto digits = [&seen](uint8_t c) -> uint64_t {
        const uint8_t entry = kArmourValues[c];
        seen |= entry;
        if constexpr (kMarks) {
            return (entry & kNotArmour) != 0 ? 0x3F : 0;
        } else {
            return entry & 0x3F;
        }
    };
    std::size_t c = 0;
    for (; (c + 1) * kChunkChars <= count; ++c) {
        uint64_t bits = 0;
        for (std::size_t i = 0; i < kChunkChars; ++i) {
            bits = (bits << 6) | digits(chars[c * kChunkChars + i]);
        }
        chunks[c] = bits;
    }
    if (c * kChunkChars < count) {
        uint64_t bits = 0;
        for (std::size_t i = c * kChunkChars; i < (c + 1) * kChunkChars; ++i) {
            bits = (bits << 6) | (i < count ? digits(chars[i]) : 0);
        }
        chunks[c] = bits;
    }
    return seen;
}

void wordsOf(Chunks& chunks, std::size_t count, uint64_t* words) {
    const std::size_t chunkCount = (count + kChunkChars - 1) / kChunkChars;
    std::fill_n(chunks.begin() + static_cast<std::ptrdiff_t>(chunkCount), 3, 0);
    for (std::size_t c = 0; c < chunkCount; c += 4, words += 3) {
        words[0] = (chunks[c] << 16) | (chunks[c + 1] >> 32);
        words[1] = (chunks[c + 1] << 32) | (chunks[c + 2] >> 16);
        words[2] = (chunks[c + 2] << 48) | chunks[c + 3];
    }
}

}  // namespace

bool isArmoured(std::string_view payload) {
    return std::all_of(payload.begin(), payload.end(), [](char c) { return armourValue(c) >= 0; });
}

void PayloadBits::assign(std::string_view payload) {
    static_assert(kCapacityChars % 32 == 0 && kWords * 64 == kCapacityBits);
    constexpr std::size_t kMaxCount = std::numeric_limits<std::size_t>::max() / 6;
    bitCount_ =
        payload.size() > kMaxCount ? std::numeric_limits<std::size_t>::max() : payload.size() * 6;
    const std::size_t chars = std::min(payload.size(), kCapacityChars);
    heldBits_ = chars * 6;

    const auto* source = reinterpret_cast<const unsigned char*>(payload.data());
    Chunks chunks;
    const uint8_t seen = chunksOf<false>(source, chars, chunks);
    wordsOf(chunks, chars, ones_.data());
    if ((seen & kNotArmour) != 0) {
        chunksOf<true>(source, chars, chunks);
        wordsOf(chunks, chars, stars_.data());
    } else {
        // Only the words a read can reach; bits beyond heldBits_ are never read.
        std::fill_n(stars_.begin(), (heldBits_ + 63) / 64, 0);
    }
}

template <class Use>
void PayloadBits::forEachGroup(std::size_t offset, std::size_t width, Use&& use) const {
    const std::size_t groups = width / 6;
    std::size_t g = 0;
    // Ten whole groups per 64-bit read while the field lasts.
    for (; g + 10 <= groups && offset + 6 * g + 60 <= heldBits_; g += 10) {
        const uint64_t bits = window(ones_, offset + 6 * g);
        for (unsigned i = 0; i < 10; ++i) {
            use(static_cast<unsigned>(bits >> (58 - 6 * i)) & 0x3F);
        }
    }
    for (; g < groups; ++g) {
        const std::size_t start = offset + 6 * g;
        const std::size_t n = presentWidth(start, 6);
        use(n == 0 ? 0u : static_cast<unsigned>(window(ones_, start) >> (64 - n)));
    }
}

void PayloadBits::readText(std::size_t offset, std::size_t width, std::string& out) const {
    out.resize(width / 6);
    char* text = out.data();
    forEachGroup(offset, width, [&text](unsigned value) { *text++ = kSixbitChars[value]; });
}

void PayloadBits::readCleanText(std::size_t offset, std::size_t width, std::string& out) const {
    out.resize(width / 6);
    char* const text = out.data();
    std::size_t length = 0;
    std::size_t kept = 0;
    forEachGroup(offset, width, [&](unsigned value) {
        if (isFillerValue(value)) {
            text[length++] = ' ';
        } else {
            text[length++] = kSixbitChars[value];
            kept = length;
        }
    });
    out.resize(kept);
}

void PayloadBits::readStrippedText(std::size_t offset, std::size_t width, std::string& out) const {
    out.resize(width / 6);
    char* const text = out.data();
    std::size_t length = 0;
    forEachGroup(offset, width, [&](unsigned value) {
        if (!isFillerValue(value)) {
            text[length++] = kSixbitChars[value];
        }
    });
    out.resize(length);
}

std::string PayloadBits::text() const {
    std::string bits(heldBits_, '0');
    for (std::size_t i = 0; i < heldBits_; ++i) {
        if ((window(stars_, i) >> 63) != 0) {
            bits[i] = '*';
        } else if ((window(ones_, i) >> 63) != 0) {
            bits[i] = '1';
        }
    }
    return bits;
}

}  // namespace brenlow
