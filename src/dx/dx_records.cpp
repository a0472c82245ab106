#include "dx/dx_records.h"

#include "platform/locale_format.h"

namespace brenlow {

bool DxRecords::confirmed(const Reception& r, double minDistanceKm) const {
    return r.distanceKm <= minDistanceKm || ships_.FIND_MMSI(r.mmsi) != -1;
}

void DxRecords::update(const Reception& r, double minDistanceKm) {
    if (r.distanceKm >= bestDirectKm && r.repeatIndicator == 0 && confirmed(r, minDistanceKm)) {
        bestDirectKm = r.distanceKm;
        bestDirectMmsi = r.mmsiText;
        bestDirectTime = clock_.now();
    }
    if (r.distanceKm >= bestConfirmedKm && confirmed(r, minDistanceKm)) {
        std::string caption = "Best confirmed DX: ";
        caption += std::to_string(nauticalMiles(r.distanceKm));
        caption += " NM (";
        caption += std::to_string(r.distanceKm);
        caption += " km) on ";
        caption += paneDateTime(clock_.now());
        caption += " (MMSI=";
        caption += r.mmsiText;
        caption += " in ";
        caption += r.shipLocator;
        caption += ")";
        LBestDX_.setCaption(std::move(caption));
        bestConfirmedKm = r.distanceKm;
    }
}

std::string DxRecords::bestDirectMessage() const {
    if (bestDirectKm == 0) {
        return "No ships received except via repeater";
    }
    return "Best direct DX: " + generalNumber(bestDirectKm, 15) +
           " km with MMSI=" + bestDirectMmsi + " at " + generalDateTime(bestDirectTime);
}

void DxRecords::reset() {
    bestConfirmedKm = 0;
    bestDirectKm = 0;
    bestDirectMmsi.clear();
    LBestDX_.setCaption("...");
}

void addDxLine(TextPane& TBDX, const Reception& r, std::string_view userLocator, LocalTime now) {
    std::string line = paneDateTime(now);
    line += " - ";
    line += r.mmsiText;
    line += " in ";
    line += r.shipLocator;
    line += ". ";
    line += std::to_string(nauticalMiles(r.distanceKm));
    line += " NM (";
    line += std::to_string(r.distanceKm);
    line += " km) away from ";
    line += userLocator;
    line += r.repeaterMark;
    TBDX.addLine(line);
}

}  // namespace brenlow
