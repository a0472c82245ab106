#pragma once

#include <string>
#include <string_view>

namespace brenlow::modAIS {

// XOR of every character but the first and the last three, as two upper-case hexadecimal
// digits: for "!...*hh" exactly the NMEA 0183 checksum. Four characters or fewer give "00".
std::string NMEA_CHECKSUM(std::string_view sentence);

}  // namespace brenlow::modAIS
