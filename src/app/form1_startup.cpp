#include <string>
#include <string_view>

#include "ais/mod_ais.h"
#include "app/basic_text.h"
#include "app/form1.h"
#include "app/settings_store.h"
#include "app/version.h"
#include "spots/spot_service.h"

namespace brenlow {
namespace {

constexpr SettingsStore::Entry kFirstStartSettings[] = {
    {"UdpPort", "4158"}, {"MonitorOnStarup", "0"}, {"Trace", "0"},         {"MyStationId", ""},
    {"MyLocator", ""},   {"MyQRG", "1"},           {"MinDistance", "300"},
};

char firstChar(std::string_view s) {
    return s.empty() ? '\0' : s.front();
}

// The list entry whose item data is the number a stored distance begins with. A value that
// matches none (edited by hand, or from another version) shows the default entry; the file
// keeps it until the user picks a distance.
int distanceItem(const ComboBox& list, std::string_view stored) {
    const double km = Val(stored);
    for (std::size_t i = 0; i < list.items().size(); ++i) {
        if (static_cast<double>(list.items()[i].itemData) == km) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

}  // namespace

void Form1::Form_Load() {
    const Form1Services& sv = services();
    modAIS::INIT_AISTABLES();
    loadingSettings = true;
    spotsSince = sv.clock.now();
    spotsSent = 0;
    programVersion = programVersionText();
    caption = "Brenlow - V " + programVersion;

    if (dataFolder.empty()) {
        dataFolder = sv.appDataBase + "/Brenlow";
    }
    iniPath = dataFolder + "/config.ini";
    trace.setDataFolder(dataFolder);
    trace.setFirstLine(caption);
    // Without the folder nothing can be kept: the station is told why once, here, before
    // whatever else start-up has to say.
    if (!sv.fs.isDirectory(dataFolder) && !sv.fs.createDirectory(dataFolder)) {
        sv.dialogs.MsgBox("Cannot create the data folder " + dataFolder + ": " +
                          sv.fs.whyNoDirectory(dataFolder) + ". Settings will not be saved.");
    }
    SettingsStore store(sv.fs, iniPath);
    if (!sv.fs.isFile(iniPath)) {
        store.writeAll(kFirstStartSettings);
    }
    // Without a readable config.ini (no writable data folder) the window still opens with
    // the first-start settings instead of a row of "?".
    const bool stored = sv.fs.readFile(iniPath).has_value();
    auto read = [&](std::string_view key) -> std::string {
        if (stored) {
            return store.read(key);
        }
        for (const auto& entry : kFirstStartSettings) {
            if (entry.key == key) {
                return std::string(entry.value);
            }
        }
        return "?";
    };

    TBUdpPort.setText(Trim(read("UdpPort")));
    if (firstChar(read("Trace")) == '1') {
        CBTrace.setValue(1);
    }
    TBCallsign.setText(Trim(read("MyStationId")));
    TBLocator.setText(Trim(read("MyLocator")));
    const char qrg = firstChar(read("MyQRG"));
    CBQRG.setListIndex(qrg == '0' ? 0 : qrg == '1' ? 1 : 2);
    if (firstChar(read("MonitorOnStarup")) == '1') {
        CBAutoMon.setValue(1);
        CStart_Click();
    }
    const std::string repeaters = read("AllowRepeaters");
    if (firstChar(repeaters) == '?') {
        store.write("AllowRepeaters", "0");
    } else if (firstChar(repeaters) == '1') {
        CBRepeaters.setValue(1);
    }
    const std::string minDistance = read("MinDistance");
    if (firstChar(minDistance) == '?') {
        store.write("MinDistance", "300");
        CBDistance.setListIndex(0);
    } else {
        CBDistance.setListIndex(distanceItem(CBDistance, minDistance));
    }

    trace.WriteTrace(caption);
    loadingSettings = false;

    // Start-up never writes SpotHost: it is there for a station to point spots elsewhere.
    sv.winsock2.setRemoteHost(spotHostFor(Trim(read("SpotHost"))));
    sv.winsock2.Bind();
}

}  // namespace brenlow
