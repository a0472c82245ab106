#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/form1.h"

namespace brenlow {

// A station setting given on the command line. It is checked as the window checks what is
// typed or picked, and entered into the window's control as the user would enter it, which
// saves it to config.ini with the same key and text and uses it from then on.
struct StationOption {
    std::string_view name;       // "--callsign"
    std::string_view valueName;  // "CALL"; "" for a switch, which takes no value
    std::string_view help;
    // Why the value will not do, or "" when it will; nullptr for a switch.
    std::string (*refusal)(std::string_view value);
    // Enters the (accepted) value. Controls that monitoring locks must be unlocked.
    void (*enter)(Form1& form, std::string_view value);
};

// Every such option, in the order the help lists them.
std::span<const StationOption> stationOptions();

}  // namespace brenlow
