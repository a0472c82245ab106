#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ais/payload_bits.h"

namespace brenlow {

// The AIS decoder: one armoured payload in, named properties out. A decode writes the
// header and only the properties of the decoded type; everything else keeps the value of
// an earlier message, possibly from another ship, so readers take only what the current
// MESSAGECODE sets. Not re-entrant; decoding never allocates once the texts have grown.
class cls_AIS {
  public:
    int32_t MMSI() const { return mmsi_; }
    int16_t MESSAGECODE() const { return messageCode_; }
    int16_t REPCODE() const { return repCode_; }
    const std::string& NAVSTATUS() const { return navStatus_; }
    // Degrees per minute; 9999 means no rate of turn, 8888 more than 5 degrees per 30 s.
    float ROT() const { return rot_; }
    float SOG() const { return sog_; }
    const std::string& ACCURACY() const { return accuracy_; }
    double LONGITUDE() const { return longitude_; }
    double LATITUDE() const { return latitude_; }
    float COG() const { return cog_; }
    int16_t TRUEHEADING() const { return trueHeading_; }
    const std::string& VIRTUAL() const { return virtual_; }
    int32_t AISVERSION() const { return aisVersion_; }
    int32_t IMO() const { return imo_; }
    const std::string& CALLSIGN() const { return callsign_; }
    const std::string& SCHEEPSNAAM() const { return scheepsnaam_; }
    const std::string& SCHEEPSTYPE() const { return scheepstype_; }
    double LENGTH() const { return length_; }
    double WIDTH() const { return width_; }
    double DRAUGHT() const { return draught_; }
    const std::string& DESTINATION() const { return destination_; }
    const std::string& ETA() const { return eta_; }
    const std::string& DEVICE() const { return device_; }
    // "dd-mm-yyyy" for a real date of years 1 to 9999 (year 24 is "0024"); otherwise the raw
    // "d-m-y", so the unavailable date (year, month and day 0) shows as "0-0-0".
    const std::string& BASE_DATE() const { return baseDate_; }
    // "hh:mm:ss" for a real time; otherwise the raw "h:m:s", such as "24:60:60".
    const std::string& BASE_TIME() const { return baseTime_; }

    // The payload last decoded, for what the properties do not say (such as the part of a
    // message 24).
    const PayloadBits& bits() const { return payloadBits_; }

    // Message 24 from the payload in hand, whatever its type.
    void PARSEMSG24();
    // Always true; the payload is never rejected.
    bool DECODE_AISMESSAGE(const std::string& vMESSAGE);
    // The armour alphabet, one "char TAB bits TAB 6-bit char CR LF" line per character.
    std::string PRINT_DECODETABLES() const;

  private:
    int32_t READ_UNSIGNED(std::size_t offset, std::size_t width) const {
        return payloadBits_.readUnsigned(offset, width);
    }
    double READ_COORDINATE(std::size_t offset, std::size_t width) const {
        return payloadBits_.readCoordinate(offset, width);
    }
    void readName(std::size_t offset, std::string& property) const;
    void readCallsign(std::size_t offset, std::string& property) const;

    void PARSE_HEADER();
    void PARSEMSG1TO3();
    void PARSEMSG4();
    void PARSEMSG5();
    void PARSEMSG8();
    void PARSEMSG18();
    void PARSEMSG19();
    void PARSEMSG21();

    void readRateOfTurn(std::size_t offset);
    // Speed, accuracy, position, course and heading as Class B reports carry them.
    void readClassBPosition();
    // Length from bow and stern at `offset`, width from port and starboard right after.
    void readDimensions(std::size_t offset);
    void readArrivalTime(std::size_t offset);
    void readBaseDate();
    void readBaseTime();

    PayloadBits payloadBits_;
    int32_t mmsi_ = 0;
    int16_t messageCode_ = 0;
    int16_t repCode_ = 0;
    std::string navStatus_;
    float rot_ = 0;
    float sog_ = 0;
    std::string accuracy_;
    double longitude_ = 0;
    double latitude_ = 0;
    float cog_ = 0;
    int16_t trueHeading_ = 0;
    std::string virtual_;
    int32_t aisVersion_ = 0;
    int32_t imo_ = 0;
    std::string callsign_;
    std::string scheepsnaam_;
    std::string scheepstype_;
    double length_ = 0;
    double width_ = 0;
    double draught_ = 0;
    std::string destination_;
    std::string eta_;
    std::string device_;
    std::string baseDate_;
    std::string baseTime_;
};

}  // namespace brenlow
