/*
 * Builds JSON by appending pieces to a string the caller owns. No writer object tracks the
 * nesting: the last character of `out` is all that appendJsonKey looks at to decide on a comma.
 * Braces, brackets and the commas between array elements are therefore the caller's work, and each
 * key must be followed by its value before the next key.
 */
#include "outputs/json_writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <type_traits>

namespace brenlow {
namespace {

template <class Value>
void appendNumberText(std::string& out, Value value) {
    // JSON has no infinity or NaN; a log or a file can still hold them.
    if constexpr (std::is_floating_point_v<Value>) {
        if (!std::isfinite(value)) {
            out += "null";
            return;
        }
    }
    std::array<char, 64> buffer;
    // The longest shortest-form double takes 24 characters, so 64 leave no error to check;
    // to_chars writes no terminator, and result.ptr marks the end.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

}  // namespace

void appendJsonNumber(std::string& out, int32_t value) {
    appendNumberText(out, value);
}

void appendJsonNumber(std::string& out, float value) {
    appendNumberText(out, value);
}

void appendJsonNumber(std::string& out, double value) {
    appendNumberText(out, value);
}

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t plainStart = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c <= 0x7E && c != '"' && c != '\\') {
            continue;
        }
        // Plain bytes are copied as a run, not singly: for a"b the quote at index 1 flushes a, and
        // b follows after the loop.
        out.append(text.substr(plainStart, i - plainStart));
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            out.append(escape, sizeof escape);
        }
        plainStart = i + 1;
    }
    out.append(text.substr(plainStart));
    out += '"';
}

void appendJsonFixed(std::string& out, double value, int decimals) {
    if (!std::isfinite(value)) {
        appendNumberText(out, value);
        return;
    }
    std::array<char, 400> buffer;  // room for any double in fixed form
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    // The largest double has 309 digits before the point, so a great many decimals can still
    // overflow the buffer; the shortest form is written then.
    if (result.ec != std::errc()) {
        appendNumberText(out, value);
        return;
    }
    out.append(buffer.data(), result.ptr);
}

void appendJsonBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

void appendJsonKey(std::string& out, std::string_view key) {
    if (!out.empty() && out.back() != '{') {
        out += ',';
    }
    out += '"';
    out += key;
    out += "\":";
}

}  // namespace brenlow
