#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow {

enum class SentenceStatus {
    kOk,
    kNotAis,       // not "!ccVDM" or "!ccVDO", or a tag block that never closes
    kBadFields,    // too few fields, a bad count or number, a long id or channel, no payload
    kNoChecksum,   // no "*" followed by two characters
    kBadChecksum,  // the two characters are not the sum, in either case
};

// One AIS sentence as receivers send it, from any talker, own ship ("VDO") or others ("VDM"),
// with an optional tag block before it:
//
//   \s:rx1,c:1700000000*7B\!AIVDM,2,1,3,B,55NBnR02<...,0*5C
//   |                      |       | | | | |           | |
//   tag block (optional)   |       | | | | payload     | checksum: two hexadecimal digits,
//                          talker  | | | channel       |   the XOR of every character
//                                  | | sequence id     |   between "!" and "*"
//                                  | fragment number   fill bits
//                                  fragment count
//
// Count and number are one digit each (1 <= number <= count <= 9); the sequence id and the
// channel one character or none. The sentence ends at its first "*", which must follow the
// payload's comma: a "*" inside a field leaves too few fields before it.
struct AisSentence {
    static constexpr int kUnknownFillBits = -1;

    std::string_view tagBlock;  // between the backslashes; its own checksum is not checked
    std::string_view text;      // from "!" to the end of the line
    std::string_view talker;    // "AI", "BS", ...
    bool ownShip = false;       // "VDO"
    int fragmentCount = 0;
    int fragmentNumber = 0;
    char sequenceId = 0;  // 0: none
    char channel = 0;     // 0: none
    std::string_view payload;
    int fillBits = kUnknownFillBits;  // 0 to 5 when the field is one such digit before "*"

    // Where the sentence ends and whether its checksum holds: kOk, or why not.
    SentenceStatus checksumStatus() const;
};

// Splits `line` (no line end) into `out`, checking the fields up to the payload's but not
// where the sentence ends or its checksum: a reader that keeps only some messages looks at
// the payload first and asks checksumStatus() of those it keeps. `out`'s views point into
// `line`; unless the status is kOk, `out` is left empty.
SentenceStatus splitSentence(std::string_view line, AisSentence& out);

// splitSentence, then checksumStatus().
SentenceStatus readSentence(std::string_view line, AisSentence& out);

// The XOR of the bytes of `checked`: the sum every NMEA 0183 sentence carries.
uint8_t sentenceChecksum(std::string_view checked);

namespace modAIS {

// The road's checksum of a whole text "!...*hh": every character but the first and the last
// three, as two upper-case hexadecimal digits, which the road compares with the text after
// "*" as it stands. Four characters or fewer give "00".
std::string NMEA_CHECKSUM(std::string_view sentence);

}  // namespace modAIS
}  // namespace brenlow
