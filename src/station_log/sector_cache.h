#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow {

// The range sector of a ship's locator as seen from the station's, remembered per locator:
// the bearing between two locators costs more than every position can pay, and ships report
// from the same few squares again and again.
class SectorCache {
  public:
    int sector(std::string_view stationLocator, std::string_view shipLocator);

  private:
    struct Slot {
        uint64_t key = 0;  // the locator's bytes; 0: empty
        int sector = 0;
    };
    static constexpr std::size_t kSlots = 4096;

    std::string station_;
    std::array<Slot, kSlots> slots_{};
};

}  // namespace brenlow
