#include "dx/consistency_checks.h"

#include "geo/distance.h"
#include "platform/locale_format.h"

namespace brenlow {

void ConsistencyChecks::tooFar(float movedKm, const char* lapseText, const char* mark) {
    if (trace_.enabled()) {
        trace_.write("     ** Error. ship has navigated ", generalNumber(movedKm, 7),
                     " km in less than ", lapseText, " min **");
    }
    TBDX_.append(mark);
}

void ConsistencyChecks::dxReception(const Reception& r, const std::string& channel) {
    const int32_t index = ships_.FIND_MMSI(r.mmsi);
    if (index == -1) {
        ships_.registerShip(r.mmsi, r.shipLocator);
        TBDX_.append(" (*)");
        return;
    }

    const auto i = static_cast<std::size_t>(index);
    const int64_t lapse = minuteCount(ships_.lastSpotTime[i], clock_.now());
    if (trace_.enabled()) {
        trace_.write("  >>> Time lapse=", std::to_string(lapse),
                     " for MMSI=", std::to_string(ships_.trackedMmsi[i]), " since ",
                     generalDateTime(ships_.lastSpotTime[i]), ". Ind=", std::to_string(index),
                     ", Loc=", ships_.lastSpotLocator[i], ", NewLoc=", r.shipLocator, " >>>");
    }
    if (lapse <= kQuietMinutes) {
        TBDX_.append(" (T<15)");
        return;
    }

    const float movedKm = LocatorDistanceKm(r.shipLocator, ships_.lastSpotLocator[i]);
    if (lapse < kShortLapseMinutes) {
        if (movedKm > kShortLapseMaxKm) {
            tooFar(movedKm, "30", " (D>100)");
            return;
        }
    } else if (lapse < kLongLapseMinutes) {
        if (movedKm > kLongLapseMaxKm) {
            tooFar(movedKm, "60", " (D>200)");
            return;
        }
    } else {
        trace_.WriteTrace(
            "     ** 60min or more since last spot. Wait for a second message before actually "
            "sending the spot");
        ships_.setReference(index, r.shipLocator, clock_.now() - TrackedShips::kRegistrationOffset);
        TBDX_.append(" (T>60)");
        return;
    }

    sendSpot_(r, channel);
    ships_.setReference(index, r.shipLocator, clock_.now());
}

void ConsistencyChecks::notADx(int32_t mmsi) {
    const int32_t index = ships_.FIND_MMSI(mmsi);
    if (index >= 0) {
        ships_.clear(index, mmsi);
    }
}

}  // namespace brenlow
