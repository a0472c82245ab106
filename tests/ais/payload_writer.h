#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "ais/mod_ais.h"

namespace brenlow::test_support {

// Builds an armoured payload from fields at bit offsets, so a test states the values it
// sends instead of hiding them in an opaque payload.
class PayloadWriter {
  public:
    // A message of `bitCount` bits, all zero; the payload is rounded up to whole characters.
    explicit PayloadWriter(std::size_t bitCount) : bits_(bitCount, '0') {}

    // `value` in `width` bits, two's complement for negative values (sign-extended beyond
    // 64 bits, so -1 fills any width with ones).
    PayloadWriter& put(std::size_t offset, std::size_t width, int64_t value) {
        grow(offset + width);
        const auto raw = static_cast<uint64_t>(value);
        for (std::size_t i = 0; i < width; ++i) {
            const std::size_t shift = width - 1 - i;
            const bool one = shift < 64 ? ((raw >> shift) & 1) != 0 : value < 0;
            bits_[offset + i] = one ? '1' : '0';
        }
        return *this;
    }

    // Text in the 6-bit character set: "@" to "_" are 0 to 31, blank to "?" are 32 to 63.
    PayloadWriter& text(std::size_t offset, std::string_view text) {
        for (char c : text) {
            put(offset, 6, c >= 64 ? c - 64 : c);
            offset += 6;
        }
        return *this;
    }

    const std::string& bits() const { return bits_; }

    std::string payload() const {
        std::string padded = bits_;
        padded.append((6 - padded.size() % 6) % 6, '0');
        std::string out;
        for (std::size_t i = 0; i < padded.size(); i += 6) {
            const auto value = static_cast<std::size_t>(
                modAIS::BITS_TO_NUMBER(std::string_view(padded).substr(i, 6)));
            out += modAIS::kArmourAlphabet[value];
        }
        return out;
    }

  private:
    void grow(std::size_t size) {
        if (bits_.size() < size) {
            bits_.resize(size, '0');
        }
    }

    std::string bits_;
};

// A message of `bitCount` bits with its header written.
inline PayloadWriter message(int type, int32_t mmsi, std::size_t bitCount, int repeat = 0) {
    PayloadWriter w(bitCount);
    w.put(0, 6, type).put(6, 2, repeat).put(8, 30, mmsi);
    return w;
}

}  // namespace brenlow::test_support
