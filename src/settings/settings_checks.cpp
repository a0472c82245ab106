/*
 * Holds the station's settings to the choices and limits its header declares. The refusal
 * functions return the message to show, or an empty string when the text will do, and
 * udpPortRefusal asks udpPortNumber about the range, so both accept the same numbers.
 */
#include "settings/settings_checks.h"

#include <iterator>

#include "geo/locator.h"
#include "settings/basic_text.h"

namespace brenlow {

std::optional<int> minDistanceEntry(double km) {
    for (std::size_t i = 0; i < std::size(kMinDistanceChoicesKm); ++i) {
        // The match is exact: 400 gives index 1, while 450 gives nothing rather than its nearest
        // neighbour.
        if (static_cast<double>(kMinDistanceChoicesKm[i]) == km) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

std::string minDistanceChoicesText() {
    std::string text;
    for (int32_t km : kMinDistanceChoicesKm) {
        text += (text.empty() ? "" : ", ") + std::to_string(km);
    }
    return text;
}

std::string callsignRefusal(std::string_view callsign) {
    if (callsign.size() < 3) {
        return "You must enter a valid callsign or station id";
    }
    return {};
}

std::string locatorRefusal(std::string_view locator) {
    if (!IsValidLocator(locator)) {
        return "You must enter a valid locator/grid square, 6 characters long (JM19HN, EM23LA...)";
    }
    return {};
}

std::optional<int32_t> udpPortNumber(std::string_view port) {
    // A number beyond the port range would otherwise wrap onto some other port.
    const auto number = CLng(Val(port));
    if (!number || *number < 0 || *number > 65535) {
        return std::nullopt;
    }
    return number;
}

std::string udpPortRefusal(std::string_view port, bool digitsOnly) {
    // An empty text needs its own test, since find_first_not_of finds no wrong character in it
    // either.
    const bool digits = !port.empty() && port.find_first_not_of("0123456789") == port.npos;
    if (!udpPortNumber(port) || (digitsOnly && !digits)) {
        return "UDP port " + std::string(port) +
               " is not valid. Enter a port number from 0 to 65535";
    }
    return {};
}

}  // namespace brenlow
