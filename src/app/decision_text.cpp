/*
 * Builds the window's texts from distances in kilometres, showing nautical miles first through
 * nauticalMiles. Times and locators come from the caller or the Reception.
 */
#include "app/decision_text.h"

#include "platform/locale_format.h"

namespace brenlow {

// Adds to whatever out already holds and writes no line break, so the caller separates lines and
// may append a mark afterwards.
void appendPaneLine(std::string& out, LocalTime now, std::string_view mmsi,
                    std::string_view shipLocator, int32_t distanceKm,
                    std::string_view stationLocator) {
    out += paneDateTime(now);
    out += " - ";
    out += mmsi;
    out += " in ";
    out += shipLocator;
    out += ". ";
    out += std::to_string(nauticalMiles(distanceKm));
    out += " NM (";
    out += std::to_string(distanceKm);
    out += " km) away from ";
    out += stationLocator;
}

// The date shown is the now passed in, not a time taken from the reception.
std::string bestDxCaption(const Reception& r, LocalTime now) {
    std::string caption = "Best confirmed DX: ";
    caption += std::to_string(nauticalMiles(r.distanceKm));
    caption += " NM (";
    caption += std::to_string(r.distanceKm);
    caption += " km) on ";
    caption += paneDateTime(now);
    caption += " (MMSI=";
    caption += r.mmsiText;
    caption += " in ";
    caption += r.shipLocator;
    caption += ")";
    return caption;
}

// The wording stays plural for a count of 1.
std::string spotCountCaption(int32_t spotsSent, LocalTime spotsSince) {
    return std::to_string(spotsSent) + " spots sent since " + generalDateTime(spotsSince);
}

}  // namespace brenlow
