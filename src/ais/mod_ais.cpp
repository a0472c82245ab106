/*
 * Provides the text side of the decoder: conversions on bits written as characters, cleaning of
 * six-bit text, and the "code - TEXT" strings of coded fields. For the coded fields a Rendering
 * names a lookup function and, where needed, a list and a fallback. Prebuilt runs render once for
 * each value the field can hold, and the public render functions then copy from that shared,
 * read-only set. Codes outside the prebuilt range go through render directly, so both ways give
 * the same text.
 */
#include "ais/mod_ais.h"

#include <array>
#include <charconv>
#include <span>

#include "ais/code_tables.h"

namespace brenlow::modAIS {

std::string CHAR_TO_BITS(char c) {
    const int code = static_cast<unsigned char>(c);
    int value;
    // Two ranges with a gap between them: "0" to "W" give 0 to 39, and the grave accent to "w"
    // give 40 to 63. For example "a" is 97, so 41, which is "101001".
    if (code >= 48 && code <= 87) {
        value = code - 48;
    } else if (code >= 96 && code <= 119) {
        value = code - 56;
    } else {
        return "******";
    }
    std::string bits(6, '0');
    for (int i = 0; i < 6; ++i) {
        if ((value >> (5 - i)) & 1) {
            bits[static_cast<std::size_t>(i)] = '1';
        }
    }
    return bits;
}

int32_t BITS_TO_NUMBER(std::string_view bits) {
    // Unsigned, so that the shift simply drops digits past the 32nd. A 32-digit text starting with
    // "1" comes back negative.
    uint32_t value = 0;
    for (char c : bits) {
        value = (value << 1) | (c == '1' ? 1u : 0u);
    }
    return static_cast<int32_t>(value);
}

// Keeps the lowest "1" and all after it and inverts what stands before, which equals inverting and
// adding one without a carry. "0110" (6) becomes "1010", -6 in four bits. A text without a "1" is
// its own negative.
std::string NEGATE_BITS(std::string_view bits) {
    std::string result(bits);
    const std::size_t lowestOne = result.rfind('1');
    if (lowestOne == std::string::npos) {
        return result;
    }
    for (std::size_t i = 0; i < lowestOne; ++i) {
        result[i] = result[i] == '0' ? '1' : '0';
    }
    return result;
}

int32_t SIXBIT_TO_ASCII(std::string_view bits) {
    const int32_t value = BITS_TO_NUMBER(bits);
    return value > 32 ? value : value + 64;
}

namespace {

constexpr bool isFiller(char c) {
    return c == '@' || c == '`';
}

}  // namespace

void CLEAN_TEXT(std::string& text) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isFiller(text[i])) {
            text[i] = ' ';
        } else if (text[i] != ' ') {
            // One past the last real character so far, so the resize cuts only the tail: "AB@C@@"
            // becomes "AB C".
            kept = i + 1;
        }
    }
    text.resize(kept);
}

void STRIP_TEXT(std::string& text) {
    std::erase_if(text, isFiller);
}

namespace {

std::string_view rowText(std::span<const CodeRow> rows, int32_t code) {
    for (const CodeRow& row : rows) {
        if (row.code == code) {
            return row.text;
        }
    }
    return {};
}

void appendDecimal(std::string& out, int32_t value) {
    // Fits the longest value, "-2147483648", at 11 characters.
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

// Gives the virtual flag the function signature that Rendering expects.
std::string_view virtualTexts(int32_t flag) {
    return rowText(kVirtualRows, flag);
}

// How a code becomes its text: the table's text, unless a list is given and the code is
// not in it, when the fallback follows the code instead.
struct Rendering {
    std::string_view (*text)(int32_t code);
    std::string_view list = {};
    std::string_view fallback = {};
};

constexpr Rendering kNavStatus{navStatusTexts};
constexpr Rendering kAccuracy{accuracyTexts};
constexpr Rendering kShipType{shipTypeTexts, kShipTypeList, kShipTypeFallback};
constexpr Rendering kDeviceFull{epfdTexts};
constexpr Rendering kDeviceLong{epfdTexts, kDeviceList, kDeviceLongFallback};
constexpr Rendering kDeviceShort{epfdTexts, kDeviceList, kDeviceShortFallback};
constexpr Rendering kVirtual{virtualTexts};

std::string render(int32_t code, const Rendering& rendering) {
    std::string out;
    appendDecimal(out, code);
    // An empty list means every code is admitted. A code without a row then gets just its number
    // and " - ".
    if (!rendering.list.empty() && !IsCodeInList(rendering.list, code)) {
        out.append(rendering.fallback);
    } else {
        out.append(" - ").append(rendering.text(code));
    }
    return out;
}

// The texts of every value a field of that width can hold, so that decoding only copies.
template <std::size_t N>
struct Prebuilt {
    // A reference, so the Rendering must outlive the table; the constants above do.
    const Rendering& rendering;
    std::array<std::string, N> texts;

    // N is two to the power of the field width: 2 for one bit, 16 for four, 256 for eight.
    explicit Prebuilt(const Rendering& r) : rendering(r) {
        for (std::size_t c = 0; c < N; ++c) {
            texts[c] = render(static_cast<int32_t>(c), rendering);
        }
    }

    void operator()(int32_t code, std::string& out) const {
        if (code >= 0 && static_cast<std::size_t>(code) < N) {
            // Copies into the caller's string, so a buffer that is already large enough is reused.
            out.assign(texts[static_cast<std::size_t>(code)]);
        } else {
            out = render(code, rendering);
        }
    }
};

struct RenderedTables {
    Prebuilt<16> navStatus{kNavStatus};
    Prebuilt<2> accuracy{kAccuracy};
    Prebuilt<256> shipType{kShipType};
    Prebuilt<16> deviceFull{kDeviceFull};
    Prebuilt<16> deviceLong{kDeviceLong};
    Prebuilt<16> deviceShort{kDeviceShort};
    Prebuilt<2> virtualAid{kVirtual};
};

// Built on first use (thread-safe static), so no caller can read a table before it exists.
const RenderedTables& renderedTables() {
    static const RenderedTables tables;
    return tables;
}

}  // namespace

void INIT_AISTABLES() {
    renderedTables();
}

std::string_view navStatusTexts(int32_t code) {
    return rowText(kNavStatusRows, code);
}
std::string_view accuracyTexts(int32_t code) {
    return rowText(kAccuracyRows, code);
}
std::string_view epfdTexts(int32_t code) {
    return rowText(kEpfdRows, code);
}
std::string_view shipTypeTexts(int32_t code) {
    return rowText(kShipTypeRows, code);
}

// Neighbouring codes share one "#", so the list must also begin and end with one, or its outer
// codes would not be found.
bool IsCodeInList(std::string_view list, int32_t code) {
    std::string key = "#";
    appendDecimal(key, code);
    key += '#';
    return list.find(key) != std::string_view::npos;
}

void renderNavStatus(int32_t code, std::string& out) {
    renderedTables().navStatus(code, out);
}
void renderAccuracy(int32_t code, std::string& out) {
    renderedTables().accuracy(code, out);
}
void renderShipType(int32_t code, std::string& out) {
    renderedTables().shipType(code, out);
}
void renderDeviceFull(int32_t code, std::string& out) {
    renderedTables().deviceFull(code, out);
}
void renderDeviceLong(int32_t code, std::string& out) {
    renderedTables().deviceLong(code, out);
}
void renderDeviceShort(int32_t code, std::string& out) {
    renderedTables().deviceShort(code, out);
}
void renderVirtual(int32_t flag, std::string& out) {
    renderedTables().virtualAid(flag, out);
}

}  // namespace brenlow::modAIS
