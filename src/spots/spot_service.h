#pragma once

#include <cstdint>

namespace brenlow {

// The spot service. Its host lies under a reserved, non-resolving domain until a station
// names the real one with the SpotHost setting.
inline constexpr const char* kSpotServiceHost = "spots.quorvel.example";
inline constexpr uint16_t kSpotServicePort = 7350;
inline constexpr const char* kSpotServiceWebDomain = "quorvel.example";
inline constexpr const char* kLocatorHelpUrl = "https://quorvel.example/callbook/gmap.php";

}  // namespace brenlow
