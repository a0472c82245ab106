#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow::modAIS {

// The armour alphabet of AIS payloads: a character's position is its 6-bit value.
inline constexpr std::string_view kArmourAlphabet =
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVW`abcdefghijklmnopqrstuvw";

// Bit-text functions. A bit text holds "0", "1" and "*" (a payload character outside the
// armour alphabet). The decoder reads packed bits instead (payload_bits.h); these stay the
// definition it must agree with.

// Six "0"/"1" digits, most significant first, or "******" for a non-armour character.
std::string CHAR_TO_BITS(char c);

// Unsigned value of the digits; "*" counts as 0. Texts longer than 32 digits keep the low
// 32 bits rather than overflow.
int32_t BITS_TO_NUMBER(std::string_view bits);

// Two's complement of the digits; in the inverted part "*" becomes "0".
std::string NEGATE_BITS(std::string_view bits);

// Character code of a 6-bit value: values up to 32 move up by 64, so 32 gives the grave
// accent rather than a blank, which the text cleaners then treat as a filler.
int32_t SIXBIT_TO_ASCII(std::string_view bits);

// Names and destination: fillers ("@", grave accent) become blanks, trailing blanks go.
// Works in place so the decoder reuses its property's buffer.
void CLEAN_TEXT(std::string& text);

// Call signs: fillers are removed, wherever they stand.
void STRIP_TEXT(std::string& text);

// Builds the rendered code texts. Start-up calls it; the tables are also built on first
// use, so decoding before it is harmless.
void INIT_AISTABLES();

// Table texts; empty for a code without a row.
std::string_view navStatusTexts(int32_t code);
std::string_view accuracyTexts(int32_t code);
std::string_view epfdTexts(int32_t code);
std::string_view shipTypeTexts(int32_t code);

// A code is admitted when "#code#" occurs in the list text.
bool IsCodeInList(std::string_view list, int32_t code);

// Coded-value texts, "code - TEXT", written into `out` (its buffer is reused). Codes that
// fit the field widths come from prebuilt texts.
void renderNavStatus(int32_t code, std::string& out);
void renderAccuracy(int32_t code, std::string& out);
void renderShipType(int32_t code, std::string& out);
// Message 4: every code has a table text.
void renderDeviceFull(int32_t code, std::string& out);
// Message 5: codes outside the device list get " - UNKNOWN DEVICE, NOT IN LIST".
void renderDeviceLong(int32_t code, std::string& out);
// Messages 19 and 21: codes outside the device list get " - UNKNOWN, NOT IN LIST".
void renderDeviceShort(int32_t code, std::string& out);
void renderVirtual(int32_t flag, std::string& out);

}  // namespace brenlow::modAIS
