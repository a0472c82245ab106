#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dx/reception.h"
#include "platform/clock.h"

namespace brenlow {

// The texts the window shows for the decisions on a datagram's road.

// A line of TBDX or TBSpots, without mark:
//   "dd/MMM/yyyy hh:nn:ss - MMSI in LOCATOR. NM NM (KM km) away from STATIONLOCATOR"
void appendPaneLine(std::string& out, LocalTime now, std::string_view mmsi,
                    std::string_view shipLocator, int32_t distanceKm,
                    std::string_view stationLocator);

// The caption of LBestDX for a new best confirmed reception.
std::string bestDxCaption(const Reception& r, LocalTime now);

// The caption of LNumSpots once spots have been sent.
std::string spotCountCaption(int32_t spotsSent, LocalTime spotsSince);

}  // namespace brenlow
