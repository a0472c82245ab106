/*
 * Checks the reading of numbers, coordinates and text from an armoured payload by bit offset and
 * width. A seeded random sweep compares PayloadBits with a plain model that works on digit
 * strings, over many lengths, widths and offsets. Tables of hand-worked values follow; they matter
 * because the model itself leans on the modAIS functions and could share a mistake with the packed
 * readers. Tests that loop over payloads keep one PayloadBits and call assign before each round of
 * reads, so bits left from an earlier payload would show up as mismatches.
 */
#include "ais/payload_bits.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ais/mod_ais.h"

namespace brenlow {
namespace {

// The field readers as the bit-text rules define them, on a "0"/"1"/"*" string. The packed
// readers must agree with these on every payload.
namespace reference {

// Each character adds six digits, valid or not, so a bad character becomes six marks and the
// fields after it keep their offsets.
std::string bitText(std::string_view payload) {
    std::string bits;
    for (char c : payload) {
        bits += modAIS::CHAR_TO_BITS(c);
    }
    return bits;
}

// A field that runs over the end is cut short, not padded. The size check is needed because substr
// throws when the offset lies beyond the end of the string.
std::string fieldText(const std::string& bits, std::size_t offset, std::size_t width) {
    return offset >= bits.size() ? std::string() : bits.substr(offset, width);
}

int32_t readUnsigned(const std::string& bits, std::size_t offset, std::size_t width) {
    return modAIS::BITS_TO_NUMBER(fieldText(bits, offset, width));
}

// Only a leading "1" makes the field negative; a leading "*" counts as 0. The digits "1100" negate
// to "0100", which is 4, so the result is -4. A field cut short takes its sign from the first
// digit that is there and its weight from the digits that remain.
int32_t readSigned(const std::string& bits, std::size_t offset, std::size_t width) {
    const std::string s = fieldText(bits, offset, width);
    if (!s.empty() && s[0] == '1') {
        // Negated in 32 bits, as the field's 32-bit value wraps.
        const auto magnitude =
            static_cast<uint32_t>(modAIS::BITS_TO_NUMBER(modAIS::NEGATE_BITS(s)));
        return static_cast<int32_t>(0u - magnitude);
    }
    return modAIS::BITS_TO_NUMBER(s);
}

// The raw number counts 1/10000 minutes and the result is in degrees: 600000 becomes 60 minutes
// and then 1.0. Keep the two divisions separate, since the results are compared exactly and a
// single division by 600000 may round differently.
double readCoordinate(const std::string& bits, std::size_t offset, std::size_t width) {
    return readSigned(bits, offset, width) / 10000.0 / 60.0;
}

// Only whole groups of six in the requested width give a character, so a width of 17 gives two.
// The character count depends on the width, not on the digits present.
std::string readText(const std::string& bits, std::size_t offset, std::size_t width) {
    const std::string s = fieldText(bits, offset, width);
    std::string text;
    for (std::size_t g = 0; g < width / 6; ++g) {
        // The clamp keeps substr within range once the digits run out; the group is then empty and
        // reads as "@".
        const std::size_t start = std::min(6 * g, s.size());
        text += static_cast<char>(modAIS::SIXBIT_TO_ASCII(s.substr(start, 6)));
    }
    return text;
}

}  // namespace reference

// Payloads mostly of armour characters, with a chosen share of others (including bytes
// just outside both armour ranges, NUL and bytes above 127).
std::string randomPayload(std::mt19937& rng, std::size_t length, double invalidShare) {
    // NUL is appended separately because building a string from a literal stops at the first NUL.
    static const std::string kInvalid = std::string("XYZ[\\]^_/ !x~\x7f\x80\xff") + '\0';
    std::bernoulli_distribution invalid(invalidShare);
    std::string payload;
    for (std::size_t i = 0; i < length; ++i) {
        if (invalid(rng)) {
            payload += kInvalid[rng() % kInvalid.size()];
        } else {
            payload += modAIS::kArmourAlphabet[rng() % modAIS::kArmourAlphabet.size()];
        }
    }
    return payload;
}

// Offsets that matter for a field of `width` over `size` bits: the start, around the end
// (fields cut short, empty, just past), and a few anywhere.
std::vector<std::size_t> offsetsFor(std::mt19937& rng, std::size_t size, std::size_t width) {
    // The start of the payload and both sides of the first character boundary at bit 6.
    std::vector<std::size_t> offsets = {0, 1, 5, 6, 7};
    for (std::size_t back = 0; back <= width + 2; ++back) {
        // Keeps the unsigned subtraction from wrapping when the payload is shorter than the field.
        // With 12 bits and width 4 the loop gives offsets 13 down to 7, and 8 is the last one
        // where the field fits whole.
        if (back <= size + 1) {
            offsets.push_back(size + 1 - back);
        }
    }
    for (int i = 0; i < 4; ++i) {
        // Adding 8 reaches a little past the end and also avoids a modulo by zero for an empty
        // payload.
        offsets.push_back(rng() % (size + 8));
    }
    return offsets;
}

TEST(PayloadBitsTest, PackedReadersAgreeWithBitTextRules) {
    // The fixed seed makes a failing payload come up again on the next run.
    std::mt19937 rng(20240305);
    PayloadBits packed;
    for (std::size_t length = 0; length <= 80; ++length) {
        // From armour characters only to marks only, with mixtures between.
        for (double invalidShare : {0.0, 0.1, 0.5, 1.0}) {
            for (int sample = 0; sample < 3; ++sample) {
                const std::string payload = randomPayload(rng, length, invalidShare);
                packed.assign(payload);
                const std::string bits = reference::bitText(payload);
                SCOPED_TRACE("payload \"" + payload + "\" bits " + bits);
                ASSERT_EQ(packed.size(), bits.size());
                ASSERT_EQ(packed.text(), bits);
                for (std::size_t width = 0; width <= 32; ++width) {
                    for (std::size_t offset : offsetsFor(rng, bits.size(), width)) {
                        // Described only when an assertion fails.
                        const auto field = [&] {
                            return "offset " + std::to_string(offset) + " width " +
                                   std::to_string(width) + " field \"" +
                                   reference::fieldText(bits, offset, width) + "\"";
                        };
                        ASSERT_EQ(packed.readUnsigned(offset, width),
                                  reference::readUnsigned(bits, offset, width))
                            << field();
                        ASSERT_EQ(packed.readSigned(offset, width),
                                  reference::readSigned(bits, offset, width))
                            << field();
                        ASSERT_EQ(packed.readCoordinate(offset, width),
                                  reference::readCoordinate(bits, offset, width))
                            << field();
                    }
                }
                std::string text;
                // Covers widths below one character, exact multiples of six and widths with digits
                // to spare. `text` is reused throughout, so each read must replace what the
                // previous one left.
                for (std::size_t width : {0, 5, 6, 7, 11, 12, 42, 120, 126}) {
                    for (std::size_t offset : offsetsFor(rng, bits.size(), width)) {
                        std::string expected = reference::readText(bits, offset, width);
                        packed.readText(offset, width, text);
                        ASSERT_EQ(text, expected) << "offset " << offset << " width " << width;
                        // The copy has to be taken before STRIP_TEXT changes `expected` in place
                        // below.
                        std::string cleaned = expected;
                        modAIS::CLEAN_TEXT(cleaned);
                        packed.readCleanText(offset, width, text);
                        ASSERT_EQ(text, cleaned) << "offset " << offset << " width " << width;
                        modAIS::STRIP_TEXT(expected);
                        packed.readStrippedText(offset, width, text);
                        ASSERT_EQ(text, expected) << "offset " << offset << " width " << width;
                    }
                }
            }
        }
    }
}

TEST(PayloadBitsTest, BitText) {
    PayloadBits packed;
    packed.assign("13");
    EXPECT_EQ(packed.text(), "000001000011");
    packed.assign("X_x");
    EXPECT_EQ(packed.text(), std::string(18, '*'));
    packed.assign("");
    EXPECT_EQ(packed.text(), "");
    EXPECT_EQ(packed.size(), 0u);
}

// Each row gives the same field read both ways. For "wP" at offset 4 only eight of the 30 digits
// exist, 11100000, which is 224 unsigned and -32 signed.
TEST(PayloadBitsTest, FieldReads) {
    struct Case {
        const char* name;
        std::string payload;
        std::size_t offset;
        std::size_t width;
        int32_t unsignedValue;
        int32_t signedValue;
    };
    // "H" 011000, "h" 110000, "w" 111111, "P" 100000, "X" a non-armour character.
    const Case cases[] = {
        {"positive", "H", 0, 4, 6, 6},
        {"negative", "h", 0, 4, 12, -4},
        {"minus one", "wwwww", 0, 28, (1 << 28) - 1, -1},
        {"lowest", "P0000", 0, 28, 1 << 27, -134217728},
        {"empty field", "H", 6, 4, 0, 0},
        {"past the end", "H", 60, 4, 0, 0},
        // Cut short: a shorter number, not padded with zeros.
        {"cut short", "P", 0, 8, 32, -32},
        {"cut short inside", "wP", 4, 30, 0b11100000, -32},
        // "*" is 0 in the value and in the sign test.
        {"mark first", "Xw", 0, 12, 63, 63},
        {"mark last", "wX", 0, 12, 0b111111000000, -64},
        {"mark after sign", "PX", 0, 8, 128, -128},
        {"only marks", "XX", 0, 12, 0, 0},
        // Inverting turns the marks into zeros: 000000 000000 111111.
        {"mark inside a negative", "wX1", 0, 18, 0b111111000000000001, -63},
    };
    PayloadBits packed;
    for (const Case& c : cases) {
        packed.assign(c.payload);
        EXPECT_EQ(packed.readUnsigned(c.offset, c.width), c.unsignedValue) << c.name;
        EXPECT_EQ(packed.readSigned(c.offset, c.width), c.signedValue) << c.name;
    }
}

// In the unaligned row, "w0w" is 111111 000000 111111. Twelve digits from offset 3 are 111000 and
// 000111, so 56 and 7, which give "8" and "G".
TEST(PayloadBitsTest, TextReads) {
    struct Case {
        const char* name;
        std::string payload;
        std::size_t offset;
        std::size_t width;
        const char* text;
    };
    const Case cases[] = {
        {"aligned", "123", 0, 18, "ABC"},
        {"value 32 is the grave accent", "P", 0, 6, "`"},
        {"unaligned", "w0w", 3, 12, "8G"},
        {"past the end gives fillers", "1", 0, 24, "A@@@"},
        // A partial group is the number its digits form: "11" is 3.
        {"partial group", "w", 4, 12, "C@"},
        {"marks read as zero digits", "X", 0, 6, "@"},
        {"width not a multiple of six", "123", 0, 17, "AB"},
    };
    PayloadBits packed;
    std::string text;
    for (const Case& c : cases) {
        packed.assign(c.payload);
        packed.readText(c.offset, c.width, text);
        EXPECT_EQ(text, c.text) << c.name;
    }
}

// Reading a short payload after a long one must not see the long one's bits.
TEST(PayloadBitsTest, ShorterPayloadHidesEarlierBits) {
    PayloadBits packed;
    packed.assign(std::string(70, 'w'));
    packed.assign("1");
    EXPECT_EQ(packed.size(), 6u);
    EXPECT_EQ(packed.readUnsigned(0, 30), 1);
    // The offset equals the size, so the field is empty and must read as 0, although the earlier
    // payload had ones there.
    EXPECT_EQ(packed.readUnsigned(6, 30), 0);
    std::string text;
    packed.readText(0, 18, text);
    EXPECT_EQ(text, "A@@");
}

// The value sought is 0x80 in eight digits, 10000000. Unlike the number readers, an exact match
// takes no "*" for 0: "PX" reads as 128 over the same eight digits and still must not match. A
// mark beyond the field does no harm.
TEST(PayloadBitsTest, HoldsExactlyNeedsCompleteUnmarkedDigits) {
    struct Case {
        const char* name;
        std::string payload;
        std::size_t offset;
        bool expected;
    };
    // "P" is 100000, "0" 000000, "X" a non-armour character.
    const Case cases[] = {
        {"exact", "P0", 0, true},
        {"ones elsewhere", "P00", 1, false},
        {"cut short", "P", 0, false},
        {"mark in the field", "PX", 0, false},
        {"mark after the field", "P0X", 0, true},
    };
    PayloadBits packed;
    for (const Case& c : cases) {
        packed.assign(c.payload);
        EXPECT_EQ(packed.holdsExactly(c.offset, 8, 0x80), c.expected) << c.name;
    }
}

// The size must count all characters, including the ten beyond kCapacityChars, and the leading
// bits must still read correctly.
TEST(PayloadBitsTest, LongPayloadKeepsTrueLength) {
    PayloadBits packed;
    const std::string payload(PayloadBits::kCapacityChars + 10, 'w');
    packed.assign(payload);
    EXPECT_EQ(packed.size(), payload.size() * 6);
    EXPECT_EQ(packed.readUnsigned(0, 30), (1 << 30) - 1);
}

}  // namespace
}  // namespace brenlow
