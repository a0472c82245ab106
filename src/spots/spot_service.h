#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brenlow {

// The spot service. Its host lies under a reserved, non-resolving domain until a station
// names the real one with the SpotHost setting.
inline constexpr const char* kSpotServiceHost = "spots.quorvel.example";
inline constexpr uint16_t kSpotServicePort = 7350;
inline constexpr const char* kSpotServiceWebDomain = "quorvel.example";

// Where spots go for a configured host; "" is the service's.
inline std::string spotHostFor(std::string_view configured) {
    return configured.empty() ? std::string(kSpotServiceHost) : std::string(configured);
}

inline constexpr const char* kLocatorHelpUrl = "https://quorvel.example/callbook/gmap.php";

}  // namespace brenlow
