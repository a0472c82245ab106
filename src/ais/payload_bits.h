#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ais/mod_ais.h"

namespace brenlow {

// Per byte: its 6-bit value in the armour alphabet, or kNotArmour.
inline constexpr uint8_t kNotArmour = 0x40;
inline constexpr std::array<uint8_t, 256> kArmourValues = [] {
    std::array<uint8_t, 256> values{};
    values.fill(kNotArmour);
    for (std::size_t v = 0; v < modAIS::kArmourAlphabet.size(); ++v) {
        values[static_cast<unsigned char>(modAIS::kArmourAlphabet[v])] = static_cast<uint8_t>(v);
    }
    return values;
}();

// The 6-bit value of a character of the armour alphabet, or -1 for any other byte.
constexpr int armourValue(char c) {
    const uint8_t value = kArmourValues[static_cast<unsigned char>(c)];
    return value == kNotArmour ? -1 : value;
}

// Whether every character of `payload` is in the armour alphabet.
bool isArmoured(std::string_view payload);

// The bit text of one armoured payload, held packed: the "1" digits in one bit array and
// the "*" marks (characters outside the armour alphabet) in another, most significant bit
// first. Every read gives what the bit-text rules of modAIS give on the "0"/"1"/"*" text:
// a field that runs past the end is read from the digits present as a shorter number, and
// "*" counts as 0 except where a two's complement inverts it.
//
// Storage is fixed, so decoding never allocates. Only the first kCapacityChars characters
// are held; the decoder reads nothing beyond them, and bits past them read as absent.
class PayloadBits {
  public:
    static constexpr std::size_t kCapacityChars = 128;
    static constexpr std::size_t kCapacityBits = kCapacityChars * 6;

    void assign(std::string_view payload);

    // Length of the bit text: six per payload character.
    std::size_t size() const { return bitCount_; }

    // The digits of (offset, width) as an unsigned number. Fields over 32 bits keep their
    // low 32 bits.
    int32_t readUnsigned(std::size_t offset, std::size_t width) const {
        std::size_t n = presentWidth(offset, width);
        if (n == 0) {
            return 0;
        }
        keepLow32(offset, n);
        return static_cast<int32_t>(static_cast<uint32_t>(window(ones_, offset) >> (64 - n)));
    }

    // Two's complement over the digits present; the sign is the first digit present.
    int32_t readSigned(std::size_t offset, std::size_t width) const {
        std::size_t n = presentWidth(offset, width);
        if (n == 0) {
            return 0;
        }
        const bool negative = (window(ones_, offset) >> 63) != 0;
        keepLow32(offset, n);
        const auto ones = static_cast<uint32_t>(window(ones_, offset) >> (64 - n));
        if (!negative) {
            return static_cast<int32_t>(ones);
        }
        // Inverting left of the lowest "1" turns "*" into "0", so the marks are cleared
        // from the two's complement; right of that "1" there are only zeros and marks.
        const auto stars = static_cast<uint32_t>(window(stars_, offset) >> (64 - n));
        const uint32_t fieldMask = n == 32 ? ~0u : (1u << n) - 1;
        const uint32_t magnitude = (0u - ones) & ~stars & fieldMask;
        return static_cast<int32_t>(0u - magnitude);
    }

    // Degrees from a field counting 1/10000 of a minute.
    double readCoordinate(std::size_t offset, std::size_t width) const {
        return static_cast<double>(readSigned(offset, width)) / 10000.0 / 60.0;
    }
    // True when the field is complete, free of "*" and its digits are `value`.
    bool holdsExactly(std::size_t offset, std::size_t width, uint32_t value) const {
        if (width == 0 || width > 32 || presentWidth(offset, width) != width) {
            return false;
        }
        return (window(stars_, offset) >> (64 - width)) == 0 &&
               (window(ones_, offset) >> (64 - width)) == value;
    }

    // width / 6 characters of the 6-bit set into `out`: a group wholly past the end gives
    // "@", a partial group the character of the digits it has.
    void readText(std::size_t offset, std::size_t width, std::string& out) const;
    // readText followed by modAIS::CLEAN_TEXT, in one pass.
    void readCleanText(std::size_t offset, std::size_t width, std::string& out) const;
    // readText followed by modAIS::STRIP_TEXT, in one pass.
    void readStrippedText(std::size_t offset, std::size_t width, std::string& out) const;

    // The held bits as "0"/"1"/"*" text, for diagnostics and tests.
    std::string text() const;

  private:
    static constexpr std::size_t kWords = (kCapacityBits + 63) / 64;
    // One spare word lets a read straddle the last word without a bounds test.
    using Words = std::array<uint64_t, kWords + 1>;

    // Calls `use` with the 6-bit value of each group of readText, in order.
    template <class Use>
    void forEachGroup(std::size_t offset, std::size_t width, Use&& use) const;

    // Digits present in (offset, width).
    std::size_t presentWidth(std::size_t offset, std::size_t width) const {
        return offset >= heldBits_ ? 0 : std::min(width, heldBits_ - offset);
    }
    // A number keeps the low 32 bits of a longer field, as the text rule's 32-bit sum does.
    static void keepLow32(std::size_t& offset, std::size_t& n) {
        if (n > 32) {
            offset += n - 32;
            n = 32;
        }
    }
    // 64 bits starting at `offset`, first bit in the top position.
    static uint64_t window(const Words& words, std::size_t offset) {
        const std::size_t i = offset >> 6;
        const unsigned shift = offset & 63;
        uint64_t bits = words[i] << shift;
        if (shift != 0) {
            bits |= words[i + 1] >> (64 - shift);
        }
        return bits;
    }

    Words ones_{};
    Words stars_{};
    std::size_t bitCount_ = 0;
    std::size_t heldBits_ = 0;
};

}  // namespace brenlow
