/*
 * Converts loosely typed text to numbers, and rounds, trims and upper-cases, all without regard to
 * the locale. Val() looks at its text through a Reader, which hides blanks, and either works out a
 * hexadecimal or octal value digit by digit or gathers a clean decimal string for std::from_chars.
 * Text without a number gives 0 and a value too large gives an infinity, which CLng() turns into
 * an empty result, so the two can be chained.
 */
#include "settings/basic_text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace brenlow {
namespace {

// A carriage return is not among them and ends a number.
bool isSkipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Walks a text the way the number reader sees it: blanks skipped.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}
    // Moves past blanks for good, so that a next() after it steps over the character just
    // returned. '\0' stands for the end; it is no digit and take() refuses it, so reading stops
    // there.
    char peek() {
        while (pos_ < text_.size() && isSkipped(text_[pos_])) {
            ++pos_;
        }
        return pos_ < text_.size() ? text_[pos_] : '\0';
    }
    void next() { ++pos_; }
    // Takes the next character when it is one of `set`.
    bool take(std::string_view set) {
        const char c = peek();
        if (c != '\0' && set.find(c) != set.npos) {
            next();
            return true;
        }
        return false;
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    // Above either radix in use, so any other character, the end included, stops the loop in
    // radixNumber().
    return 99;
}

double radixNumber(Reader& in, int radix) {
    uint64_t value = 0;
    while (digitValue(in.peek()) < radix) {
        value = value * static_cast<uint64_t>(radix) + static_cast<uint64_t>(digitValue(in.peek()));
        in.next();
        // Checked after each digit, long before the 64-bit value could overflow.
        if (value > 0xFFFFFFFFu) {
            return std::numeric_limits<double>::infinity();
        }
    }
    // The value decides the width, not the number of digits: &HFFFF and &H0000FFFF both give -1,
    // &H10000 gives 65536 and &HFFFFFFFF gives -1 again.
    if (value <= 0xFFFFu) {
        return static_cast<int16_t>(static_cast<uint16_t>(value));
    }
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void takeDigits(Reader& in, std::string& out) {
    while (in.peek() >= '0' && in.peek() <= '9') {
        out += in.peek();
        in.next();
    }
}

}  // namespace

double Val(std::string_view text) {
    Reader in(text);
    if (in.take("&")) {
        if (in.take("hH")) {
            return radixNumber(in, 16);
        }
        if (in.take("oO")) {
            return radixNumber(in, 8);
        }
        return 0;
    }
    const bool negative = in.take("-");
    if (!negative) {
        in.take("+");
    }
    // Rebuilt without blanks, plus sign or "D", none of which from_chars accepts: "1 2.5D3"
    // becomes "12.5e3", that is 12500.
    std::string number;
    takeDigits(in, number);
    if (in.take(".")) {
        number += '.';
        takeDigits(in, number);
    }
    if (number.find_first_of("0123456789") == std::string::npos) {
        return 0;
    }
    if (in.take("eEdD")) {
        std::string exponent = "e";
        if (in.take("-")) {
            exponent += '-';
        } else {
            in.take("+");
        }
        const std::size_t before = exponent.size();
        takeDigits(in, exponent);
        // An exponent without digits is dropped: "2e-" reads as 2.
        if (exponent.size() > before) {
            number += exponent;
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    if (error == std::errc::result_out_of_range) {
        // from_chars leaves the value alone then: tell a huge number from a tiny one.
        const auto e = number.find('e');
        const bool tiny = e != std::string::npos && number[e + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

std::optional<int32_t> CLng(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // floor() leaves a fraction from 0 up for negative values too: -2.5 gives -3 and 0.5, and as
    // -3 is odd it goes up to -2. 2.5 stays at 2.
    double r = std::floor(value);
    const double fraction = value - r;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(r, 2.0) != 0.0)) {
        r += 1.0;
    }
    // Tested after rounding, since 2147483647.5 rounds up out of range, and before the cast, which
    // is undefined for a value that does not fit.
    if (r < std::numeric_limits<int32_t>::min() || r > std::numeric_limits<int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<int32_t>(r);
}

std::string Trim(std::string_view text) {
    // Only the space character counts; tabs stay.
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

std::string UCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Works on single Latin-1 bytes: 0xE9 becomes 0xC9. 0xF7 is the division sign, and 0xFF
        // has no capital in Latin-1.
        if ((u >= 'a' && u <= 'z') || (u >= 0xE0 && u <= 0xFE && u != 0xF7)) {
            c = static_cast<char>(u - 0x20);
        }
    }
    return out;
}

}  // namespace brenlow
