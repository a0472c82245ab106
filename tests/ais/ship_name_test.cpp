/*
 * Builds payloads bit by bit and checks what readShipName, namesItsShip and message24Part make of
 * them. The table tests go through the message types, the shortest payloads that still hold a
 * name, and the text rules. The last test feeds random armoured payloads both to readShipName and
 * to nameByHand, a slow second reading, and wants the same result and the same outputs from both.
 */
#include "ais/ship_name.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ais/mod_ais.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using test_support::message;
using test_support::PayloadWriter;

// With named false, the last two members tell two outcomes apart. Left at their defaults they mean
// the reader must not touch its outputs; given a value they mean it fills them in and still
// returns false.
struct NameCase {
    const char* name;
    PayloadWriter message;
    bool named;
    int32_t mmsi = 0;
    std::string shipName = {};
};

// The offset and the length are in bits. The writer is returned rather than the payload, so a row
// can go on to write the part number into bits 38-39, just before a type 24 name at bit 40.
PayloadWriter named(int type, int32_t mmsi, std::size_t bits, std::size_t at,
                    std::string_view name) {
    auto w = message(type, mmsi, bits);
    w.text(at, name);
    return w;
}

// A name takes 20 characters of six bits, 120 bits in all. For type 24 it runs from bit 40 to bit
// 160, so 27 characters (162 bits) hold it and 26 (156 bits) do not. The highest MMSI is the
// largest number its 30 bits can hold, 1073741823.
std::vector<NameCase> nameCases() {
    return {
        // each message that names its ship
        {"type 5", named(5, 244123456, 424, 112, "NORTHERN LIGHT@@@@@@"), true, 244123456,
         "NORTHERN LIGHT"},
        {"type 19", named(19, 232004000, 312, 143, "CLASS B EXT"), true, 232004000, "CLASS B EXT"},
        {"type 21", named(21, 992351000, 272, 43, "EAST CARDINAL"), true, 992351000,
         "EAST CARDINAL"},
        {"type 24 part A", named(24, 235009000, 168, 40, "SEA SPRITE"), true, 235009000,
         "SEA SPRITE"},
        {"type 24 part B", named(24, 235009000, 168, 40, "NOT A NAME").put(38, 2, 1), false},
        {"type 24 part 3", named(24, 235009000, 168, 40, "NOT A NAME").put(38, 2, 3), false},
        {"type 1", named(1, 235009000, 168, 40, "NOT A NAME"), false},
        {"type 0, empty payload", PayloadWriter(), false},

        // the name's end: type 5 ends it at bit 232, so 39 characters hold it and 38 do not
        {"type 5 shortest", named(5, 244123456, 234, 112, "ENDS AT BIT 232"), true, 244123456,
         "ENDS AT BIT 232"},
        {"type 5 shortest-", named(5, 244123456, 228, 112, "ENDS AT BIT 232"), false},
        {"type 24 shortest", named(24, 235009000, 162, 40, "TWENTY CHARACTERS OK"), true, 235009000,
         "TWENTY CHARACTERS OK"},
        {"type 24 shortest-", named(24, 235009000, 156, 40, "SHORT"), false},

        // what the text rules give
        {"fillers and blanks inside stay blank", named(5, 244123456, 424, 112, "A@B  C"), true,
         244123456, "A B  C"},
        {"trailing blanks go", named(19, 232004000, 312, 143, "X  "), true, 232004000, "X"},
        {"a name of fillers names nothing", named(21, 992351000, 272, 43, "@@@@"), false, 992351000,
         ""},
        {"MMSI 0 names nothing", named(5, 0, 424, 112, "NO MMSI"), false, 0, "NO MMSI"},
        {"highest MMSI", named(24, (1 << 30) - 1, 168, 40, "TOP"), true, (1 << 30) - 1, "TOP"},
    };
}

TEST(ShipName, ReadsTheNameOfEachMessageThatCarriesOne) {
    for (const NameCase& c : nameCases()) {
        const std::string payload = c.message.payload();
        SCOPED_TRACE(testing::Message() << c.name << ": " << payload);
        PayloadBits bits;
        bits.assign(payload);
        // Neither start value can come out of a payload: the MMSI field has no sign and the text
        // has no small letters. Finding them unchanged proves that nothing was written.
        int32_t mmsi = -1;
        std::string name = "untouched";
        EXPECT_EQ(readShipName(bits, mmsi, name), c.named);
        // The "@@@@" row comes in here through its MMSI and the MMSI 0 row through its name,
        // although both are refused. Refused rows with neither must leave the outputs alone.
        if (c.named || c.mmsi != 0 || !c.shipName.empty()) {
            EXPECT_EQ(mmsi, c.mmsi);
            EXPECT_EQ(name, c.shipName);
        } else {
            EXPECT_EQ(mmsi, -1);
            EXPECT_EQ(name, "untouched");
        }
    }
}

TEST(ShipName, TypesThatNameTheirShip) {
    // A message type is six bits, 0 to 63, and the loop adds one value on either side.
    for (int32_t type = -1; type <= 64; ++type) {
        const bool expected = type == 5 || type == 19 || type == 21 || type == 24;
        EXPECT_EQ(namesItsShip(type), expected) << type;
    }
}

// The part number is bits 38-39, inside the seventh character. Seven characters (42 bits)
// therefore give a part and six (36 bits) give none, and the function does not look at the message
// type.
TEST(ShipName, PartOfAMessage24) {
    struct Case {
        const char* name;
        std::string payload;
        std::optional<int32_t> part;
    };
    const std::string partB = message(24, 235009000, 168).put(38, 2, 1).payload();
    std::string starred = partB;
    starred[6] = '!';  // bits 36-41, outside the armour alphabet
    const Case cases[] = {
        {"part A", message(24, 235009000, 168).payload(), 0},
        {"part B", partB, 1},
        {"part 2", message(24, 235009000, 168).put(38, 2, 2).payload(), 2},
        {"part 3", message(24, 235009000, 168).put(38, 2, 3).payload(), 3},
        {"seven characters", partB.substr(0, 7), 1},
        {"six characters end before it", partB.substr(0, 6), std::nullopt},
        {"empty", "", std::nullopt},
        {"a character outside the armour counts as 0", starred, 0},
        {"any type", message(5, 235009000, 424).put(38, 2, 1).payload(), 1},
    };
    for (const Case& c : cases) {
        PayloadBits bits;
        bits.assign(c.payload);
        EXPECT_EQ(message24Part(bits), c.part) << c.name << ": " << c.payload;
    }
}

// The name read by hand, six bits at a time from the armour characters, as the name reader
// first did: the packed reading must give the same on every armoured payload.
bool nameByHand(std::string_view payload, int32_t& mmsi, std::string& name) {
    // Reads the highest bit first. Bit 38, for example, is in character 38 / 6 = 6, shifted down
    // by 5 - 38 % 6 = 3. The payload must reach past the last bit asked for and hold armour
    // characters only: for another character find() gives npos, which would read as all ones.
    const auto bitsAt = [payload](std::size_t offset, std::size_t width) {
        uint32_t value = 0;
        for (std::size_t bit = offset; bit < offset + width; ++bit) {
            const auto six = static_cast<uint32_t>(modAIS::kArmourAlphabet.find(payload[bit / 6]));
            value = (value << 1) | ((six >> (5 - bit % 6)) & 1);
        }
        return value;
    };
    const std::size_t size = payload.size() * 6;
    const uint32_t type = size < 6 ? 0 : bitsAt(0, 6);
    // 40 is also the result for types that name no ship, which the next condition turns away.
    const std::size_t at = type == 5 ? 112 : type == 19 ? 143 : type == 21 ? 43 : 40;
    // The order matters: the length is tested before the part number is read from bits 38-39, and
    // the end of the name before the name is read, so bitsAt stays inside the payload.
    if ((type != 5 && type != 19 && type != 21 && type != 24) ||
        (type == 24 && (size < 40 || bitsAt(38, 2) != 0)) || size < at + 120) {
        return false;
    }
    // Both outputs are written before the final check, so a name of fillers or an MMSI of 0
    // returns false with the outputs filled in, as the table above expects of readShipName.
    mmsi = static_cast<int32_t>(bitsAt(8, 30));
    name.clear();
    for (std::size_t i = 0; i < 20; ++i) {
        const auto six = static_cast<char>(bitsAt(at + 6 * i, 6));
        // Six-bit text: 1 to 31 are '@' plus the value, so 14 is 'N', and 32 to 63 are already
        // their ASCII codes, so 48 is '0'. The filler 0 would be '@' and becomes a blank.
        name += six == 0 ? ' ' : six < 32 ? static_cast<char>('@' + six) : six;
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return mmsi > 0 && !name.empty();
}

TEST(ShipName, AgreesWithTheNameReadByHand) {
    // The fixed seed gives the same payloads on every run, so a failure can be repeated.
    std::mt19937 rng(1724);
    // The armour characters of types 5, 19, 21 and 24, then of 1 and 0, which name no ship.
    const char kTypes[] = {'5', 'C', 'E', 'H', '1', '0'};
    for (int i = 0; i < 20000; ++i) {
        // 0 to 89 characters are up to 534 bits, so names cut short and whole ones both turn up
        // for each type; type 19 needs the most, 44 characters.
        std::string payload(rng() % 90, '0');
        for (char& c : payload) {
            c = modAIS::kArmourAlphabet[rng() % modAIS::kArmourAlphabet.size()];
        }
        if (!payload.empty()) {
            payload[0] = kTypes[rng() % std::size(kTypes)];
        }
        if (payload.size() > 6 && rng() % 2 == 0) {
            // 0x0C masks the third and fourth of the character's six bits, which are bits 38-39 of
            // the payload. Left to chance, only about one type 24 in four would be part A.
            payload[6] = modAIS::kArmourAlphabet[(rng() % 64) & ~0x0Cu];  // part A of a 24
        }
        int32_t mmsi = -1;
        std::string name = "untouched";
        int32_t expectedMmsi = -1;
        std::string expectedName = "untouched";
        PayloadBits bits;
        bits.assign(payload);
        // Both sides start from the same marks, so the comparisons below also catch an output
        // written by one reading and left alone by the other.
        ASSERT_EQ(readShipName(bits, mmsi, name), nameByHand(payload, expectedMmsi, expectedName))
            << payload;
        ASSERT_EQ(mmsi, expectedMmsi) << payload;
        ASSERT_EQ(name, expectedName) << payload;
    }
}

}  // namespace
}  // namespace brenlow
