// Form1's handlers on the road of one datagram: it calls the stages in order, shows what they
// decided in the panes and captions, and tells its observers. Also the clicks of the DX and
// spots panes.
#include <algorithm>
#include <exception>

#include "ais/ship_name.h"
#include "app/decision_text.h"
#include "app/form1.h"
#include "receiver/datagram_intake.h"
#include "receiver/sentence_handler.h"

namespace brenlow {
namespace {

constexpr std::string_view kStartupCaptionStart = "Spots";
// Past this many minute boundaries the start-up caption turns into the waiting notice.
constexpr int32_t kStartupNoticeMinutes = 15;

// The name the decoded message carries for its own ship, or empty. Part B of a message 24
// leaves the decoder's name as an earlier message set it, so the part is read too.
std::string_view carriedShipName(const cls_AIS& decoder) {
    switch (decoder.MESSAGECODE()) {
        case 5:
        case 19:
        case 21:
            return decoder.SCHEEPSNAAM();
        case 24:
            return message24Part(decoder.bits()) == 0 ? std::string_view(decoder.SCHEEPSNAAM())
                                                      : std::string_view();
        default:
            return {};
    }
}

}  // namespace

void Form1::addObserver(StationEvents& observer) {
    observers_.push_back(&observer);
}

void Form1::removeObserver(StationEvents& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

void Form1::Winsock1_DataArrival(std::string_view datagram) {
    try {
        const std::string_view line = rawPaneLine(datagram);
        TBLog.addLine(line);
        tellObservers([line](StationEvents& o) { o.rawLine(line); });
        if (takeDatagram(datagram, trace, currentPayload, currentChannel) == kSentenceComplete) {
            PARSE_MESSAGE();
        }
    } catch (const std::exception&) {
        // Out of memory on the way: this datagram is lost, the next one is handled afresh.
    }
    lastFrameTime = services_.clock.now();
}

void Form1::PARSE_MESSAGE() {
    trace.WriteTrace("Entra en PARSE_MESSAGE");
    const SpotOutcome* spot = nullptr;
    try {
        const DxDecision& d = dxEvaluation.evaluate(
            decoder, currentPayload, currentChannel,
            {TBLocator.text(), CBDistance.selectedItemData(), CBRepeaters.checked()});
        if (d.spotDue()) {
            const Reception& r = d.reception;
            spot = &spotSender.SendSpot(
                {TBCallsign.text(), TBLocator.text(), CBQRG.listIndex(), programVersion},
                spotsSent_, r.mmsi, r.shipLocator, spotKnownNames ? shipNameOf(r) : r.shipName,
                r.repeatIndicator, currentChannel);
        }
    } catch (const std::exception& e) {
        // A station locator too short to measure from, or no memory: this message only.
        trace.write(" ** Error in PARSE_MESSAGE: ", e.what());
    }
    trace.WriteTrace("    Despues del Select");
    trace.WriteTrace("Sale de PARSE_MESSAGE");
    if (!observers_.empty() && dxEvaluation.decision().decoded && decoder) {
        const DxDecision& d = dxEvaluation.decision();
        if (const std::string_view name = carriedShipName(*decoder); !name.empty()) {
            tellObservers([&](StationEvents& o) { o.shipName(d.reception.mmsi, name); });
        }
    }
    showDecision(dxEvaluation.decision(), spot);
}

// In the order the window has always shown them: the start-up notice, the record, the DX line,
// the spot; the observers hear of the reception last.
void Form1::showDecision(const DxDecision& d, const SpotOutcome* spot) {
    if (d.decoded) {
        startupNotice();
    }
    const Reception& r = d.reception;
    if (d.records.bestConfirmed) {
        setBestCaption(bestDxCaption(r, services_.clock.now()));
    }
    dxLine_.clear();
    if (d.outcome == DxOutcome::kDx) {
        appendPaneLine(dxLine_, services_.clock.now(), r.mmsiText, r.shipLocator, r.distanceKm,
                       TBLocator.text());
        dxLine_ += r.repeaterMark;
        dxLine_ += d.mark();
        TBDX.addLine(dxLine_);
    }
    if (spot != nullptr && !spot->counted) {
        spot = nullptr;
    }
    if (spot != nullptr) {
        showSpot(r, *spot);
    }
    if (d.outcome != DxOutcome::kNone && !observers_.empty()) {
        ReceptionEvent event{services_.clock.now(), d, spot, dxLine_, shipNameOf(r)};
        if (d.outcome != DxOutcome::kRefused) {
            try {
                const LocatorBearing b = bearings_.bearing(d.stationLocator, r.shipLocator);
                event.measured = true;
                event.bearing = b.degrees;
                event.sector = b.sector;
            } catch (const std::exception&) {
                // A station locator too short to measure from: the event says so.
            }
        }
        if (const std::string_view square = event.square(); !square.empty() && squareWorked) {
            event.newSquare = squareWorked(square);
        }
        tellObservers([&event](StationEvents& o) { o.reception(event); });
    }
}

void Form1::showSpot(const Reception& r, const SpotOutcome& spot) {
    spotsSent_ = spot.number;
    setCountCaption(spotCountCaption(spotsSent_, spotsSince));
    if (spot.handedToSocket) {
        tellObservers([&spot](StationEvents& o) { o.spot(spot); });
    }
    try {
        std::string line;
        appendPaneLine(line, services_.clock.now(), std::to_string(r.mmsi), r.shipLocator,
                       r.distanceKm, TBLocator.text());
        TBSpots.addLine(line);
        tellObservers([&line](StationEvents& o) { o.spotsLine(line); });
    } catch (const std::exception&) {
        // Listing the spot is best effort; the spot itself has gone.
    }
}

void Form1::startupNotice() {
    if (!LNumSpots.caption().starts_with(kStartupCaptionStart) ||
        minuteCount(spotsSince, services_.clock.now()) <= kStartupNoticeMinutes) {
        return;
    }
    setCountCaption("Waiting for the first ship above " +
                    std::to_string(CBDistance.selectedItemData()) + " km");
}

void Form1::setBestCaption(std::string caption) {
    LBestDX.setCaption(std::move(caption));
    tellObservers([this](StationEvents& o) { o.bestCaption(LBestDX.caption()); });
}

void Form1::setCountCaption(std::string caption) {
    if (caption == LNumSpots.caption()) {
        LNumSpots.setCaption(std::move(caption));
        return;
    }
    LNumSpots.setCaption(std::move(caption));
    tellObservers([this](StationEvents& o) { o.countCaption(LNumSpots.caption()); });
}

void Form1::LBestDX_Click() {
    services_.dialogs.MsgBox(dxRecords.bestDirectMessage());
}

void Form1::CBResetDx_Click() {
    dxRecords.reset();
    setBestCaption("...");
    tellObservers([](StationEvents& o) { o.recordsReset(); });
}

void Form1::CBResetSpots_Click() {
    spotsSent_ = 0;
    spotsSince = services_.clock.now();
    setCountCaption(std::string());
}

}  // namespace brenlow
