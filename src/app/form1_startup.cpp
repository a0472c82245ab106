#include <string>
#include <string_view>

#include "ais/mod_ais.h"
#include "app/form1.h"
#include "app/version.h"
#include "settings/settings_store.h"

namespace brenlow {
namespace {

// A box whose key is missing shows what the profile functions give for one.
constexpr const char* kMissingText = "?";

}  // namespace

void Form1::Form_Load() {
    const Form1Services& sv = services();
    if (dataFolder.empty()) {
        dataFolder = sv.appDataBase + "/Brenlow";
    }
    iniPath = dataFolder + "/config.ini";
    trace.setDataFolder(dataFolder);
    // Without the folder nothing can be kept: the station is told why once, here, before
    // whatever else start-up has to say.
    if (!sv.fs.isDirectory(dataFolder) && !sv.fs.createDirectory(dataFolder)) {
        sv.dialogs.MsgBox("Cannot create the data folder " + dataFolder + ": " +
                          sv.fs.whyNoDirectory(dataFolder) + ". Settings will not be saved.");
    }
    SettingsStore store(sv.fs, iniPath);
    if (!sv.fs.isFile(iniPath)) {
        store.writeFirstStart();
    }
    // Without a readable config.ini (no writable data folder) the window still opens with
    // the first-start settings instead of a row of missing ones.
    const bool stored = sv.fs.readFile(iniPath).has_value();
    const auto get = [&]<class T>(const SettingKey<T>& key) -> T {
        return stored ? store.get(key) : key.parse(key.firstStart);
    };
    // A file an older version made lacks these: start-up adds them, in this order.
    constexpr const SettingRow* kAddedWhenMissing[] = {&kAllowRepeatersKey, &kMinDistanceKey};
    for (const SettingRow* added : kAddedWhenMissing) {
        if (stored && !store.read(added->name)) {
            store.write(added->name, *added->firstStart);
        }
    }

    StationSettings settings;
    settings.udpPort = get(kUdpPortKey).value_or(kMissingText);
    settings.trace = get(kTraceKey);
    settings.callsign = get(kMyStationIdKey).value_or(kMissingText);
    settings.locator = get(kMyLocatorKey).value_or(kMissingText);
    settings.qrgIndex = get(kMyQrgKey);
    settings.monitorOnStartup = get(kMonitorOnStartupKey);
    settings.repeaters = get(kAllowRepeatersKey);
    settings.minDistanceKm = get(kMinDistanceKey).value_or(kMinDistanceChoicesKm[0]);
    startUp(settings);
    trace.WriteTrace(caption);

    // Start-up never writes SpotHost: it is there for a station to point spots elsewhere.
    setSpotHost(get(kSpotHostKey).value_or(""));
    sv.winsock2.Bind();
}

void Form1::startUp(const StationSettings& settings) {
    modAIS::INIT_AISTABLES();
    // Setting the controls raises their clicks: while loading, those save nothing.
    loadingSettings = true;
    spotsSince = services().clock.now();
    spotsSent_ = 0;
    programVersion = programVersionText();
    caption = "Brenlow - V " + programVersion;
    trace.setFirstLine(caption);

    TBUdpPort.setText(settings.udpPort);
    CBTrace.setValue(settings.trace ? 1 : 0);
    TBCallsign.setText(settings.callsign);
    TBLocator.setText(settings.locator);
    CBQRG.setListIndex(settings.qrgIndex);
    // Monitoring starts before the last two are set, so its message finds them as they were.
    if (settings.monitorOnStartup) {
        CBAutoMon.setValue(1);
        CStart_Click();
    }
    CBRepeaters.setValue(settings.repeaters ? 1 : 0);
    CBDistance.setListIndex(minDistanceEntry(settings.minDistanceKm).value_or(0));
    loadingSettings = false;
}

}  // namespace brenlow
