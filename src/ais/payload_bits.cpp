#include "ais/payload_bits.h"

#include <limits>

#include "ais/mod_ais.h"

namespace brenlow {

namespace {

constexpr uint8_t kNotArmour = 0x40;

// Per byte: its 6-bit value, or kNotArmour.
constexpr std::array<uint8_t, 256> kArmourValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(kNotArmour);
    for (std::size_t v = 0; v < modAIS::kArmourAlphabet.size(); ++v) {
        values[static_cast<unsigned char>(modAIS::kArmourAlphabet[v])] = static_cast<uint8_t>(v);
    }
    return values;
}();

// 6-bit value to character code, the grave accent for 32 included.
constexpr std::array<char, 64> kSixbitChars = [] {
    std::array<char, 64> chars{};
    for (int v = 0; v < 64; ++v) {
        chars[static_cast<std::size_t>(v)] = static_cast<char>(v > 32 ? v : v + 64);
    }
    return chars;
}();

}  // namespace

void PayloadBits::assign(std::string_view payload) {
    constexpr std::size_t kMaxCount = std::numeric_limits<std::size_t>::max() / 6;
    bitCount_ =
        payload.size() > kMaxCount ? std::numeric_limits<std::size_t>::max() : payload.size() * 6;
    const std::size_t chars = std::min(payload.size(), kCapacityChars);
    heldBits_ = chars * 6;

    // Bits beyond heldBits_ are never read, so stale words need no clearing.
    uint64_t ones = 0;
    uint64_t stars = 0;
    unsigned filled = 0;
    std::size_t word = 0;
    for (std::size_t i = 0; i < chars; ++i) {
        const uint8_t entry = kArmourValues[static_cast<unsigned char>(payload[i])];
        const uint64_t one = entry & 0x3F;
        const uint64_t star = (entry >> 6) * 0x3Fu;
        if (filled + 6 <= 64) {
            ones = (ones << 6) | one;
            stars = (stars << 6) | star;
            filled += 6;
            continue;
        }
        // The character straddles two words: its top bits close this one.
        const unsigned head = 64 - filled;
        const unsigned tail = 6 - head;
        ones_[word] = (ones << head) | (one >> tail);
        stars_[word] = (stars << head) | (star >> tail);
        ++word;
        ones = one & ((1u << tail) - 1);
        stars = star & ((1u << tail) - 1);
        filled = tail;
    }
    if (filled > 0) {
        ones_[word] = ones << (64 - filled);
        stars_[word] = stars << (64 - filled);
    }
}

void PayloadBits::readText(std::size_t offset, std::size_t width, std::string& out) const {
    const std::size_t groups = width / 6;
    out.resize(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t start = offset + 6 * g;
        const std::size_t n = presentWidth(start, 6);
        const uint64_t value = n == 0 ? 0 : window(ones_, start) >> (64 - n);
        out[g] = kSixbitChars[value];
    }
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
