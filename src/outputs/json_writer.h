#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow {

// The one JSON writer of the program's outputs (brenlow-decode's messages, the JSON event
// lines). Text is bytes, never reinterpreted: quote and backslash are escaped, and every byte
// outside 0x20..0x7E is written as \u00xx (lower-case hex), so a byte >= 0x80 reads back as
// the Latin-1 character of that code.
void appendJsonString(std::string& out, std::string_view text);

// Numbers as std::to_chars writes them: the shortest text that reads back as the same value;
// infinities and NaN, which JSON cannot write, as null.
void appendJsonNumber(std::string& out, int32_t value);
void appendJsonNumber(std::string& out, float value);
void appendJsonNumber(std::string& out, double value);

// A number with exactly `decimals` digits after the point, rounded to nearest (null as above).
void appendJsonFixed(std::string& out, double value, int decimals);

void appendJsonBool(std::string& out, bool value);

// A member's key and its colon, after a comma unless it is the object's first.
void appendJsonKey(std::string& out, std::string_view key);

}  // namespace brenlow
