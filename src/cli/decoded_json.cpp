/*
 * Writes one decoded message as a JSON object holding only the properties its kind of message
 * sets. kindOf() turns the message code, and for code 24 the part number in the payload, into one
 * Kind bit. appendDecodedJson() then walks kProperties in order and writes the rows whose setBy
 * has that bit. The decoder must still hold the message decoded from the same payload, since the
 * values come from one and the part number from the other.
 */
#include "cli/decoded_json.h"

#include <array>
#include <cstdint>

#include "ais/mod_ais.h"

namespace brenlow {
namespace {

// The kinds of message whose properties differ; a property row lists the kinds that set it.
enum Kind : uint16_t {
    kPositionA = 1 << 0,  // 1, 2, 3
    kBase = 1 << 1,       // 4
    kStatic = 1 << 2,     // 5
    kPositionB = 1 << 3,  // 18
    kExtendedB = 1 << 4,  // 19
    kAidToNav = 1 << 5,   // 21
    kStaticA = 1 << 6,    // 24 part A
    kStaticB = 1 << 7,    // 24 part B
    // Marks a row written for every message, including those for which kindOf() returns 0.
    kEvery = 0xFFFF,
};

// One key of the object: the kinds that set it and the function that appends its value.
struct Property {
    std::string_view key;  // with its quotes and colon, ready to append
    uint16_t setBy;
    void (*write)(std::string&, const cls_AIS&);
};

// The getter is a template argument, so each instance is a plain function whose address fits in
// Property::write.
template <auto getter>
void writeNumber(std::string& out, const cls_AIS& decoder) {
    appendJsonNumber(out, (decoder.*getter)());
}

template <auto getter>
void writeText(std::string& out, const cls_AIS& decoder) {
    appendJsonString(out, (decoder.*getter)());
}

// Declaration order of the decoder's properties.
constexpr std::array<Property, 25> kProperties{{
    {"\"MMSI\":", kEvery, writeNumber<&cls_AIS::MMSI>},
    {"\"MESSAGECODE\":", kEvery, writeNumber<&cls_AIS::MESSAGECODE>},
    {"\"REPCODE\":", kEvery, writeNumber<&cls_AIS::REPCODE>},
    {"\"NAVSTATUS\":", kPositionA, writeText<&cls_AIS::NAVSTATUS>},
    {"\"ROT\":", kPositionA, writeNumber<&cls_AIS::ROT>},
    {"\"SOG\":", kPositionA | kPositionB | kExtendedB, writeNumber<&cls_AIS::SOG>},
    {"\"ACCURACY\":", kPositionA | kBase | kPositionB | kExtendedB | kAidToNav,
     writeText<&cls_AIS::ACCURACY>},
    {"\"LONGITUDE\":", kPositionA | kBase | kPositionB | kExtendedB | kAidToNav,
     writeNumber<&cls_AIS::LONGITUDE>},
    {"\"LATITUDE\":", kPositionA | kBase | kPositionB | kExtendedB | kAidToNav,
     writeNumber<&cls_AIS::LATITUDE>},
    {"\"COG\":", kPositionA | kPositionB | kExtendedB, writeNumber<&cls_AIS::COG>},
    {"\"TRUEHEADING\":", kPositionA | kPositionB | kExtendedB, writeNumber<&cls_AIS::TRUEHEADING>},
    {"\"VIRTUAL\":", kAidToNav, writeText<&cls_AIS::VIRTUAL>},
    {"\"AISVERSION\":", kStatic, writeNumber<&cls_AIS::AISVERSION>},
    {"\"IMO\":", kStatic, writeNumber<&cls_AIS::IMO>},
    {"\"CALLSIGN\":", kStatic | kStaticB, writeText<&cls_AIS::CALLSIGN>},
    {"\"SCHEEPSNAAM\":", kBase | kStatic | kExtendedB | kAidToNav | kStaticA,
     writeText<&cls_AIS::SCHEEPSNAAM>},
    {"\"SCHEEPSTYPE\":", kStatic | kExtendedB | kStaticB, writeText<&cls_AIS::SCHEEPSTYPE>},
    {"\"LENGTH\":", kStatic | kExtendedB | kStaticB, writeNumber<&cls_AIS::LENGTH>},
    {"\"WIDTH\":", kStatic | kExtendedB | kStaticB, writeNumber<&cls_AIS::WIDTH>},
    {"\"DRAUGHT\":", kStatic, writeNumber<&cls_AIS::DRAUGHT>},
    {"\"DESTINATION\":", kStatic, writeText<&cls_AIS::DESTINATION>},
    {"\"ETA\":", kStatic, writeText<&cls_AIS::ETA>},
    {"\"DEVICE\":", kBase | kStatic | kExtendedB | kAidToNav, writeText<&cls_AIS::DEVICE>},
    {"\"BASE_DATE\":", kBase, writeText<&cls_AIS::BASE_DATE>},
    {"\"BASE_TIME\":", kBase, writeText<&cls_AIS::BASE_TIME>},
}};

// The part number of a message 24 (bits 38 and 39), read as the decoder reads it: bits past
// the end of the payload or under a non-armour character count as 0.
int32_t staticDataPart(std::string_view payload) {
    // Each payload character carries 6 bits, so bit 38 lies in character 38 / 6 = 6, the seventh,
    // at offset 38 % 6 = 2.
    constexpr std::size_t kCharacter = 38 / 6;
    if (payload.size() <= kCharacter) {
        // Six characters or fewer end before bit 38, and the message then counts as part A.
        return 0;
    }
    const std::string bits = modAIS::CHAR_TO_BITS(payload[kCharacter]);
    // If the character's bits are 000100, the two from offset 2 are 01, which makes it part B.
    return modAIS::BITS_TO_NUMBER(std::string_view(bits).substr(38 % 6, 2));
}

uint16_t kindOf(const cls_AIS& decoder, std::string_view payload) {
    switch (decoder.MESSAGECODE()) {
        case 1:
        case 2:
        case 3:
            return kPositionA;
        case 4:
            return kBase;
        case 5:
            return kStatic;
        case 18:
            return kPositionB;
        case 19:
            return kExtendedB;
        case 21:
            return kAidToNav;
        case 24:
            switch (staticDataPart(payload)) {
                case 0:
                    return kStaticA;
                case 1:
                    return kStaticB;
                default:
                    // Part numbers 2 and 3 have no kind of their own, so only the kEvery rows are
                    // written.
                    return 0;
            }
        default:
            // Any other message code likewise leaves just MMSI, MESSAGECODE and REPCODE.
            return 0;
    }
}

}  // namespace

void appendDecodedJson(std::string& out, const cls_AIS& decoder, std::string_view payload) {
    const uint16_t kind = kindOf(decoder, payload);
    // The first separator doubles as the opening brace. That works because the first row, MMSI, is
    // a kEvery row and is never skipped.
    char separator = '{';
    for (const Property& property : kProperties) {
        // The second test is needed for kind 0, whose & with any mask is 0, even with kEvery. For
        // code 4 the loop writes ten keys: the three kEvery ones and the seven rows that list
        // kBase.
        if ((property.setBy & kind) == 0 && property.setBy != kEvery) {
            continue;
        }
        out += separator;
        separator = ',';
        out.append(property.key);
        property.write(out, decoder);
    }
    out += '}';
}

}  // namespace brenlow
