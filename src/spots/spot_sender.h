#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/controls.h"
#include "platform/clock.h"
#include "platform/sockets.h"
#include "platform/trace_log.h"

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

// The controls and window state a spot touches.
struct SpotSenderParts {
    const TextBox& TBCallsign;
    const TextBox& TBLocator;
    const ComboBox& CBQRG;
    Label& LNumSpots;
    TextPane& TBSpots;
    int32_t& spotsSent;
    LocalTime& spotsSince;
    const std::string& programVersion;
};

// Counts, traces, sends and lists one spot. A failure to send is traced and nothing more: the
// spot stays counted and listed.
class SpotSender {
  public:
    SpotSender(SpotSenderParts parts, SpotSocket& socket, TraceLog& trace, const Clock& clock)
        : p_(parts), socket_(socket), trace_(trace), clock_(clock) {}

    void SendSpot(int32_t mmsi, std::string_view shipLocator, int16_t distanceKm,
                  std::string_view shipName, int16_t repeatIndicator, std::string_view channel);

    // "< Reset" of the spots pane: counting starts again now; the pane keeps its lines.
    void resetCount();

  private:
    SpotSenderParts p_;
    SpotSocket& socket_;
    TraceLog& trace_;
    const Clock& clock_;

    void traceError(const SocketError& e);
};

}  // namespace brenlow
