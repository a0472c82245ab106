// Locator texts from outside (the settings, a ship's report) never crash the geodesy; the
// only failure allowed is the invalid-argument error for texts too short to decode.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "geo/distance.h"
#include "geo/locator.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brenlow;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('|');
    const std::string_view first = input.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    IsValidLocator(first);
    NormalizeLocator(first);
    try {
        LocatorDistanceKm(first, second);
    } catch (const std::invalid_argument&) {
    }
    if (size >= 2 * sizeof(double)) {
        double latitude;
        double longitude;
        std::memcpy(&latitude, data, sizeof latitude);
        std::memcpy(&longitude, data + sizeof latitude, sizeof longitude);
        LocatorFromLatLon(latitude, longitude);
    }
    return 0;
}
