/*
 * Rewrites control bytes as visible \xNN so that a text stays on one line. Tabs and bytes from
 * 0x80 up pass unchanged.
 */
#include "outputs/event_text.h"

namespace brenlow {
namespace {

bool isEscaped(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

}  // namespace

// Returns the input view itself when nothing needs escaping, without copying. Otherwise the result
// points into `scratch`, which must outlive it.
std::string_view escapeControlBytes(std::string_view text, std::string& scratch) {
    std::size_t i = 0;
    while (i < text.size() && !isEscaped(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i == text.size()) {
        return text;
    }
    constexpr char kHex[] = "0123456789ABCDEF";
    scratch.assign(text.substr(0, i));
    for (; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isEscaped(c)) {
            // A line feed, 0x0A, becomes \x0A: high four bits first, then the low four.
            const char escaped[] = {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
            scratch.append(escaped, sizeof escaped);
        } else {
            scratch += static_cast<char>(c);
        }
    }
    return scratch;
}

}  // namespace brenlow
