#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/spot_watch.h"
#include "platform/clock.h"

namespace brenlow {

// What the station is doing now, in one snapshot that every face reads: the window's status
// bar, the headless start and stop lines, /api/status. A new figure is one member here, filled
// where it is known (the station, or the runtime for its sockets and feeds).
struct StationStatus {
    std::string version;
    std::string callsign;
    std::string locator;
    int udpPort = 0;  // the port bound; 0 while not monitoring
    int64_t datagramsLastMinute = 0;
    std::optional<LocalTime> lastDatagram;
    int64_t uptimeSeconds = 0;
    int32_t spotsSent = 0;  // as the window's count caption counts them
    // The station log's state in a word or a short phrase; "" when the station keeps none.
    std::string log;
    bool logOn = false;
    std::string logPath;
    // The TCP and serial sources' and the forwarding's state; "" when none is set.
    std::string feeds;
    // "Opening: NE 1.9x", "Opening: none" or why there is no usual range yet.
    std::string opening;
    // Where spots go, whether they fail or are off, and how many were not sent; with the line
    // the status bar shows for them.
    SpotState spots;
    std::string spotsText;
    // What this run did, for the stop line.
    SpotWatch::Counts counts;
    int qrgIndex = -1;
    std::string webPage;  // its address, "" when none is served
};

}  // namespace brenlow
