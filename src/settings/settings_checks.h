#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenlow {

// The window's rules for the station's settings, shared by its controls, its "Start
// monitoring" button and the command line, so a setting is accepted in one place only.

// The most characters the callsign box takes.
inline constexpr std::size_t kCallsignMaxLength = 8;
inline constexpr std::size_t kLocatorLength = 6;

// The entries of "QRG", in list order; a setting stores the index.
inline constexpr const char* kQrgChoices[] = {"161.975 MHz", "162.025 MHz", "Auto detect"};
// The item data of "Min.DX Distance", in list order; the first is the default.
inline constexpr int32_t kMinDistanceChoicesKm[] = {300, 400,  500,  600,  700, 800,
                                                    900, 1000, 1200, 1500, 2000};
// The entry of that list for `km`, or nothing when it has none.
std::optional<int> minDistanceEntry(double km);
// Its distances as a message lists them: "300, 400, ..., 2000".
std::string minDistanceChoicesText();

// Why monitoring would not start with the text of a box (the message it shows), or "" when
// the text will do. The texts are as the boxes hold them once they lost the focus.
std::string callsignRefusal(std::string_view callsign);
std::string locatorRefusal(std::string_view locator);
// `digitsOnly`: also refuses what the window's box reads as a number but nobody means as one
// ("abc" reads as 0, any free port).
std::string udpPortRefusal(std::string_view port, bool digitsOnly = false);

// The port monitoring binds for the text of "Monitor UDP port", or nothing when it is not one.
std::optional<int32_t> udpPortNumber(std::string_view port);

}  // namespace brenlow
