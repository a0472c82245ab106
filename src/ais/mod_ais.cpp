#include "ais/mod_ais.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>

#include "ais/code_tables.h"

namespace brenlow::modAIS {

std::string CHAR_TO_BITS(char c) {
    const int code = static_cast<unsigned char>(c);
    int value;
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
    uint32_t value = 0;
    for (char c : bits) {
        value = (value << 1) | (c == '1' ? 1u : 0u);
    }
    return static_cast<int32_t>(value);
}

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

bool isFiller(char c) {
    return c == '@' || c == '`';
}

}  // namespace

void CLEAN_TEXT(std::string& text) {
    std::replace_if(text.begin(), text.end(), isFiller, ' ');
    text.erase(text.find_last_not_of(' ') + 1);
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
    char digits[12];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

// "code - text", or the code and `fallback` for a code outside `list` (when one is given).
std::string render(int32_t code, std::string_view text, std::string_view list = {},
                   std::string_view fallback = {}) {
    std::string out;
    appendDecimal(out, code);
    if (!list.empty() && !IsCodeInList(list, code)) {
        out.append(fallback);
    } else {
        out.append(" - ").append(text);
    }
    return out;
}

// Texts for every value a field of that width can hold, so that decoding only copies.
struct RenderedTables {
    std::array<std::string, 16> navStatus;
    std::array<std::string, 2> accuracy;
    std::array<std::string, 256> shipType;
    std::array<std::string, 16> deviceFull;
    std::array<std::string, 16> deviceLong;
    std::array<std::string, 16> deviceShort;
    std::array<std::string, 2> virtualAid;

    RenderedTables() {
        for (int32_t c = 0; c < 16; ++c) {
            navStatus[c] = render(c, navStatusTexts(c));
            deviceFull[c] = render(c, epfdTexts(c));
            deviceLong[c] = render(c, epfdTexts(c), kDeviceList, kDeviceLongFallback);
            deviceShort[c] = render(c, epfdTexts(c), kDeviceList, kDeviceShortFallback);
        }
        for (int32_t c = 0; c < 2; ++c) {
            accuracy[c] = render(c, accuracyTexts(c));
            virtualAid[c] = std::string(kVirtualTexts[c]);
        }
        for (int32_t c = 0; c < 256; ++c) {
            shipType[c] = render(c, shipTypeTexts(c), kShipTypeList, kShipTypeFallback);
        }
    }
};

// Built on first use (thread-safe static), so no caller can read a table before it exists.
const RenderedTables& renderedTables() {
    static const RenderedTables tables;
    return tables;
}

template <std::size_t N>
void renderFrom(const std::array<std::string, N>& prebuilt, int32_t code, std::string& out,
                std::string_view text, std::string_view list = {}, std::string_view fallback = {}) {
    if (code >= 0 && static_cast<std::size_t>(code) < N) {
        out.assign(prebuilt[static_cast<std::size_t>(code)]);
    } else {
        out = render(code, text, list, fallback);
    }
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

bool IsCodeInList(std::string_view list, int32_t code) {
    std::string key = "#";
    appendDecimal(key, code);
    key += '#';
    return list.find(key) != std::string_view::npos;
}

void renderNavStatus(int32_t code, std::string& out) {
    renderFrom(renderedTables().navStatus, code, out, navStatusTexts(code));
}

void renderAccuracy(int32_t code, std::string& out) {
    renderFrom(renderedTables().accuracy, code, out, accuracyTexts(code));
}

void renderShipType(int32_t code, std::string& out) {
    renderFrom(renderedTables().shipType, code, out, shipTypeTexts(code), kShipTypeList,
               kShipTypeFallback);
}

void renderDeviceFull(int32_t code, std::string& out) {
    renderFrom(renderedTables().deviceFull, code, out, epfdTexts(code));
}

void renderDeviceLong(int32_t code, std::string& out) {
    renderFrom(renderedTables().deviceLong, code, out, epfdTexts(code), kDeviceList,
               kDeviceLongFallback);
}

void renderDeviceShort(int32_t code, std::string& out) {
    renderFrom(renderedTables().deviceShort, code, out, epfdTexts(code), kDeviceList,
               kDeviceShortFallback);
}

void renderVirtual(int32_t flag, std::string& out) {
    renderFrom(renderedTables().virtualAid, flag, out, {});
}

}  // namespace brenlow::modAIS
