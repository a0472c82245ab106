#include "dx/dx_evaluation.h"

#include <exception>
#include <string_view>

#include "dx/message_screening.h"
#include "geo/distance.h"
#include "geo/locator.h"
#include "platform/locale_format.h"

namespace brenlow {
namespace {

constexpr std::string_view kStartupCaptionStart = "Spots";
// Past this many minute boundaries the start-up caption turns into the waiting notice.
constexpr int32_t kStartupNoticeMinutes = 15;

}  // namespace

void DxEvaluation::startupNotice() {
    if (!p_.LNumSpots.caption().starts_with(kStartupCaptionStart) ||
        minuteCount(p_.spotsSince, clock_.now()) <= kStartupNoticeMinutes) {
        return;
    }
    p_.LNumSpots.setCaption("Waiting for the first ship above " +
                            std::to_string(p_.CBDistance.selectedItemData()) + " km");
}

std::string DxEvaluation::rejectionPrefix() const {
    return " ** MsgCode=" + std::to_string(r_.messageCode) +
           " Rep=" + std::to_string(r_.repeatIndicator) + " MMSI=" + r_.mmsiText +
           " Lat=" + generalNumber(r_.latitude, 15) + " Lon=" + generalNumber(r_.longitude, 15);
}

void DxEvaluation::evaluate(std::unique_ptr<cls_AIS>& decoder, const std::string& payload,
                            const std::string& channel) {
    trace_.WriteTrace("Entra en PARSE_MESSAGE");
    try {
        if (!decoder) {
            decoder = std::make_unique<cls_AIS>();
        }
        decoder->DECODE_AISMESSAGE(payload);
        r_.mmsi = decoder->MMSI();
        formatMmsiText(r_.mmsi, r_.mmsiText);
        r_.messageCode = decoder->MESSAGECODE();
        r_.repeatIndicator = decoder->REPCODE();
        startupNotice();
        if (trace_.enabled()) {
            trace_.write("   tMsgCode=", std::to_string(r_.messageCode));
        }
        if (isScreenedPositionCode(r_.messageCode)) {
            evaluatePosition(*decoder, channel);
        } else if (r_.messageCode != 24 && trace_.enabled()) {
            trace_.write(" MsgCode=", std::to_string(r_.messageCode), " MMSI=", r_.mmsiText);
        }
    } catch (const std::exception& e) {
        // A station locator too short to measure from, or no memory: this message only.
        trace_.write(" ** Error in PARSE_MESSAGE: ", e.what());
    }
    trace_.WriteTrace("    Despues del Select");
    trace_.WriteTrace("Sale de PARSE_MESSAGE");
}

void DxEvaluation::evaluatePosition(const cls_AIS& decoder, const std::string& channel) {
    r_.latitude = decoder.LATITUDE();
    r_.longitude = decoder.LONGITUDE();
    const std::string_view rejection = screeningRejection(
        r_.messageCode, r_.repeatIndicator, r_.latitude, r_.longitude, p_.CBRepeaters.checked(),
        r_.messageCode == 21 ? std::string_view(decoder.VIRTUAL()) : std::string_view());
    if (!rejection.empty()) {
        if (trace_.enabled()) {
            trace_.write(rejectionPrefix(), rejection);
        }
        return;
    }

    const double minDistanceKm = p_.CBDistance.selectedItemData();
    r_.shipLocator = LocatorFromLatLon(r_.latitude, r_.longitude);
    r_.distanceKm = roundDistanceKm(LocatorDistanceKm(p_.TBLocator.text(), r_.shipLocator));
    if (r_.distanceKm > kMaxBelievableKm) {
        if (trace_.enabled()) {
            trace_.write(rejectionPrefix(), " Loc=", r_.shipLocator,
                         " Km=", std::to_string(r_.distanceKm), " ** Too long distance **");
        }
        return;
    }

    if (r_.messageCode == 4 || r_.messageCode == 19) {
        r_.shipName = decoder.SCHEEPSNAAM();
    } else {
        r_.shipName.clear();
    }
    r_.repeaterMark = r_.repeatIndicator == 1 ? " (R)" : "";
    if (trace_.enabled()) {
        trace_.write(" MsgCode=", std::to_string(r_.messageCode),
                     " Rep=", std::to_string(r_.repeatIndicator), " MMSI=", r_.mmsiText,
                     " Name=", r_.shipName, " Lat=", generalNumber(r_.latitude, 15),
                     " Lon=", generalNumber(r_.longitude, 15), " Loc=", r_.shipLocator,
                     " Km=", std::to_string(r_.distanceKm), r_.repeaterMark);
    }

    records_.update(r_, minDistanceKm);
    if (r_.distanceKm > minDistanceKm) {
        addDxLine(p_.TBDX, r_, p_.TBLocator.text(), clock_.now());
        checks_.dxReception(r_, channel);
    } else {
        checks_.notADx(r_.mmsi);
    }
}

}  // namespace brenlow
