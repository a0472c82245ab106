/*
 * Judges a DX reception against the reference time and locator kept for its ship. A ship without
 * an entry is registered and has to be heard again; for a known one the minutes since the
 * reference choose the distance limit. The reference moves on a spot and after a long silence, but
 * stays as it was when a reception comes too soon or too far away. notADx() clears the entry once
 * the ship is received from nearby.
 */
#include "dx/consistency_checks.h"

#include "geo/distance.h"
#include "platform/locale_format.h"

namespace brenlow {

std::string_view dxMark(DxVerdict verdict) {
    switch (verdict) {
        case DxVerdict::kFirstHeard:
            return " (*)";
        case DxVerdict::kTooSoon:
            return " (T<15)";
        case DxVerdict::kMovedTooFarShort:
            return " (D>100)";
        case DxVerdict::kMovedTooFarLong:
            return " (D>200)";
        case DxVerdict::kSilentTooLong:
            return " (T>60)";
        case DxVerdict::kSpot:
            break;
    }
    return {};
}

void ConsistencyChecks::traceTooFar(float movedKm, const char* lapseText) {
    if (trace_.enabled()) {
        trace_.write("     ** Error. ship has navigated ", generalNumber(movedKm, 7),
                     " km in less than ", lapseText, " min **");
    }
}

DxVerdict ConsistencyChecks::dxReception(const Reception& r) {
    const int32_t index = ships_.FIND_MMSI(r.mmsi);
    if (index == -1) {
        ships_.registerShip(r.mmsi, r.shipLocator);
        return DxVerdict::kFirstHeard;
    }

    const auto i = static_cast<std::size_t>(index);
    const int64_t lapse = minuteCount(ships_.lastSpotTime[i], clock_.now());
    if (trace_.enabled()) {
        trace_.write("  >>> Time lapse=", std::to_string(lapse),
                     " for MMSI=", std::to_string(ships_.trackedMmsi[i]), " since ",
                     generalDateTime(ships_.lastSpotTime[i]), ". Ind=", std::to_string(index),
                     ", Loc=", ships_.lastSpotLocator[i], ", NewLoc=", r.shipLocator, " >>>");
    }
    // The limit itself is still too soon: 15 minutes are refused, 16 go on to the distance test.
    if (lapse <= kQuietMinutes) {
        return DxVerdict::kTooSoon;
    }

    const float movedKm = LocatorDistanceKm(r.shipLocator, ships_.lastSpotLocator[i]);
    // The limit grows with the time passed: 150 km after 20 minutes is above 100 and refused,
    // while the same 150 km after 30 minutes is within 200 and becomes a spot. Exactly 100 km
    // passes in the short range.
    if (lapse < kShortLapseMinutes) {
        if (movedKm > kShortLapseMaxKm) {
            traceTooFar(movedKm, "30");
            return DxVerdict::kMovedTooFarShort;
        }
    } else if (lapse < kLongLapseMinutes) {
        if (movedKm > kLongLapseMaxKm) {
            traceTooFar(movedKm, "60");
            return DxVerdict::kMovedTooFarLong;
        }
    } else {
        trace_.WriteTrace(
            "     ** 60min or more since last spot. Wait for a second message before actually "
            "sending the spot");
        // No distance is tested after such a silence. The new locator becomes the reference, dated
        // kRegistrationOffset before now, and the next message is measured from there.
        ships_.setReference(index, r.shipLocator, clock_.now() - TrackedShips::kRegistrationOffset);
        return DxVerdict::kSilentTooLong;
    }

    ships_.setReference(index, r.shipLocator, clock_.now());
    return DxVerdict::kSpot;
}

void ConsistencyChecks::notADx(int32_t mmsi) {
    const int32_t index = ships_.FIND_MMSI(mmsi);
    if (index >= 0) {
        ships_.clear(index, mmsi);
    }
}

}  // namespace brenlow
