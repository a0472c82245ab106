#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ais/cls_ais.h"

namespace brenlow {

// One decoded message as a compact JSON object without line end: MMSI, MESSAGECODE, REPCODE
// and exactly the properties that the message's type sets, in the decoder's declaration
// order. `payload` is the one just decoded; it tells the two parts of message 24 apart.
void appendDecodedJson(std::string& out, const cls_AIS& decoder, std::string_view payload);

// A JSON string of bytes: quote and backslash escaped, every byte outside 0x20..0x7E as
// \u00xx.
void appendJsonString(std::string& out, std::string_view text);

// Numbers as std::to_chars writes them: the shortest text that reads back as the same value.
void appendJsonNumber(std::string& out, int32_t value);
void appendJsonNumber(std::string& out, float value);
void appendJsonNumber(std::string& out, double value);

}  // namespace brenlow
