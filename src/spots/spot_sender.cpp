#include "spots/spot_sender.h"

#include <exception>

#include "dx/reception.h"
#include "platform/locale_format.h"

namespace brenlow {

std::string spotDatagram(const SpotFields& f) {
    std::string d = "AIS|";
    d += f.callsign;
    d += '|';
    d += f.locator;
    d += '|';
    d += f.qrg;
    d += '|';
    d += std::to_string(f.mmsi);
    d += '|';
    d += f.shipLocator;
    d += '|';
    d += std::to_string(f.repeatIndicator);
    d += '|';
    d += f.version;
    d += '|';
    d += f.shipName;
    return d;
}

std::string_view spotQrg(int qrgListIndex, std::string_view channel) {
    switch (qrgListIndex) {
        case 0:
            return "161975";
        case 1:
            return "162025";
        default:
            return channel == "A" ? "161975" : "162025";
    }
}

void SpotSender::traceError(const SocketError& e) {
    if (trace_.enabled()) {
        trace_.write("    ** SendSpot Error ", std::to_string(e.number), " - ", e.description);
    }
}

void SpotSender::SendSpot(int32_t mmsi, std::string_view shipLocator, int16_t distanceKm,
                          std::string_view shipName, int16_t repeatIndicator,
                          std::string_view channel) {
    if (mmsi == 0) {
        trace_.WriteTrace("    MMSI=000000000 not considered as valid");
        return;
    }
    ++p_.spotsSent;
    p_.LNumSpots.setCaption(std::to_string(p_.spotsSent) + " spots sent since " +
                            generalDateTime(p_.spotsSince));

    const std::string_view qrg = spotQrg(p_.CBQRG.listIndex(), channel);
    const std::string& callsign = p_.TBCallsign.text();
    const std::string& locator = p_.TBLocator.text();
    if (trace_.enabled()) {
        trace_.write("    Sending spot ", std::to_string(p_.spotsSent),
                     " to QUORVEL: OMID=", callsign, ",OMLOC=", locator, ",QRG=", qrg,
                     ",TXID=", std::to_string(mmsi), ",TXLOC=", shipLocator, ",TXNAME=", shipName,
                     ",REP=", std::to_string(repeatIndicator), ",VER=", p_.programVersion);
    }

    try {
        const std::string datagram = spotDatagram({callsign, locator, qrg, mmsi, shipLocator,
                                                   repeatIndicator, p_.programVersion, shipName});
        if (auto e = socket_.Close()) {
            traceError(*e);
        }
        if (auto e = socket_.SendData(datagram)) {
            traceError(*e);
        }
    } catch (const std::exception& e) {
        // Building the datagram failed (out of memory): the spot is still counted and listed.
        traceError({0, e.what()});
    }

    try {
        trace_.WriteTrace("    Spot Sent via UDP");
        std::string line = paneDateTime(clock_.now());
        line += " - ";
        line += std::to_string(mmsi);
        line += " in ";
        line += shipLocator;
        line += ". ";
        line += std::to_string(nauticalMiles(distanceKm));
        line += " NM (";
        line += std::to_string(distanceKm);
        line += " km) away from ";
        line += locator;
        p_.TBSpots.addLine(line);
    } catch (const std::exception&) {
        // Listing the spot is best effort; the spot itself has gone.
    }
}

void SpotSender::resetCount() {
    p_.spotsSent = 0;
    p_.spotsSince = clock_.now();
    p_.LNumSpots.setCaption(std::string());
}

}  // namespace brenlow
