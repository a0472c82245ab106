/*
 * Turns one comma-separated sentence into a result code and, in the caller's strings, a payload
 * and channel. HANDLE_MESSAGE splits the text, reads the fragment count and number through
 * readInteger16, and compares the text after the star with NMEA_CHECKSUM. Nothing is kept here
 * between calls: a first part is remembered only in the caller's currentPayload, so both parts
 * must come with the same string, the first before the second.
 */
#include "receiver/sentence_handler.h"

#include <algorithm>
#include <array>

#include "ais/sentence.h"

namespace brenlow {
namespace {

constexpr std::string_view kBadFirstPart = "#####";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The first seven comma-separated fields; fields after the seventh are not needed.
struct SentenceFields {
    std::array<std::string_view, 7> field;
    std::size_t count = 0;
};

// An empty field counts, so "a,,b" gives three, and an empty sentence gives one. The views point
// into the sentence's own bytes and hold only as long as those do.
SentenceFields splitFields(std::string_view sentence) {
    SentenceFields out;
    std::size_t start = 0;
    while (out.count < out.field.size()) {
        const std::size_t comma = sentence.find(',', start);
        if (comma == std::string_view::npos) {
            out.field[out.count++] = sentence.substr(start);
            break;
        }
        out.field[out.count++] = sentence.substr(start, comma - start);
        start = comma + 1;
    }
    return out;
}

std::string_view describe(Integer16Read::Error error) {
    return error == Integer16Read::Error::kOverflow ? "Overflow" : "Type mismatch";
}

}  // namespace

Integer16Read readInteger16(std::string_view text) {
    constexpr Integer16Read kMismatch{0, Integer16Read::Error::kTypeMismatch};
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Saturates well above the range, so that long digit strings cannot wrap.
    constexpr int32_t kCap = 1'000'000;
    int32_t magnitude = 0;
    std::size_t digits = 0;
    for (; i < n && isDigit(text[i]); ++i, ++digits) {
        magnitude = std::min(kCap, magnitude * 10 + (text[i] - '0'));
    }
    bool roundUp = false;
    if (i < n && text[i] == '.') {
        ++i;
        const std::size_t fractionStart = i;
        bool nonZeroAfterFirst = false;
        for (; i < n && isDigit(text[i]); ++i, ++digits) {
            if (i > fractionStart && text[i] != '0') {
                nonZeroAfterFirst = true;
            }
        }
        if (i > fractionStart) {
            const char first = text[fractionStart];
            const bool half = first == '5' && !nonZeroAfterFirst;
            // A half goes up only from an odd whole part: "2.5" gives 2 and "3.5" gives 4, while
            // "2.51" is past the half and gives 3. The sign is applied later, so "-2.5" gives -2.
            roundUp = first > '5' || (first == '5' && !half) || (half && magnitude % 2 == 1);
        }
    }
    while (i < n && isBlank(text[i])) {
        ++i;
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers, but
    // "." and an empty field are not.
    if (digits == 0 || i != n) {
        return kMismatch;
    }
    magnitude = std::min(kCap, magnitude + (roundUp ? 1 : 0));
    const int32_t value = negative ? -magnitude : magnitude;
    // The range is checked after rounding: "32767.5" becomes 32768 and overflows, while "-32768.5"
    // rounds to -32768 and fits.
    if (value < -32768 || value > 32767) {
        return {0, Integer16Read::Error::kOverflow};
    }
    return {static_cast<int16_t>(value), Integer16Read::Error::kNone};
}

int16_t HANDLE_MESSAGE(std::string_view sentence, std::string& currentPayload,
                       std::string& currentChannel, TraceWriter& trace) {
    const bool tracing = trace.enabled();
    if (tracing) {
        trace.WriteTrace("  Entra en HANDLE_MESSAGE");
    }
    // Each return through here comes before currentPayload and currentChannel are touched, so an
    // unreadable sentence leaves a waiting first part as it was.
    const auto unreadable = [&](std::string_view why) {
        trace.write("  ERR_HANDLEMESSAGE (9) ", sentence, "-", why);
        return kSentenceUnreadable;
    };

    const SentenceFields fields = splitFields(sentence);
    if (fields.count < 7) {
        return unreadable("Subscript out of range");
    }
    const std::string_view field6 = fields.field[6];
    const std::size_t star = field6.find('*');
    // Looked for before the numbers are read: a sentence with neither a star nor a readable count
    // gives kSentenceNoChecksum.
    if (star == std::string_view::npos) {
        if (tracing) {
            trace.write("  ERR_HANDLEMESSAGE (not 9) ", std::to_string(kSentenceNoChecksum), "-",
                        sentence);
        }
        return kSentenceNoChecksum;
    }
    // Runs to the end of the field, so a line end left on the sentence would be compared as part
    // of the checksum.
    const std::string_view sentenceChecksum = field6.substr(star + 1);
    const Integer16Read count = readInteger16(fields.field[1]);
    if (count.error != Integer16Read::Error::kNone) {
        return unreadable(describe(count.error));
    }
    const Integer16Read number = readInteger16(fields.field[2]);
    if (number.error != Integer16Read::Error::kNone) {
        return unreadable(describe(number.error));
    }

    const std::string_view payload = fields.field[5];
    int16_t result;
    if (count.value != 2) {
        // Stored before the checksum is compared, so both strings have changed even when the
        // result is kSentenceBadChecksum.
        currentPayload.assign(payload);
        currentChannel.assign(fields.field[4]);
        result = sentenceChecksum == modAIS::NMEA_CHECKSUM(sentence) ? kSentenceComplete
                                                                     : kSentenceBadChecksum;
    } else if (number.value == 1) {
        if (sentenceChecksum == modAIS::NMEA_CHECKSUM(sentence)) {
            currentPayload.assign(payload);
        } else {
            // The result is still kSentenceFirstPart; the failure shows only when the second part
            // meets this marker.
            currentPayload.assign(kBadFirstPart);
        }
        result = kSentenceFirstPart;
    } else if (sentenceChecksum == modAIS::NMEA_CHECKSUM(sentence) &&
               currentPayload != kBadFirstPart &&
               currentPayload.size() + payload.size() <= kMaxJoinedPayload) {
        currentPayload.append(payload);
        result = kSentenceComplete;
    } else {
        result = kSentenceBadChecksum;
    }
    if (tracing) {
        trace.WriteTrace("  Sale de HANDLE_MESSAGE");
    }
    return result;
}

}  // namespace brenlow
