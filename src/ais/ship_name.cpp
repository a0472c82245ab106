/*
 * Decides from type, part number and length whether a payload names its ship, and reads the MMSI
 * and name only when all three fit.
 */
#include "ais/ship_name.h"

namespace brenlow {

std::optional<int32_t> message24Part(const PayloadBits& bits) {
    // A read past the end gives 0, so without this test a six-character payload (36 bits) would
    // pass for part A.
    if (bits.size() < kType24PartOffset + kType24PartWidth) {
        return std::nullopt;
    }
    return bits.readUnsigned(kType24PartOffset, kType24PartWidth);
}

bool readShipName(const PayloadBits& bits, int32_t& mmsi, std::string& name) {
    const int32_t type = bits.readUnsigned(kTypeOffset, kTypeWidth);
    const std::optional<std::size_t> at = shipNameOffset(type);
    // An absent part number also compares unequal to 0, so a message 24 cut short before it is
    // refused here.
    if (!at || (type == 24 && message24Part(bits) != 0) || bits.size() < *at + kShipNameWidth) {
        return false;
    }
    mmsi = bits.readUnsigned(kMmsiOffset, kMmsiWidth);
    bits.readCleanText(*at, kShipNameWidth, name);
    return mmsi > 0 && !name.empty();
}

}  // namespace brenlow
