#include "app/station_options.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>

#include "settings/basic_text.h"
#include "settings/settings_checks.h"
#include "settings/settings_store.h"
#include "spots/spot_service.h"

namespace brenlow {
namespace {

void raise(const std::function<void()>& event) {
    if (event) {
        event();
    }
}

// Typing into a box ends with the box losing the focus: that is when the window saves it.
void type(TextBox& box, std::string_view value) {
    box.setText(std::string(value));
    raise(box.LostFocus);
}

std::string callsignOptionRefusal(std::string_view value) {
    if (value.size() > kCallsignMaxLength) {
        return "the callsign box takes at most " + std::to_string(kCallsignMaxLength) +
               " characters";
    }
    return brenlow::callsignRefusal(UCase(value));
}

// The list entry whose item data is written exactly as `value`, or -1.
int distanceIndex(std::string_view value) {
    const auto entry = minDistanceEntry(Val(value));
    return entry && std::to_string(kMinDistanceChoicesKm[*entry]) == value ? *entry : -1;
}

// The list index written as one digit, or -1.
int qrgIndex(std::string_view value) {
    if (value.size() == 1 && value[0] >= '0' &&
        value[0] < '0' + static_cast<int>(std::size(kQrgChoices))) {
        return value[0] - '0';
    }
    return -1;
}

std::string distanceRefusal(std::string_view value) {
    if (distanceIndex(value) >= 0) {
        return {};
    }
    return "the minimum DX distance must be one of " + minDistanceChoicesText() + " (km)";
}

std::string qrgRefusal(std::string_view value) {
    if (qrgIndex(value) >= 0) {
        return {};
    }
    std::string text = "the QRG must be";
    for (std::size_t i = 0; i < std::size(kQrgChoices); ++i) {
        text += (i == 0                            ? " "
                 : i + 1 == std::size(kQrgChoices) ? " or "
                                                   : ", ") +
                std::to_string(i) + " (" + kQrgChoices[i] + ")";
    }
    return text;
}

// An address in brackets, "[::1]", is the address alone.
std::string_view unbracketed(std::string_view value) {
    if (value.size() > 2 && value.front() == '[' && value.back() == ']') {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The window has no box for the spot host: the name goes to the resolver as it is, so only
// what could be a host name or an address literal is taken. Empty goes back to the built-in
// host. One colon, or a bracketed address followed by one, is a port the spot service does
// not take: its port is fixed.
std::string spotHostRefusal(std::string_view value) {
    constexpr std::size_t kLongestHostName = 253;
    const std::string_view host = unbracketed(value);
    const bool fits = std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':';
    });
    const bool withPort = (value.starts_with('[') && value.find("]:") != value.npos) ||
                          std::count(host.begin(), host.end(), ':') == 1;
    if (withPort) {
        std::string reason = "spots always go to port ";
        reason += std::to_string(kSpotServicePort);
        reason += "; give the host alone, without a port: ";
        reason += value;
        return reason;
    }
    if (!fits || host.size() > kLongestHostName || host.starts_with('-')) {
        return "not a host name or address: " + std::string(value);
    }
    return {};
}

void enterSpotHost(Form1& form, std::string_view value) {
    const std::string_view host = unbracketed(value);
    SettingsStore(form.services().fs, form.iniPath).write(kSpotHostKey.name, host);
    form.setSpotHost(host);
}

constexpr StationOption kStationOptions[] = {
    {"--callsign", "CALL", "your callsign or station id, 3 to 8 characters", callsignOptionRefusal,
     [](Form1& f, std::string_view v) { type(f.TBCallsign, v); }},
    {"--locator", "LOC", "your six-character locator (grid square), such as JM19HN",
     [](std::string_view v) { return locatorRefusal(UCase(v)); },
     [](Form1& f, std::string_view v) { type(f.TBLocator, v); }},
    {"--port", "N",
     "the UDP port your AIS decoder sends to (1 to 65535; 4158 at first; 0 any free port)",
     [](std::string_view v) { return udpPortRefusal(v, true); },
     [](Form1& f, std::string_view v) { type(f.TBUdpPort, v); }},
    {"--min-distance", "KM",
     "the minimum DX distance in km, one of the window's list: 300 (the first setting) to 2000",
     distanceRefusal,
     [](Form1& f, std::string_view v) { f.CBDistance.setListIndex(distanceIndex(v)); }},
    {"--qrg", "0|1|2",
     "the QRG your spots report: 0 161.975 MHz, 1 162.025 MHz (the first setting), 2 auto "
     "detect",
     qrgRefusal, [](Form1& f, std::string_view v) { f.CBQRG.setListIndex(qrgIndex(v)); }},
    {"--repeaters", "", "also evaluate messages that a repeater relayed", nullptr,
     [](Form1& f, std::string_view) { f.CBRepeaters.setValue(1); }},
    {"--no-repeaters", "", "only messages straight from the ship (the first setting)", nullptr,
     [](Form1& f, std::string_view) { f.CBRepeaters.setValue(0); }},
    {"--trace", "", "write Trace.txt in the data folder (started afresh when switched on)", nullptr,
     [](Form1& f, std::string_view) { f.CBTrace.setValue(1); }},
    {"--no-trace", "", "write no trace file", nullptr,
     [](Form1& f, std::string_view) { f.CBTrace.setValue(0); }},
    {"--spot-host", "HOST",
     "send spots to HOST (a name or an address; always port 7350); \"\" for the built-in "
     "host",
     spotHostRefusal, enterSpotHost},
};

}  // namespace

std::span<const StationOption> stationOptions() {
    return kStationOptions;
}

}  // namespace brenlow
