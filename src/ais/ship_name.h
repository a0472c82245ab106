#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "ais/payload_bits.h"

namespace brenlow {

// The header every message begins with: its type, the repeat indicator and the MMSI.
inline constexpr std::size_t kTypeOffset = 0;
inline constexpr std::size_t kTypeWidth = 6;
inline constexpr std::size_t kRepeatOffset = 6;
inline constexpr std::size_t kRepeatWidth = 2;
inline constexpr std::size_t kMmsiOffset = 8;
inline constexpr std::size_t kMmsiWidth = 30;

// The messages that name their ship, and where: 20 six-bit characters at these offsets. A
// message 24 names it only in part A, the one whose part number (bits 38-39) is 0.
inline constexpr std::size_t kShipNameWidth = 120;
inline constexpr std::size_t kType5NameOffset = 112;
inline constexpr std::size_t kType19NameOffset = 143;
inline constexpr std::size_t kType21NameOffset = 43;
inline constexpr std::size_t kType24NameOffset = 40;
inline constexpr std::size_t kType24PartOffset = 38;
inline constexpr std::size_t kType24PartWidth = 2;

// Where a message of `type` holds its ship's name; nothing for a type that names none.
constexpr std::optional<std::size_t> shipNameOffset(int32_t type) {
    switch (type) {
        case 5:
            return kType5NameOffset;
        case 19:
            return kType19NameOffset;
        case 21:
            return kType21NameOffset;
        case 24:
            return kType24NameOffset;
        default:
            return std::nullopt;
    }
}

// Whether messages of `type` can carry their ship's name (a message 24 in one part only).
constexpr bool namesItsShip(int32_t type) {
    return shipNameOffset(type).has_value();
}

// The part number of a message 24 (0: part A, 1: part B), whatever the type in `bits`;
// nothing when the payload ends before it. A "*" counts as 0, as in every read.
std::optional<int32_t> message24Part(const PayloadBits& bits);

// The ship's MMSI and name that a whole payload carries, the name as the decoder gives it
// ("@" fillers blank, trailing blanks gone). False, leaving both untouched, when the message
// names no ship or ends before the name's end; false too when the MMSI is 0 or the name
// blank, after both are set.
bool readShipName(const PayloadBits& bits, int32_t& mmsi, std::string& name);

}  // namespace brenlow
