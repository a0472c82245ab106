#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sockets.h"
#include "platform/trace_writer.h"

namespace brenlow {

// The spot datagram, one line without line end, nothing escaped:
//   AIS|OMID|OMLOC|QRG|TXID|TXLOC|REP|VER|TXNAME
// OMID and OMLOC are the station's callsign and locator as typed, QRG the channel in kHz,
// TXID the MMSI without padding, TXLOC the ship's locator, REP the repeat indicator, VER the
// program version and TXNAME the ship's name, possibly empty, last.
struct SpotFields {
    std::string_view callsign;
    std::string_view locator;
    std::string_view qrg;
    int32_t mmsi = 0;
    std::string_view shipLocator;
    int16_t repeatIndicator = 0;
    std::string_view version;
    std::string_view shipName;
};
std::string spotDatagram(const SpotFields& f);

// The channel frequency in kHz: fixed by the "Frequency" list, or by the sentence's channel
// letter when it says "Auto detect" (or nothing is selected).
std::string_view spotQrg(int qrgListIndex, std::string_view channel);

// The station's side of a spot, as its settings stand.
struct SpotStation {
    std::string_view callsign;
    std::string_view locator;
    int qrgListIndex = -1;  // the "Frequency" list's selection
    std::string_view version;
};

// What became of one spot the checks asked for.
struct SpotOutcome {
    bool counted = false;  // false: MMSI 0, refused before anything was counted or sent
    int32_t number = 0;    // the count of spots sent, this one included
    bool handedToSocket = false;
    bool sent = false;     // handed to the socket, and its send reported no error
    std::string datagram;  // what was handed to the socket
    std::string error;     // why it was not sent, as the socket said it; "" when sent
};

// Counts, traces and sends one spot. A failure to send is traced and nothing more: the spot
// stays counted.
class SpotSender {
  public:
    SpotSender(SpotSocket& socket, TraceWriter& trace) : socket_(socket), trace_(trace) {}

    // `spotsSent` is the count before this spot. The outcome is kept until the next call.
    const SpotOutcome& SendSpot(const SpotStation& station, int32_t spotsSent, int32_t mmsi,
                                std::string_view shipLocator, std::string_view shipName,
                                int16_t repeatIndicator, std::string_view channel);

  private:
    SpotSocket& socket_;
    TraceWriter& trace_;
    SpotOutcome outcome_;

    void traceError(const SocketError& e);
};

}  // namespace brenlow
