/*
 * Picks the message codes whose position is screened, and refuses a position by precision, range,
 * repeater count and virtual flag, in that order. The returned views point at string literals, so
 * they outlive the call.
 */
#include "dx/message_screening.h"

#include <cmath>

namespace brenlow {

bool isScreenedPositionCode(int16_t messageCode) {
    switch (messageCode) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 18:
        case 19:
        case 21:
            return true;
        default:
            return false;
    }
}

std::string_view screeningRejection(int16_t messageCode, int16_t repeatIndicator, double latitude,
                                    double longitude, bool repeatersAllowed,
                                    std::string_view virtualFlag) {
    // Whole degrees also catch 91/181, the values for "no position".
    if (std::floor(latitude) == latitude || std::floor(longitude) == longitude) {
        // One whole coordinate is enough: 52.0 with 4.37 is refused.
        return " ** Too little precision **";
    }
    // Written as "not inside" so that a NaN is refused too.
    if (!(latitude >= -90 && latitude <= 90) || !(longitude >= -180 && longitude <= 180)) {
        return " ** Wrong Lat/Lon **";
    }
    // Two or more are refused whatever the setting; exactly one is left to repeatersAllowed below.
    if (repeatIndicator > 1) {
        return " ** Received via more than 1 repeater **";
    }
    if (repeatIndicator == 1 && !repeatersAllowed) {
        return " ** Received via 1 repeater **";
    }
    // The empty test has to precede front(), which is undefined on an empty view.
    if (messageCode == 21 && !virtualFlag.empty() && virtualFlag.front() == '1') {
        return " ** Virtual AtoN **";
    }
    return {};
}

}  // namespace brenlow
