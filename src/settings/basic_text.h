#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenlow {

// Text rules of the window's settings boxes, as users of the program have always seen them.

// The number at the start of a text: blanks, tabs and line feeds anywhere in it are skipped;
// an optional sign, digits with one optional "." and an optional exponent ("E" or "D"), or a
// hexadecimal "&H" / octal "&O" number (16 bits when it fits, else 32, two's complement).
// Reading stops at the first character that cannot continue the number; a text that does
// not begin with one gives 0. A number too large to hold gives an infinity.
double Val(std::string_view text);

// Rounds to the nearest 32-bit integer, halves to the even one; nothing when the result
// does not fit.
std::optional<int32_t> CLng(double value);

// The text without the spaces at both ends.
std::string Trim(std::string_view text);

// The text with its letters in upper case (ASCII and the Latin-1 letters).
std::string UCase(std::string_view text);

}  // namespace brenlow
