#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ais/mod_ais.h"
#include "ais/sentence.h"

namespace brenlow::test_support {

// Builds an armoured payload from field values, so a test, benchmark or load generator states
// the values it sends instead of hiding them in an opaque payload. Fields go at bit offsets
// (put) or one after the other (append).
class PayloadWriter {
  public:
    PayloadWriter() = default;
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

    // The next field, after everything written so far.
    PayloadWriter& append(std::size_t width, int64_t value) {
        return put(bits_.size(), width, value);
    }
    // Degrees as positions are sent: in 1/10000 minute.
    PayloadWriter& appendCoordinate(std::size_t width, double degrees) {
        return append(width, std::llround(degrees * 600000));
    }
    // Zero bits up to `bitCount` in all.
    PayloadWriter& padTo(std::size_t bitCount) {
        grow(bitCount);
        return *this;
    }

    const std::string& bits() const { return bits_; }
    // The zero bits that round the payload up to whole characters.
    int fillBits() const { return static_cast<int>((6 - bits_.size() % 6) % 6); }

    std::string payload() const {
        std::string out;
        out.reserve((bits_.size() + 5) / 6);
        for (std::size_t i = 0; i < bits_.size(); i += 6) {
            std::size_t value = 0;
            for (std::size_t j = i; j < i + 6; ++j) {
                value = value * 2 + (j < bits_.size() && bits_[j] == '1' ? 1 : 0);
            }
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

// "!AIVDM,COUNT,NUMBER,ID,CHANNEL,PAYLOAD,FILL*CS" without line end.
inline std::string sentence(std::string_view payload, int fill, char channel = 'A', int count = 1,
                            int number = 1, std::string_view id = {}) {
    std::string s = "!AIVDM," + std::to_string(count) + "," + std::to_string(number) + ",";
    s += id;
    s += ',';
    s += channel;
    s += ',';
    s += payload;
    s += ',' + std::to_string(fill) + "*00";
    s.replace(s.size() - 2, 2, modAIS::NMEA_CHECKSUM(s));
    return s;
}

// The single sentence of a whole message.
inline std::string sentence(const PayloadWriter& w, char channel = 'A') {
    return sentence(w.payload(), w.fillBits(), channel);
}

// A class A ship's static data (type 5, 424 bits) naming `mmsi`, as the two sentences a
// decoder sends it, with sequence id `id`, without line ends.
inline std::vector<std::string> staticDataSentences(int32_t mmsi, std::string_view name,
                                                    char id = '3', char channel = 'B') {
    auto w = message(5, mmsi, 424);
    w.text(112, name);
    const std::string payload = w.payload();
    return {sentence(payload.substr(0, 60), 0, channel, 2, 1, std::string(1, id)),
            sentence(payload.substr(60), w.fillBits(), channel, 2, 2, std::string(1, id))};
}

// A class A position report (type 1 unless told) under way at 10.2 knots, course 225.3,
// no heading: the report most of a station's traffic is.
inline PayloadWriter positionReport(int32_t mmsi, double latitude, double longitude, int repeat = 0,
                                    int type = 1) {
    PayloadWriter w;
    w.append(6, type).append(2, repeat).append(30, mmsi);
    w.append(4, 0).append(8, -128).append(10, 102).append(1, 1);
    w.appendCoordinate(28, longitude).appendCoordinate(27, latitude);
    w.append(12, 2253).append(9, 511).append(6, 30);
    return w.padTo(168);
}

}  // namespace brenlow::test_support
