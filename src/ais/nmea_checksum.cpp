/*
 * Folds the inner characters of a sentence into one byte by XOR and writes its two halves as
 * hexadecimal digits.
 */
#include "ais/nmea_checksum.h"

namespace brenlow::modAIS {

std::string NMEA_CHECKSUM(std::string_view sentence) {
    unsigned sum = 0;
    // Keeps the unsigned size() - 4 from wrapping on shorter input.
    if (sentence.size() > 4) {
        for (const char c : sentence.substr(1, sentence.size() - 4)) {
            sum ^= static_cast<unsigned char>(c);
        }
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string{kHex[sum >> 4], kHex[sum & 0xF]};
}

}  // namespace brenlow::modAIS
