/*
 * Checks the JSON text made from decoded AIS messages: first the string and number writers alone,
 * then whole payloads through a decoder. The fixture fills the decoder tables once; decode() then
 * runs a payload through the fixture's decoder and prints the state it leaves. That decoder lives
 * for a whole test, so a value left over from an earlier message would show up as an extra key.
 */
#include "cli/decoded_json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ais/mod_ais.h"

namespace brenlow {
namespace {

TEST(JsonTextTest, StringsEscapeQuoteBackslashAndEveryByteOutsidePrintableAscii) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"", R"("")"},
        {"SEA BREEZE", R"("SEA BREEZE")"},
        {R"(SAY "HI")", R"("SAY \"HI\"")"},
        {R"(A\B)", R"("A\\B")"},
        {"\x1F \x7E", R"("\u001f ~")"},  // edges of the printable range
        {"\x7F", R"("\u007f")"},
        {"\t\r\n", R"("\u0009\u000d\u000a")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\xE9\xFF", R"("\u00e9\u00ff")"},  // bytes, never reinterpreted as UTF-8
    };
    for (const Case& c : cases) {
        // Starting with "x" proves that the writer appends and leaves what was there before.
        std::string out = "x";
        appendJsonString(out, c.text);
        EXPECT_EQ(out, "x" + c.json) << c.json;
    }
}

TEST(JsonTextTest, NumbersAreTheShortestRoundTripText) {
    // The generic lambda passes each value on in its own type, so 102.3f is written as a float and
    // not widened to double first.
    const auto text = [](auto value) {
        std::string out;
        appendJsonNumber(out, value);
        return out;
    };
    EXPECT_EQ(text(360.0f), "360");
    EXPECT_EQ(text(102.3f), "102.3");
    EXPECT_EQ(text(0.044640288f), "0.044640288");
    EXPECT_EQ(text(1e-05f), "1e-05");
    EXPECT_EQ(text(-0.04464029f), "-0.04464029");
    EXPECT_EQ(text(9999.0f), "9999");
    EXPECT_EQ(text(39.45), "39.45");  // a double keeps its own shortest text
    // Widening keeps the float's rounding error, so the double needs 16 digits to read back
    // unchanged.
    EXPECT_EQ(text(static_cast<double>(39.45f)), "39.45000076293945");
    EXPECT_EQ(text(181.0), "181");
    // Shortest decides the notation: "-1e-04" has six characters, "-0.0001" has seven.
    EXPECT_EQ(text(-0.0001), "-1e-04");
    EXPECT_EQ(text(int32_t{-5}), "-5");
    EXPECT_EQ(text(int32_t{2241078}), "2241078");
}

struct DecodedJsonTest : ::testing::Test {
    cls_AIS decoder;
    static void SetUpTestSuite() { modAIS::INIT_AISTABLES(); }

    std::string decode(const std::string& payload) {
        decoder.DECODE_AISMESSAGE(payload);
        std::string out;
        appendDecodedJson(out, decoder, payload);
        return out;
    }

    // Finds keys by punctuation: {" or ," opens one and ": closes it. In {"MMSI":1 the match is at
    // 0 and the end at 6, giving 4 characters from 2. A text value must not end in a comma, as its
    // closing quote would then look like the start of a key.
    static std::vector<std::string> keysOf(const std::string& json) {
        std::vector<std::string> keys;
        for (std::size_t at = json.find("{\""); at != std::string::npos;
             at = json.find(",\"", at + 1)) {
            const std::size_t end = json.find("\":", at + 2);
            keys.push_back(json.substr(at + 2, end - at - 2));
        }
        return keys;
    }
};

TEST_F(DecodedJsonTest, ReservedValuesPrintAsDecoded) {
    // type 2, status 15, ROT -127, speed 1023, longitude 181, latitude 91, course 3599,
    // heading 359
    const std::string json = decode("21mg=5OPOw<tSF0l4Q@>3s>t018l");
    // The status text comes from the decoder, so its wording is not fixed here. The j( delimiter
    // is needed because the accuracy text contains )" itself.
    EXPECT_EQ(json, R"({"MMSI":123456789,"MESSAGECODE":2,"REPCODE":0,"NAVSTATUS":")" +
                        decoder.NAVSTATUS() +
                        R"j(","ROT":8888,"SOG":102.3,"ACCURACY":"0 - LOW (> 10m)",)j"
                        R"("LONGITUDE":181,"LATITUDE":91,"COG":359.9,"TRUEHEADING":359})");
}

TEST_F(DecodedJsonTest, OnlyThePropertiesOfTheDecodedType) {
    using Keys = std::vector<std::string>;
    const Keys header = {"MMSI", "MESSAGECODE", "REPCODE"};
    const auto with = [&](Keys more) {
        Keys keys = header;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    struct Case {
        const char* what;
        std::string payload;
        Keys keys;
    };
    // For type 24 the part number is bits 38-39, inside the seventh character: '4' is 000100, so
    // 01, part B; '8' is 001000, part 2; '<' is 001100, part 3. Six characters give 36 bits and
    // end before it.
    const Case cases[] = {
        {"18 after a 1 from another ship: no stale NAVSTATUS or ROT",
         "B5N7KvP0=6gVg85stJ1howb400000",
         with({"SOG", "ACCURACY", "LONGITUDE", "LATITUDE", "COG", "TRUEHEADING"})},
        {"21 in declaration order: VIRTUAL before SCHEEPSNAAM",
         "E>jHD0PV4ST:@77a:4@84Ra0000OtfQh>T0L000003v000",
         with({"ACCURACY", "LONGITUDE", "LATITUDE", "VIRTUAL", "SCHEEPSNAAM", "DEVICE"})},
        {"24 part B", "H52MJh4T13=ijklG45ijkl1@2220",
         with({"CALLSIGN", "SCHEEPSTYPE", "LENGTH", "WIDTH"})},
        // the part number's bits under a non-armour character read as 0: part A
        {"24 with a bad part character", "H52MJhXT13=ijklG45ijkl1@2220", with({"SCHEEPSNAAM"})},
        {"24 too short to hold a part number", "H52MJh", with({"SCHEEPSNAAM"})},
        {"24 part 2", "H52MJh84qU@PTpL000000000000", header},
        {"24 part 3", "H52MJh<4qU@PTpL000000000000", header},
        {"8", "83P7o2P0EP000:g=sh", header},
        {"63", "w", header},
        {"empty payload", "", header},
    };
    // The text is dropped; what counts is the state left in the decoder, which the cases below go
    // on sharing.
    decode("13EgJ>P31sP<UbPFTdt9Todt018l");  // a message 1 first
    for (const Case& c : cases) {
        EXPECT_EQ(keysOf(decode(c.payload)), c.keys) << c.what;
    }
}

}  // namespace
}  // namespace brenlow
