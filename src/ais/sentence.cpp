/*
 * Splits an AIS sentence into views of its fields and verifies its checksum as a separate step.
 * split removes an optional tag block, matches the fixed header and walks the comma-separated
 * fields up to the payload. checksumStatus then works from the text and payload views that split
 * stored, so it means something only after a successful split. No characters are copied, so the
 * line's buffer must outlive the AisSentence. sentenceChecksum serves both that check and
 * modAIS::NMEA_CHECKSUM.
 */
#include "ais/sentence.h"

#include <cstring>

namespace brenlow {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "!ccVDM," or "!ccVDO,": where the fields begin.
constexpr std::size_t kFieldsStart = 7;

// Writes every field of `out` when it returns kOk, and only some otherwise.
SentenceStatus split(std::string_view line, AisSentence& out) {
    std::string_view tagBlock;
    if (!line.empty() && line.front() == '\\') {
        // The search starts at 1 to pass over the opening backslash. For "\a\!AIVDM" close is 2,
        // the tag block is "a" and the line goes on from index 3.
        const std::size_t close = line.find('\\', 1);
        if (close == std::string_view::npos) {
            return SentenceStatus::kNotAis;
        }
        tagBlock = line.substr(1, close - 1);
        line.remove_prefix(close + 1);
    }
    // Read in place: most lines a reader is given are passed over right after this, for
    // their payload's first character.
    const char* const s = line.data();
    const std::size_t size = line.size();
    if (size < kFieldsStart || s[0] != '!' || s[3] != 'V' || s[4] != 'D' ||
        (s[5] != 'M' && s[5] != 'O') || s[6] != ',') {
        return SentenceStatus::kNotAis;
    }
    // Eleven characters cover the header, both digits and their commas, so every index read here
    // exists. A two-digit count fails at s[8].
    if (size < 11 || !isDigit(s[7]) || s[8] != ',' || !isDigit(s[9]) || s[10] != ',') {
        return SentenceStatus::kBadFields;
    }
    const int count = s[7] - '0';
    const int number = s[9] - '0';
    std::size_t at = 11;
    // Reads a field of at most one character and steps past its comma. In ",B," the first call
    // leaves 0 and the second takes 'B'; "12," fails because '2' stands where the comma must be.
    const auto characterField = [s, size, &at](char& value) {
        value = 0;
        if (at < size && s[at] != ',') {
            value = s[at++];
        }
        return at < size && s[at++] == ',';
    };
    if (number < 1 || number > count || !characterField(out.sequenceId) ||
        !characterField(out.channel)) {
        return SentenceStatus::kBadFields;
    }
    // at never exceeds size, so the length cannot wrap below zero.
    const auto* comma = static_cast<const char*>(std::memchr(s + at, ',', size - at));
    if (comma == nullptr || comma == s + at) {
        return SentenceStatus::kBadFields;
    }
    out.tagBlock = tagBlock;
    out.text = line;
    out.talker = std::string_view(s + 1, 2);
    out.ownShip = s[5] == 'O';
    out.fragmentCount = count;
    out.fragmentNumber = number;
    out.payload = std::string_view(s + at, static_cast<std::size_t>(comma - (s + at)));
    out.fillBits = comma + 2 < s + size && comma[1] >= '0' && comma[1] <= '5' && comma[2] == '*'
                       ? comma[1] - '0'
                       : AisSentence::kUnknownFillBits;
    return SentenceStatus::kOk;
}

}  // namespace

SentenceStatus AisSentence::checksumStatus() const {
    const std::size_t star = text.find('*');
    // A "*" this early can only be in the talker, whose two characters split does not examine.
    if (star < kFieldsStart) {
        return SentenceStatus::kNotAis;
    }
    // npos is the largest size_t, so a missing "*" passes this comparison and the one above and is
    // caught below.
    if (star <= static_cast<std::size_t>(payload.data() + payload.size() - text.data())) {
        return SentenceStatus::kBadFields;
    }
    if (star == std::string_view::npos || text.size() - star < 3) {
        return SentenceStatus::kNoChecksum;
    }
    const int high = hexValue(text[star + 1]);
    const int low = hexValue(text[star + 2]);
    // The sign tests come first, so a -1 never reaches the shift. "5C" gives (5 << 4) | 12 = 92.
    return high >= 0 && low >= 0 &&
                   ((high << 4) | low) == sentenceChecksum(text.substr(1, star - 1))
               ? SentenceStatus::kOk
               : SentenceStatus::kBadChecksum;
}

SentenceStatus splitSentence(std::string_view line, AisSentence& out) {
    const SentenceStatus status = split(line, out);
    // split can fail after storing the sequence id or channel; the reset keeps such leftovers from
    // the caller.
    if (status != SentenceStatus::kOk) {
        out = AisSentence{};
    }
    return status;
}

SentenceStatus readSentence(std::string_view line, AisSentence& out) {
    const SentenceStatus status = splitSentence(line, out);
    return status == SentenceStatus::kOk ? out.checksumStatus() : status;
}

uint8_t sentenceChecksum(std::string_view checked) {
    // Eight bytes at a time: the XOR of the words holds the XOR of the bytes in its lanes.
    uint64_t lanes = 0;
    std::size_t i = 0;
    for (; i + 8 <= checked.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, checked.data() + i, 8);
        lanes ^= word;
    }
    // Each fold XORs the upper half into the lower, taking eight lanes to four, two and then one.
    // XOR ignores order, so the machine's byte order makes no difference.
    lanes ^= lanes >> 32;
    lanes ^= lanes >> 16;
    lanes ^= lanes >> 8;
    auto sum = static_cast<uint8_t>(lanes);
    for (; i < checked.size(); ++i) {
        sum ^= static_cast<uint8_t>(checked[i]);
    }
    return sum;
}

namespace modAIS {

std::string NMEA_CHECKSUM(std::string_view sentence) {
    // For "!AB*hh" the size is 6, so substr(1, 2) sums "AB". Position alone decides; "*" is not
    // searched for.
    const unsigned sum =
        sentence.size() > 4 ? sentenceChecksum(sentence.substr(1, sentence.size() - 4)) : 0;
    static constexpr char kHex[] = "0123456789ABCDEF";
    return std::string{kHex[sum >> 4], kHex[sum & 0xF]};
}

}  // namespace modAIS
}  // namespace brenlow
