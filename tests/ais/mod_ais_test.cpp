/*
 * Pins down the building blocks that turn an armoured payload into readable values: characters
 * become strings of "0", "1" and "*" digits, digit strings become numbers or 6-bit characters,
 * decoded text is tidied, and codes are rendered as "code - text". Most tests walk a table of
 * cases, so covering a new input means adding a row, and the failure message names the input that
 * broke. Later tests compare the code lists and lookup tables with each other and check the
 * printed decode table against the same armour alphabet.
 */
#include "ais/mod_ais.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ais/cls_ais.h"
#include "ais/code_tables.h"

namespace brenlow {
namespace {

using namespace modAIS;

TEST(ModAisTest, CharToBits) {
    struct Case {
        char c;
        const char* bits;
    };
    const Case cases[] = {
        // Armour range edges.
        {'0', "000000"},
        {'W', "100111"},
        {'`', "101000"},
        {'w', "111111"},
        // Just outside, and far outside.
        {'/', "******"},
        {'X', "******"},
        {'_', "******"},
        {'x', "******"},
        {' ', "******"},
        {'\0', "******"},
        {'\xff', "******"},
    };
    // The code is printed as a number because NUL and 0xff would be unreadable as characters.
    for (const Case& c : cases) {
        EXPECT_EQ(CHAR_TO_BITS(c.c), c.bits) << "character code " << int(c.c);
    }
    // A character's index in the alphabet is its value: "P" sits at index 32, its digits are
    // 100000, and these must read back as 32.
    for (std::size_t value = 0; value < kArmourAlphabet.size(); ++value) {
        EXPECT_EQ(BITS_TO_NUMBER(CHAR_TO_BITS(kArmourAlphabet[value])), int32_t(value));
    }
}

// A "*" adds nothing but keeps its place, so "1*1" is 4 + 0 + 1 = 5 and "10*" is 4, not 2. An
// empty string is 0.
TEST(ModAisTest, BitsToNumber) {
    struct Case {
        const char* bits;
        int32_t value;
    };
    const Case cases[] = {
        {"", 0},    {"0", 0},   {"1", 1},       {"1*1", 5},
        {"***", 0}, {"10*", 4}, {"111111", 63}, {"111111111111111111111111111111", (1 << 30) - 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BITS_TO_NUMBER(c.bits), c.value) << '"' << c.bits << '"';
    }
}

// Negation copies everything from the lowest "1" rightwards and inverts what stands left of it. In
// "0110" the tail "10" stays and "01" turns into "10", giving "1010". The width never changes, so
// "1" negates to itself.
TEST(ModAisTest, NegateBits) {
    struct Case {
        const char* bits;
        const char* negated;
    };
    const Case cases[] = {
        // Plain two's complement.
        {"0110", "1010"},
        {"1110", "0010"},
        {"1", "1"},
        // No "1": unchanged.
        {"", ""},
        {"0000", "0000"},
        {"**", "**"},
        // Left of the lowest "1", marks become "0"; right of it they are copied.
        {"1*10", "0010"},
        {"*100", "0100"},
        {"0*1*", "101*"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NEGATE_BITS(c.bits), c.negated) << '"' << c.bits << '"';
    }
}

// Values 0 to 32 map to the character 64 higher and values from 33 up map to themselves: 32 gives
// 96, the grave accent, while 33 gives "!". A short group is taken as the number its digits form,
// so "11" is 3 and gives "C", and an empty group gives "@".
TEST(ModAisTest, SixbitToAscii) {
    struct Case {
        const char* bits;
        char expected;
    };
    const Case cases[] = {
        {"000000", '@'},
        {"000001", 'A'},
        {"011010", 'Z'},
        {"011011", '['},
        {"011111", '_'},
        {"100000", '`'},
        {"100001", '!'},
        {"111111", '?'},
        // Short groups, as a payload cut inside a character gives.
        {"", '@'},
        {"1", 'A'},
        {"11", 'C'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SIXBIT_TO_ASCII(c.bits), int32_t(static_cast<unsigned char>(c.expected)))
            << '"' << c.bits << '"';
    }
}

// Cleaning turns "@" and the grave accent into blanks and then drops trailing blanks, so inner
// gaps and leading blanks survive. Stripping deletes both characters and leaves real blanks alone,
// which is why "  A  " comes back unchanged.
TEST(ModAisTest, CleanAndStripText) {
    struct Case {
        const char* raw;
        const char* cleaned;
        const char* stripped;
    };
    const Case cases[] = {
        {"AB`CD@@@@", "AB CD", "ABCD"},
        {"PD`AB@@", "PD AB", "PDAB"},
        {"@@@@", "", ""},
        {"``", "", ""},
        {"`A@B", " A B", "AB"},
        {"  A  ", "  A", "  A  "},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        // Both functions edit their argument in place, so each starts from its own copy of the raw
        // text.
        std::string cleaned = c.raw;
        CLEAN_TEXT(cleaned);
        EXPECT_EQ(cleaned, c.cleaned) << '"' << c.raw << '"';
        std::string stripped = c.raw;
        STRIP_TEXT(stripped);
        EXPECT_EQ(stripped, c.stripped) << '"' << c.raw << '"';
    }
}

// The "#"-separated list and the row table hold the same codes twice. Rebuilding the list from the
// rows makes the test fail when a code is added, removed or reordered in just one of them.
TEST(ModAisTest, CodeLists) {
    std::string keys = "#";
    std::set<int32_t> codes;
    for (const CodeRow& row : kShipTypeRows) {
        keys += std::to_string(row.code) + "#";
        EXPECT_TRUE(codes.insert(row.code).second) << "ship type " << row.code << " twice";
    }
    EXPECT_EQ(keys, kShipTypeList);
    EXPECT_EQ(codes.size(), 42u);

    EXPECT_TRUE(IsCodeInList(kShipTypeList, 20));
    // 2 is not a listed code though 20 is, so a search must match whole entries and not the
    // leading digit of a longer one.
    EXPECT_FALSE(IsCodeInList(kShipTypeList, 2));
    EXPECT_TRUE(IsCodeInList(kShipTypeList, 0));
    EXPECT_FALSE(IsCodeInList(kDeviceList, 8));
    EXPECT_TRUE(IsCodeInList(kDeviceList, 7));
}

TEST(ModAisTest, IndexedTablesCoverEveryCode) {
    // 0 to 15 is the full range of a four-digit field, so no received value may find an empty
    // entry.
    for (int32_t code = 0; code < 16; ++code) {
        EXPECT_FALSE(navStatusTexts(code).empty()) << code;
        EXPECT_FALSE(epfdTexts(code).empty()) << code;
    }
    EXPECT_FALSE(accuracyTexts(0).empty());
    EXPECT_FALSE(accuracyTexts(1).empty());
    // Ship types have gaps: 22 has no row and yields no texts, which the rendering below reports
    // as unknown.
    EXPECT_TRUE(shipTypeTexts(22).empty());
}

using Renderer = void (*)(int32_t, std::string&);

TEST(ModAisTest, Renderings) {
    struct Case {
        const char* rendering;
        Renderer render;
        int32_t code;
        const char* expected;
    };
    const Case cases[] = {
        {"status", renderNavStatus, 0, "0 - UNDER WAY USING ENGINE"},
        {"status", renderNavStatus, 9,
         "9 - RESERVERD FOR FUTURE USE AMENDMENT OF NAVIGATIONAL STATUS FOR WIG"},
        {"status", renderNavStatus, 14, "14 - RESERVERD FOR FUTURE USE"},
        {"status", renderNavStatus, 15, "15 - NOT DEFINED"},
        {"accuracy", renderAccuracy, 0, "0 - LOW (> 10m)"},
        {"accuracy", renderAccuracy, 1, "1 - HIGH (<10m)"},
        // Ship types: rows, the gaps between them, and past the last.
        {"ship type", renderShipType, 0, "0 - NOT IN LIST"},
        {"ship type", renderShipType, 2, "2 - UNKNOWN SHIPTYPE, NOT IN LIST"},
        {"ship type", renderShipType, 20, "20 - WING IN GROUND (WIG)"},
        {"ship type", renderShipType, 22, "22 - UNKNOWN SHIPTYPE, NOT IN LIST"},
        {"ship type", renderShipType, 55, "55 - LAW ENFORCEMNET VESSEL"},
        {"ship type", renderShipType, 70, "70 - CARGO SHIP  ALL TYPES"},
        {"ship type", renderShipType, 79, "79 - CARGO SHIP  NO ADDITIONAL INFORMATION"},
        {"ship type", renderShipType, 99, "99 - OTHER TYPE OF SHIP NO ADDITIONAL INFORMATION"},
        {"ship type", renderShipType, 255, "255 - UNKNOWN SHIPTYPE, NOT IN LIST"},
        {"ship type", renderShipType, 300, "300 - UNKNOWN SHIPTYPE, NOT IN LIST"},
        // The three device renderings differ only past code 7.
        {"device full", renderDeviceFull, 7, "7 - SURVEYED"},
        {"device full", renderDeviceFull, 8, "8 - GALILEO"},
        {"device full", renderDeviceFull, 9, "9 - UNKNOWN [9]"},
        {"device full", renderDeviceFull, 15, "15 - internal GNSS"},
        {"device long", renderDeviceLong, 7, "7 - SURVEYED"},
        {"device long", renderDeviceLong, 8, "8 - UNKNOWN DEVICE, NOT IN LIST"},
        {"device long", renderDeviceLong, 15, "15 - UNKNOWN DEVICE, NOT IN LIST"},
        {"device short", renderDeviceShort, 0, "0 - UNDEFINED"},
        {"device short", renderDeviceShort, 8, "8 - UNKNOWN, NOT IN LIST"},
        {"device short", renderDeviceShort, 15, "15 - UNKNOWN, NOT IN LIST"},
        {"device long", renderDeviceLong, 16, "16 - UNKNOWN DEVICE, NOT IN LIST"},
        {"virtual", renderVirtual, 0, "0 - REAL AtoN"},
        {"virtual", renderVirtual, 1, "1 - VIRTUAL AtoN"},
    };
    // One string serves all the cases and starts with old content, so a renderer that appended
    // instead of replacing would fail at the first row.
    std::string out = "left over from before";
    for (const Case& c : cases) {
        c.render(c.code, out);
        EXPECT_EQ(out, c.expected) << c.rendering << " " << c.code;
    }
}

TEST(ModAisTest, PrintDecodeTables) {
    INIT_AISTABLES();
    const std::string table = cls_AIS().PRINT_DECODETABLES();
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < table.size();) {
        const std::size_t end = table.find("\r\n", start);
        // The assertion has to end the test here: with `end` at npos, `end + 2` would wrap round
        // to 1 and the loop would never finish.
        ASSERT_NE(end, std::string::npos) << "last line without CR LF";
        lines.push_back(table.substr(start, end - start));
        start = end + 2;
    }
    // Fatal, because the checks below index up to lines[63].
    ASSERT_EQ(lines.size(), 64u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Ten characters: the armour character, a tab, six digits, a tab and the decoded
        // character. That puts the tabs at 1 and 8.
        EXPECT_EQ(lines[i].size(), 10u) << lines[i];
        EXPECT_EQ(lines[i][0], kArmourAlphabet[i]);
        EXPECT_EQ(lines[i][1], '\t');
        EXPECT_EQ(lines[i][8], '\t');
    }
    EXPECT_EQ(lines[0], "0\t000000\t@");
    EXPECT_EQ(lines[1], "1\t000001\tA");
    EXPECT_EQ(lines[32], "P\t100000\t`");
    EXPECT_EQ(lines[33], "Q\t100001\t!");
    EXPECT_EQ(lines[63], "w\t111111\t?");
}

}  // namespace
}  // namespace brenlow
