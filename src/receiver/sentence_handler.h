#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/trace_writer.h"

namespace brenlow {

// Result codes of HANDLE_MESSAGE.
inline constexpr int16_t kSentenceComplete = 0;     // a whole payload is in currentPayload
inline constexpr int16_t kSentenceFirstPart = 1;    // first of two parts; wait for the second
inline constexpr int16_t kSentenceBadChecksum = 7;  // or a second part whose first was bad
inline constexpr int16_t kSentenceNoChecksum = 8;   // field 6 holds no "*"
inline constexpr int16_t kSentenceUnreadable = 9;   // too few fields, or a bad count or number

// The longest payload a join builds. A message fills at most five slots (1008 bits, 168
// characters); without a bound, a sender repeating second parts would grow currentPayload, and
// the time to decode it, for as long as the program runs. A join past it is refused as bad.
inline constexpr std::size_t kMaxJoinedPayload = 1024;

// Takes one "!AIVDM" sentence (without line end), checks its checksum and puts its payload
// and channel into the caller's state, joining the two parts of a two-part message. A first
// part with a bad checksum leaves "#####" in currentPayload so that its second part is refused.
int16_t HANDLE_MESSAGE(std::string_view sentence, std::string& currentPayload,
                       std::string& currentChannel, TraceWriter& trace);

// Reads a sentence's fragment fields the way the original Basic CInt reads text: blanks
// (space, tab) around, an optional sign, decimal digits with an optional "." fraction, which
// rounds half to even. Anything else fails as a type mismatch; a value outside -32768..32767
// fails as an overflow. Exponents, hexadecimal and thousands separators are not accepted.
struct Integer16Read {
    enum class Error { kNone, kTypeMismatch, kOverflow };
    int16_t value = 0;
    Error error = Error::kNone;
};
Integer16Read readInteger16(std::string_view text);

}  // namespace brenlow
