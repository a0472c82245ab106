/*
 * Converts between degrees and six-character locators. Encoding peels off field, square and
 * sub-square in turn, each from the fraction the step before left over. Decoding completes and
 * upper-cases the text first, then adds up what each character stands for; it checks the length
 * but not the alphabet, for which IsValidLocator is the strict test.
 */
#include "geo/locator.h"

#include <cmath>
#include <stdexcept>

namespace brenlow {
namespace {

bool inRange(char c, char low, char high) {
    return c >= low && c <= high;
}

// The character with code `base + offset`. Screened positions always land inside the
// alphabet; anything that would not make a byte at all becomes "?" rather than undefined
// behaviour.
char codeChar(int base, double offset) {
    const double code = base + offset;
    // Written as a negated range test so that NaN, which fails every comparison, also ends up
    // here.
    if (!(code >= 0.0 && code <= 255.0)) {
        return '?';
    }
    return static_cast<char>(static_cast<unsigned char>(code));
}

char asciiUpper(char c) {
    return inRange(c, 'a', 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isPlaceholder(char c) {
    return c == '?' || c == ' ';
}

// Goes through unsigned char so that a byte above 127 does not turn negative where char is signed.
int codeAt(std::string_view text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

// The completed text, checked to have the six characters the decoding formulas read.
std::string completedForDecoding(std::string_view text) {
    std::string completed = NormalizeLocator(text);
    // Longer texts pass; the formulas read the first six characters and ignore the rest.
    if (completed.size() < 6) {
        throw std::invalid_argument("locator shorter than six characters: \"" + completed + "\"");
    }
    return completed;
}

}  // namespace

bool IsValidLocator(std::string_view text) {
    return text.size() == 6 && inRange(text[0], 'A', 'R') && inRange(text[1], 'A', 'R') &&
           inRange(text[2], '0', '9') && inRange(text[3], '0', '9') && inRange(text[4], 'A', 'X') &&
           inRange(text[5], 'A', 'X');
}

std::string LocatorFromLatLon(double latitude, double longitude) {
    // For 52.1 north, 4.6 east, x is 9.23 and y 14.21, giving "JO"; the fractions times ten are
    // 2.3 and 2.1, giving "22"; the 0.3 and 0.1 left over, times 24, give "HC".
    double x = (longitude + 180) / 20;
    const double fx = std::floor(x);
    double y = (latitude + 90) / 10;
    const double fy = std::floor(y);
    // Subtracts fx before its letter is wrapped, so 180 east leaves 0 and lands in square column 0
    // of field "A".
    x = (x - fx) * 10;
    const double sx = std::floor(x);
    y = (y - fy) * 10;
    const double sy = std::floor(y);

    std::string locator(6, ' ');
    // +180 degrees east is the same meridian as 180 west; only the letter wraps.
    locator[0] = codeChar(65, fx > 17 ? fx - 18 : fx);
    locator[1] = codeChar(65, fy);
    locator[2] = codeChar(48, sx);
    locator[3] = codeChar(48, sy);
    locator[4] = codeChar(65, std::floor((x - sx) * 24));
    locator[5] = codeChar(65, std::floor((y - sy) * 24));
    return locator;
}

std::string NormalizeLocator(std::string_view text) {
    std::string result;
    const std::size_t n = text.size();
    // "M" has index 12 of 0..23, so a completed locator points next to the middle of its square:
    // "jo22" becomes "JO22MM".
    if (n == 4) {
        result.append(text).append("MM");
    } else if (n == 6 && isPlaceholder(text[4]) && text[4] == text[5]) {
        result.append(text.substr(0, 4)).append("MM");
    } else if (n == 5) {
        result.append(text).append("M");
    } else if (n == 6 && isPlaceholder(text[5])) {
        result.append(text.substr(0, 5)).append("M");
    } else {
        result.append(text);
    }
    for (char& c : result) {
        c = asciiUpper(c);
    }
    return result;
}

double LocatorLatitude(std::string_view text) {
    if (text.empty()) {
        return 0.0;
    }
    const std::string loc = completedForDecoding(text);
    // Subtracting 64.5 instead of 65 adds the half sub-square that leads to the centre: "JO22HC"
    // gives 140 - 90 + 2 + 2.5 / 24, about 52.104.
    return (codeAt(loc, 1) - 65) * 10 - 90 + (codeAt(loc, 3) - 48) + (codeAt(loc, 5) - 64.5) / 24;
}

double LocatorLongitude(std::string_view text) {
    if (text.empty()) {
        return 0.0;
    }
    const std::string loc = completedForDecoding(text);
    // Each step is twice as wide as in latitude: "JO22HC" gives 180 - 180 + 4 + 7.5 / 12 = 4.625.
    return (codeAt(loc, 0) - 65) * 20 - 180 + (codeAt(loc, 2) - 48) * 2 +
           (codeAt(loc, 4) - 64.5) / 12;
}

}  // namespace brenlow
