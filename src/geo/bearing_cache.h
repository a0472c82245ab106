#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow {

// The bearing from a station's locator to a ship's, and its range sector.
struct LocatorBearing {
    double degrees = 0;
    int sector = 0;
};

// Degrees to one decimal, as events and the log keep them; one that rounds up to 360 is
// north, 0.
double bearingTenths(double degrees);

// The bearing of a ship's locator as seen from the station's, remembered per locator: the
// bearing between two locators costs more than every position can pay, and ships report from
// the same few squares again and again. Throws what LocatorBearingDeg throws.
class BearingCache {
  public:
    LocatorBearing bearing(std::string_view stationLocator, std::string_view shipLocator);
    int sector(std::string_view stationLocator, std::string_view shipLocator) {
        return bearing(stationLocator, shipLocator).sector;
    }

  private:
    struct Slot {
        uint64_t key = 0;  // the locator's bytes; 0: empty
        LocatorBearing value;
    };
    static constexpr std::size_t kSlots = 4096;

    std::string station_;
    std::array<Slot, kSlots> slots_{};
};

}  // namespace brenlow
