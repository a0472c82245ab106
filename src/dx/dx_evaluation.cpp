/*
 * Takes one payload from decoding to a decision. evaluate() resets the shared d_, decodes, and
 * passes position messages to evaluatePosition(), which screens them, works out locator and
 * distance, and then updates the records and the consistency checks. A refused reception returns
 * before those last two, so it changes neither of them. The result is a reference to d_, which the
 * next call overwrites.
 */
#include "dx/dx_evaluation.h"

#include "dx/message_screening.h"
#include "geo/distance.h"
#include "geo/locator.h"
#include "platform/locale_format.h"

namespace brenlow {

std::string DxEvaluation::rejectionPrefix() const {
    const Reception& r = d_.reception;
    return " ** MsgCode=" + std::to_string(r.messageCode) +
           " Rep=" + std::to_string(r.repeatIndicator) + " MMSI=" + r.mmsiText +
           " Lat=" + generalNumber(r.latitude, 15) + " Lon=" + generalNumber(r.longitude, 15);
}

// Needs both locators, which evaluatePosition() fills in only once a reception has passed the
// screening.
double DxDecision::bearingDegrees() const {
    return LocatorBearingDeg(stationLocator, reception.shipLocator);
}

void DxEvaluation::refuse(std::string_view why) {
    d_.outcome = DxOutcome::kRefused;
    d_.refusal = why;
}

const DxDecision& DxEvaluation::evaluate(std::unique_ptr<cls_AIS>& decoder,
                                         const std::string& payload, std::string_view channel,
                                         const DxSettings& settings) {
    // d_ is reused from message to message, so whatever a path may leave unset is reset first;
    // otherwise an early return would show the previous ship's name or distance.
    d_.decoded = false;
    d_.outcome = DxOutcome::kNone;
    d_.refusal = {};
    d_.records = {};
    d_.verdict = DxVerdict::kSpot;
    Reception& r = d_.reception;
    r.channel.assign(channel);
    r.latitude = 0;
    r.longitude = 0;
    r.shipLocator.clear();
    r.distanceKm = 0;
    r.shipName.clear();
    r.repeaterMark = {};
    // The decoder belongs to the caller and is created on first use, then used again for later
    // payloads.
    if (!decoder) {
        decoder = std::make_unique<cls_AIS>();
    }
    decoder->DECODE_AISMESSAGE(payload);
    r.mmsi = decoder->MMSI();
    formatMmsiText(r.mmsi, r.mmsiText);
    r.messageCode = decoder->MESSAGECODE();
    r.repeatIndicator = decoder->REPCODE();
    // Set only after decoding has returned, so an exception thrown there leaves it false.
    d_.decoded = true;
    if (trace_.enabled()) {
        trace_.write("   tMsgCode=", std::to_string(r.messageCode));
    }
    if (isScreenedPositionCode(r.messageCode)) {
        evaluatePosition(*decoder, settings);
    } else if (r.messageCode != 24 && trace_.enabled()) {
        trace_.write(" MsgCode=", std::to_string(r.messageCode), " MMSI=", r.mmsiText);
    }
    return d_;
}

void DxEvaluation::evaluatePosition(const cls_AIS& decoder, const DxSettings& settings) {
    Reception& r = d_.reception;
    r.latitude = decoder.LATITUDE();
    r.longitude = decoder.LONGITUDE();
    // The VIRTUAL() text is passed for message 21 only; the other codes are screened with an empty
    // one.
    const std::string_view rejection = screeningRejection(
        r.messageCode, r.repeatIndicator, r.latitude, r.longitude, settings.repeatersAllowed,
        r.messageCode == 21 ? std::string_view(decoder.VIRTUAL()) : std::string_view());
    if (!rejection.empty()) {
        refuse(rejection);
        if (trace_.enabled()) {
            trace_.write(rejectionPrefix(), rejection);
        }
        return;
    }

    const double minDistanceKm = settings.minDistanceKm;
    d_.stationLocator.assign(settings.stationLocator);
    r.shipLocator = LocatorFromLatLon(r.latitude, r.longitude);
    // The distance is rounded before it is compared, so the limits below and the traced figure
    // work on the same value.
    r.distanceKm = roundDistanceKm(LocatorDistanceKm(settings.stationLocator, r.shipLocator));
    if (r.distanceKm > kMaxBelievableKm) {
        refuse(" ** Too long distance **");
        if (trace_.enabled()) {
            trace_.write(rejectionPrefix(), " Loc=", r.shipLocator,
                         " Km=", std::to_string(r.distanceKm), d_.refusal);
        }
        return;
    }

    // For the other position codes the name stays empty, as evaluate() left it.
    if (r.messageCode == 4 || r.messageCode == 19) {
        r.shipName = decoder.SCHEEPSNAAM();
    }
    r.repeaterMark = r.repeatIndicator == 1 ? " (R)" : "";
    if (trace_.enabled()) {
        trace_.write(" MsgCode=", std::to_string(r.messageCode),
                     " Rep=", std::to_string(r.repeatIndicator), " MMSI=", r.mmsiText,
                     " Name=", r.shipName, " Lat=", generalNumber(r.latitude, 15),
                     " Lon=", generalNumber(r.longitude, 15), " Loc=", r.shipLocator,
                     " Km=", std::to_string(r.distanceKm), r.repeaterMark);
    }

    // The records come before the verdict, so a reception that the checks then hold back as too
    // soon or too far moved has still been offered to them.
    d_.records = records_.update(r, minDistanceKm);
    // A distance equal to the minimum is nearby: with a minimum of 300, a ship at 300 km is no DX
    // and loses its reference through notADx().
    if (r.distanceKm > minDistanceKm) {
        d_.outcome = DxOutcome::kDx;
        d_.verdict = checks_.dxReception(r);
    } else {
        d_.outcome = DxOutcome::kNearby;
        checks_.notADx(r.mmsi);
    }
}

}  // namespace brenlow
