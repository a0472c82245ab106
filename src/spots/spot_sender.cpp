/*
 * Joins one spot's fields into a line of text, hands it to the socket and records the result in an
 * outcome that the sender owns and reuses. SendSpot raises the count first, then picks the
 * frequency, builds the datagram and sends it, so a failure on the way leaves the spot counted.
 */
#include "spots/spot_sender.h"

#include <exception>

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

// Index 0 or 1 fixes the frequency whatever the channel says. With any other index, -1 included,
// only exactly "A" gives 161975; "B" and an empty channel both give 162025.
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

const SpotOutcome& SpotSender::SendSpot(const SpotStation& station, int32_t spotsSent, int32_t mmsi,
                                        std::string_view shipLocator, std::string_view shipName,
                                        int16_t repeatIndicator, std::string_view channel) {
    SpotOutcome& o = outcome_;
    // Reset before the MMSI check, as the refusal returns this same object and would otherwise
    // show the previous spot's datagram or error.
    o.counted = false;
    o.handedToSocket = false;
    o.sent = false;
    o.datagram.clear();
    o.error.clear();
    o.number = spotsSent;
    if (mmsi == 0) {
        trace_.WriteTrace("    MMSI=000000000 not considered as valid");
        return o;
    }
    o.counted = true;
    o.number = spotsSent + 1;

    const std::string_view qrg = spotQrg(station.qrgListIndex, channel);
    if (trace_.enabled()) {
        trace_.write("    Sending spot ", std::to_string(o.number),
                     " to QUORVEL: OMID=", station.callsign, ",OMLOC=", station.locator,
                     ",QRG=", qrg, ",TXID=", std::to_string(mmsi), ",TXLOC=", shipLocator,
                     ",TXNAME=", shipName, ",REP=", std::to_string(repeatIndicator),
                     ",VER=", station.version);
    }

    try {
        o.datagram = spotDatagram({station.callsign, station.locator, qrg, mmsi, shipLocator,
                                   repeatIndicator, station.version, shipName});
        // An error from closing is traced but does not stop the send.
        if (auto e = socket_.Close()) {
            traceError(*e);
        }
        // Set ahead of the send, so it stays true when the send reports an error; a datagram that
        // could not be built leaves it false.
        o.handedToSocket = true;
        const auto e = socket_.SendData(o.datagram);
        o.sent = !e;
        if (e) {
            o.error = e->description;
            traceError(*e);
        }
    } catch (const std::exception& e) {
        // Building the datagram failed (out of memory): the spot is still counted.
        o.error = e.what();
        traceError({0, e.what()});
    }

    trace_.WriteTrace("    Spot Sent via UDP");
    return o;
}

}  // namespace brenlow
