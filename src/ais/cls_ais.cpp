/*
 * Decodes one armoured AIS payload into the properties of cls_AIS. DECODE_AISMESSAGE fills the
 * shared bit buffer, reads the header and picks a parser by message code. The parsers read fields
 * at fixed bit offsets and pass coded values to modAIS for their text. Helpers take a start offset
 * where message types hold the same group of fields at different places. Dates and times are put
 * together in a small stack buffer before they reach their property.
 */
#include "ais/cls_ais.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "ais/mod_ais.h"
#include "ais/ship_name.h"

namespace brenlow {

namespace {

// A small text built on the stack, so properties are assigned without a temporary string.
class ShortText {
  public:
    ShortText() = default;
    // end_ points into this object's own buffer_, so a member-wise copy would go on writing into
    // the source's buffer.
    ShortText(const ShortText&) = delete;
    ShortText& operator=(const ShortText&) = delete;

    ShortText& number(int32_t value) {
        end_ = std::to_chars(end_, std::end(buffer_), value).ptr;
        return *this;
    }
    // At least `digits` digits, zeros in front.
    ShortText& padded(int32_t value, int digits) {
        // Fast path for the usual two-digit fields: 7 gives "0" and "7". Other widths and values
        // take the general path below.
        if (digits == 2 && value >= 0 && value < 100) {
            *end_++ = static_cast<char>('0' + value / 10);
            *end_++ = static_cast<char>('0' + value % 10);
            return *this;
        }
        char* start = end_;
        end_ = std::to_chars(end_, std::end(buffer_), value).ptr;
        // Year 24 with four digits: "24" is written, two are missing, the digits move two places
        // right and zeros fill the front, giving "0024". memmove is needed because the ranges can
        // overlap, as when 123 becomes "0123".
        const int missing = digits - static_cast<int>(end_ - start);
        if (missing > 0) {
            std::memmove(start + missing, start, static_cast<std::size_t>(end_ - start));
            std::fill(start, start + missing, '0');
            end_ += missing;
        }
        return *this;
    }
    ShortText& text(std::string_view part) {
        end_ = std::copy(part.begin(), part.end(), end_);
        return *this;
    }
    void assignTo(std::string& out) const {
        out.assign(buffer_, static_cast<std::size_t>(end_ - buffer_));
    }

  private:
    // The parts of one text must fit here together. The longest built in this file, an arrival
    // time, takes 14 characters. No terminating zero is written; end_ alone marks the end.
    char buffer_[48];
    char* end_ = buffer_;
};

// Seven characters of six bits.
constexpr std::size_t kCallsignWidth = 42;

}  // namespace

bool cls_AIS::DECODE_AISMESSAGE(const std::string& vMESSAGE) {
    // Every read below, and bits() afterwards, works on this buffer, so it must be filled before
    // the header is parsed.
    payloadBits_.assign(vMESSAGE);
    PARSE_HEADER();
    switch (messageCode_) {
        case 1:
        case 2:
        case 3:
            PARSEMSG1TO3();
            break;
        case 4:
            PARSEMSG4();
            break;
        case 5:
            PARSEMSG5();
            break;
        case 8:
            PARSEMSG8();
            break;
        case 18:
            PARSEMSG18();
            break;
        case 19:
            PARSEMSG19();
            break;
        case 21:
            PARSEMSG21();
            break;
        case 24:
            PARSEMSG24();
            break;
        // Other types update the header properties only.
        default:
            break;
    }
    return true;
}

void cls_AIS::PARSE_HEADER() {
    messageCode_ = static_cast<int16_t>(READ_UNSIGNED(kTypeOffset, kTypeWidth));
    repCode_ = static_cast<int16_t>(READ_UNSIGNED(kRepeatOffset, kRepeatWidth));
    mmsi_ = READ_UNSIGNED(kMmsiOffset, kMmsiWidth);
}

// Names and the destination alike: 20 characters.
void cls_AIS::readName(std::size_t offset, std::string& property) const {
    payloadBits_.readCleanText(offset, kShipNameWidth, property);
}

// Fillers vanish here instead of becoming blanks: "AB@C" gives "ABC", where readName would give
// "AB C".
void cls_AIS::readCallsign(std::size_t offset, std::string& property) const {
    payloadBits_.readStrippedText(offset, kCallsignWidth, property);
}

// The two marker cases come before the formula, which would otherwise turn them into ordinary
// rates: -128 would come out as about -731.
void cls_AIS::readRateOfTurn(std::size_t offset) {
    // 10000000 is the code -128: no rate of turn available.
    if (payloadBits_.holdsExactly(offset, 8, 0x80)) {
        rot_ = 9999;
        return;
    }
    const int32_t signedRate = payloadBits_.readSigned(offset, 8);
    const int32_t magnitude = std::abs(signedRate);
    if (magnitude == 0) {
        rot_ = 0;
    } else if (magnitude == 127) {
        // Both +127 and -127 end here, so the direction of the turn is not kept.
        rot_ = 8888;
    } else {
        // Inverts the transmitted 4.733 * sqrt(ROT).
        const double root = magnitude / 4.733;
        const auto rate = static_cast<float>(root * root);
        // Squaring loses the sign, so it is put back: -20 gives 20 / 4.733 = 4.226, squared 17.86,
        // stored as -17.86.
        rot_ = signedRate < 0 ? -rate : rate;
    }
}

// The fields join without gaps from bit 38 to bit 136, so a changed width shifts every offset
// after it. The standard's "not available" values pass through as plain numbers: speed 1023
// becomes 102.3, course 3600 becomes 360 and heading 511 stays 511.
void cls_AIS::PARSEMSG1TO3() {
    modAIS::renderNavStatus(READ_UNSIGNED(38, 4), navStatus_);
    readRateOfTurn(42);
    sog_ = static_cast<float>(READ_UNSIGNED(50, 10) / 10.0);
    modAIS::renderAccuracy(READ_UNSIGNED(60, 1), accuracy_);
    longitude_ = READ_COORDINATE(61, 28);
    latitude_ = READ_COORDINATE(89, 27);
    cog_ = static_cast<float>(READ_UNSIGNED(116, 12) / 10.0);
    trueHeading_ = static_cast<int16_t>(READ_UNSIGNED(128, 9));
}

// Each field sits four bits earlier than its counterpart in PARSEMSG1TO3.
void cls_AIS::readClassBPosition() {
    sog_ = static_cast<float>(READ_UNSIGNED(46, 10) / 10.0);
    modAIS::renderAccuracy(READ_UNSIGNED(56, 1), accuracy_);
    longitude_ = READ_COORDINATE(57, 28);
    latitude_ = READ_COORDINATE(85, 27);
    cog_ = static_cast<float>(READ_UNSIGNED(112, 12) / 10.0);
    trueHeading_ = static_cast<int16_t>(READ_UNSIGNED(124, 9));
}

void cls_AIS::PARSEMSG18() {
    readClassBPosition();
}

void cls_AIS::PARSEMSG19() {
    readClassBPosition();
    readName(kType19NameOffset, scheepsnaam_);
    modAIS::renderShipType(READ_UNSIGNED(263, 8), scheepstype_);
    readDimensions(271);
    modAIS::renderDeviceShort(READ_UNSIGNED(301, 4), device_);
}

// Each pair gives the distances from one reference point to opposite sides, so only the sum is a
// size: 120 to the bow and 30 to the stern make a length of 150. The four fields take 30 bits in
// all.
void cls_AIS::readDimensions(std::size_t offset) {
    length_ = READ_UNSIGNED(offset, 9) + READ_UNSIGNED(offset + 9, 9);
    width_ = READ_UNSIGNED(offset + 18, 6) + READ_UNSIGNED(offset + 24, 6);
}

void cls_AIS::PARSEMSG5() {
    aisVersion_ = READ_UNSIGNED(38, 2);
    imo_ = READ_UNSIGNED(40, 30);
    readCallsign(70, callsign_);
    readName(kType5NameOffset, scheepsnaam_);
    modAIS::renderShipType(READ_UNSIGNED(232, 8), scheepstype_);
    readDimensions(240);
    modAIS::renderDeviceLong(READ_UNSIGNED(270, 4), device_);
    readArrivalTime(274);
    draught_ = READ_UNSIGNED(294, 8) / 10.0;
    readName(302, destination_);
}

void cls_AIS::readArrivalTime(std::size_t offset) {
    // The minute is taken from the last six digits of the field text, which on a payload
    // cut short inside the field are not the minute's own.
    constexpr std::size_t kWidth = 20;
    const std::size_t size = payloadBits_.size();
    // The test on offset comes first because size - offset is unsigned and would wrap on a payload
    // that ends before the field.
    const std::size_t present = offset >= size ? 0 : std::min(kWidth, size - offset);
    // With all 20 bits present this is offset + 14, right after month, day and hour. With 11
    // present it is offset + 5, inside the day.
    const std::size_t minuteOffset = offset + (present > 6 ? present - 6 : 0);

    const int32_t month = READ_UNSIGNED(offset, 4);
    const int32_t day = READ_UNSIGNED(offset + 4, 5);
    const int32_t hour = READ_UNSIGNED(offset + 9, 5);
    const int32_t minute = READ_UNSIGNED(minuteOffset, 6);
    // Values are not checked, so an arrival time marked as unavailable shows as "00-00 om 24:60".
    ShortText()
        .padded(day, 2)
        .text("-")
        .padded(month, 2)
        .text(" om ")
        .padded(hour, 2)
        .text(":")
        .padded(minute, 2)
        .assignTo(eta_);
}

// Part 0 brings only the name; part 1 brings type, call sign and dimensions. A ship's full data
// therefore builds up over two calls, and any other part number changes nothing.
void cls_AIS::PARSEMSG24() {
    // A payload that ends before the part number reads as part A, with a blank name.
    const int32_t part = message24Part(payloadBits_).value_or(0);
    if (part == 0) {
        readName(kType24NameOffset, scheepsnaam_);
    } else if (part == 1) {
        modAIS::renderShipType(READ_UNSIGNED(40, 8), scheepstype_);
        readCallsign(90, callsign_);
        readDimensions(132);
    }
}

void cls_AIS::PARSEMSG4() {
    // A base station report carries no name, so a fixed text replaces the one left by an earlier
    // message.
    scheepsnaam_.assign("BASE STATION");
    readBaseDate();
    readBaseTime();
    modAIS::renderAccuracy(READ_UNSIGNED(78, 1), accuracy_);
    longitude_ = READ_COORDINATE(79, 28);
    latitude_ = READ_COORDINATE(107, 27);
    modAIS::renderDeviceFull(READ_UNSIGNED(134, 4), device_);
}

void cls_AIS::readBaseDate() {
    const int32_t year = READ_UNSIGNED(38, 14);
    const int32_t month = READ_UNSIGNED(52, 4);
    const int32_t day = READ_UNSIGNED(56, 5);
    // Year 0 is the standard's "not available", so it stays raw like the other markers;
    // years 1 to 99 keep their four-digit form (0024), never a century guessed from two.
    const std::chrono::year_month_day date{std::chrono::year{year},
                                           std::chrono::month{static_cast<unsigned>(month)},
                                           std::chrono::day{static_cast<unsigned>(day)}};
    ShortText text;
    // ok() turns down days such as 30 February, which then show raw as "30-2-2024". The upper
    // limit matters because 14 bits reach 16383, which would not fit four digits.
    if (year >= 1 && year <= 9999 && date.ok()) {
        text.padded(day, 2).text("-").padded(month, 2).text("-").padded(year, 4);
    } else {
        text.number(day).text("-").number(month).text("-").number(year);
    }
    text.assignTo(baseDate_);
}

void cls_AIS::readBaseTime() {
    const int32_t hour = READ_UNSIGNED(61, 5);
    const int32_t minute = READ_UNSIGNED(66, 6);
    const int32_t second = READ_UNSIGNED(72, 6);
    ShortText text;
    // The fields can hold up to 31, 63 and 63. One value out of range makes all three raw: 9, 5
    // and 60 give "9:5:60", not "09:05:60".
    if (hour <= 23 && minute <= 59 && second <= 59) {
        text.padded(hour, 2).text(":").padded(minute, 2).text(":").padded(second, 2);
    } else {
        text.number(hour).text(":").number(minute).text(":").number(second);
    }
    text.assignTo(baseTime_);
}

// Application data is not decoded; the header is all a message 8 gives.
void cls_AIS::PARSEMSG8() {}

// The 30 bits between the end of the latitude at 219 and the device at 249 are not read, so LENGTH
// and WIDTH keep their earlier values.
void cls_AIS::PARSEMSG21() {
    readName(kType21NameOffset, scheepsnaam_);
    modAIS::renderAccuracy(READ_UNSIGNED(163, 1), accuracy_);
    longitude_ = READ_COORDINATE(164, 28);
    latitude_ = READ_COORDINATE(192, 27);
    modAIS::renderDeviceShort(READ_UNSIGNED(249, 4), device_);
    modAIS::renderVirtual(READ_UNSIGNED(269, 1), virtual_);
}

// Built with the bit-text functions, independent of any payload. The first line shows "0",
// "000000" and "@", since value 0 moves up to character code 64.
std::string cls_AIS::PRINT_DECODETABLES() const {
    std::string table;
    for (char c : modAIS::kArmourAlphabet) {
        const std::string bits = modAIS::CHAR_TO_BITS(c);
        table += c;
        table += '\t';
        table += bits;
        table += '\t';
        table += static_cast<char>(modAIS::SIXBIT_TO_ASCII(bits));
        table += "\r\n";
    }
    return table;
}

}  // namespace brenlow
