/*
 * Keeps two running maxima: the farthest confirmed reception, and the farthest confirmed one with
 * repeat indicator 0. update() tests each separately, so one reception can set both. Confirmation
 * looks the ship up in the tracked table, so update() has to run before that ship is registered.
 */
#include "dx/dx_records.h"

#include "platform/locale_format.h"

namespace brenlow {

bool DxRecords::confirmed(const Reception& r, double minDistanceKm) const {
    return r.distanceKm <= minDistanceKm || ships_.FIND_MMSI(r.mmsi) != -1;
}

RecordsChange DxRecords::update(const Reception& r, double minDistanceKm) {
    RecordsChange change;
    if (beatsRecord(r.distanceKm, bestDirectKm, RecordTies::kReplace) && r.repeatIndicator == 0 &&
        confirmed(r, minDistanceKm)) {
        bestDirectKm = r.distanceKm;
        bestDirectMmsi = r.mmsiText;
        bestDirectTime = clock_.now();
        change.bestDirect = true;
    }
    if (beatsRecord(r.distanceKm, bestConfirmedKm, RecordTies::kReplace) &&
        confirmed(r, minDistanceKm)) {
        bestConfirmedKm = r.distanceKm;
        change.bestConfirmed = true;
    }
    return change;
}

std::string DxRecords::bestDirectMessage() const {
    // 0 doubles as "no record yet", the state reset() restores, so the old time it leaves behind
    // is not shown.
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
}

}  // namespace brenlow
