/*
 * Keeps config.ini in step with the controls: each change is written at once under its own key.
 * The Click handlers save nothing while loadingSettings is set, because start-up raises them by
 * filling the controls. The help and folder links at the end only open dialogs, a folder or a
 * page.
 */
#include <string>
#include <string_view>

#include "app/form1.h"
#include "geo/locator.h"
#include "settings/basic_text.h"
#include "settings/settings_store.h"
#include "spots/spot_service.h"

namespace brenlow {
namespace {

void save(const Form1& form, const SettingRow& key, std::string_view value) {
    SettingsStore(form.services().fs, form.iniPath).write(key.name, value);
}

std::string_view flag(const CheckBox& box) {
    return box.checked() ? "1" : "0";
}

}  // namespace

void Form1::CBAutoMon_Click() {
    if (!loadingSettings) {
        save(*this, kMonitorOnStartupKey, flag(CBAutoMon));
    }
}

void Form1::CBRepeaters_Click() {
    if (!loadingSettings) {
        save(*this, kAllowRepeatersKey, flag(CBRepeaters));
    }
}

// The list position is stored, not the entry's text, so reordering kQrgChoices would change what
// existing files mean.
void Form1::CBQRG_Click() {
    if (!loadingSettings) {
        save(*this, kMyQrgKey, std::to_string(CBQRG.listIndex()));
    }
}

void Form1::CBDistance_Click() {
    // With nothing selected there is no distance to keep.
    if (!loadingSettings && CBDistance.listIndex() >= 0) {
        // Kilometres are stored here rather than the position; startUp finds the entry again
        // through minDistanceEntry.
        save(*this, kMinDistanceKey, std::to_string(CBDistance.selectedItemData()));
    }
}

void Form1::CBTrace_Click() {
    if (loadingSettings) {
        return;
    }
    if (!CBTrace.checked()) {
        save(*this, kTraceKey, "0");
        return;
    }
    // Switching tracing on starts a fresh file that opens with the caption.
    services().fs.removeFile(trace.tracePath());
    save(*this, kTraceKey, "1");
    trace.WriteTrace(caption);
}

void Form1::TBCallsign_LostFocus() {
    TBCallsign.setText(UCase(TBCallsign.text()));
    save(*this, kMyStationIdKey, TBCallsign.text());
}

// The box keeps a locator that fails the check, in capitals, but the file keeps its earlier one.
// For example, "jm19hn" is shown and saved as "JM19HN".
void Form1::TBLocator_LostFocus() {
    TBLocator.setText(UCase(TBLocator.text()));
    if (IsValidLocator(TBLocator.text())) {
        save(*this, kMyLocatorKey, TBLocator.text());
    }
}

// Saved as typed; the port is checked only when CStart_Click starts monitoring.
void Form1::TBUdpPort_LostFocus() {
    save(*this, kUdpPortKey, TBUdpPort.text());
}

void Form1::LViewTrace_Click() {
    services().shell.openFolder(dataFolder);
}

void Form1::CBHelpCallsign_Click() {
    services().dialogs.MsgBox(
        "Enter your amateur radio callsign. If you don't have one then choose a combination of "
        "letters and numbers up to 8 characters");
}

void Form1::Command2_Click() {
    if (services().dialogs.MsgBoxYesNo(
            "Enter your QTH locator / grid square (six characters, like JM19HN, MN23AB...) Would "
            "you like to calculate it using Google Maps?")) {
        services().shell.openUrl(kLocatorHelpUrl);
    }
}

}  // namespace brenlow
