/*
 * Builds the window's model: the constructor connects the processing stages to one another, fills
 * the lists and captions, then ties each control's event to a member function. Values are entered
 * before the handlers are attached, so filling the controls runs none of them. Afterwards
 * settings() reads the controls back as one value, and setSpotHost() redirects spots.
 */
#include "app/form1.h"

#include <utility>

#include "settings/settings_checks.h"
#include "spots/spot_service.h"

namespace brenlow {

// Members are built in the order the header declares them, not the order written here. A stage
// must therefore be declared after those it is handed, and services_ after them all, because
// moving from the parameter comes last.
Form1::Form1(Form1Services services)
    : trace(services.clock, services.fs),
      trackedShips(services.clock, trace),
      dxRecords(trackedShips, services.clock),
      spotSender(services.winsock2, trace),
      consistencyChecks(trackedShips, trace, services.clock),
      dxEvaluation(dxRecords, consistencyChecks, trace),
      services_(std::move(services)),
      spotHost_(kSpotServiceHost) {
    TBCallsign.maxLength = static_cast<int>(kCallsignMaxLength);
    TBLocator.maxLength = static_cast<int>(kLocatorLength);

    for (const char* qrg : kQrgChoices) {
        CBQRG.addItem(qrg);
    }
    for (int32_t km : kMinDistanceChoicesKm) {
        CBDistance.addItem(
            std::to_string(km) + (km == kMinDistanceChoicesKm[0] ? " km (default)" : " km"), km);
    }

    CStart.setCaption("&Start monitoring");
    CBResetDx.setCaption("< Reset");
    CBResetSpots.setCaption("< Reset");
    CBHelpCallsign.setCaption("?");
    Command2.setCaption("?");
    LViewTrace.setCaption("View it");
    LBestDX.setCaption("....");
    // startupNotice() recognises this caption by its first word, "Spots", and leaves any other
    // caption alone.
    LNumSpots.setCaption(
        "Spots won't be sent immediately. Wait while the program checks consistency of data");
    TimerRX.intervalMs = 60000;

    // Settings, monitoring, watchdog and help links.
    Label7.setCaption(std::string("DX spots sent to ") + kSpotServiceWebDomain);
    CStart.Click = [this] { CStart_Click(); };
    TimerRX.Tick = [this] { TimerRX_Timer(); };
    CBAutoMon.Click = [this] { CBAutoMon_Click(); };
    CBRepeaters.Click = [this] { CBRepeaters_Click(); };
    CBQRG.Click = [this] { CBQRG_Click(); };
    CBDistance.Click = [this] { CBDistance_Click(); };
    // Tracing follows the check box from the moment its value changes.
    CBTrace.Click = [this] {
        // CBTrace_Click returns early while settings load, so the switch is made here, where
        // start-up reaches it too.
        trace.setEnabled(CBTrace.checked());
        CBTrace_Click();
    };
    TBCallsign.LostFocus = [this] { TBCallsign_LostFocus(); };
    TBLocator.LostFocus = [this] { TBLocator_LostFocus(); };
    TBUdpPort.LostFocus = [this] { TBUdpPort_LostFocus(); };
    LViewTrace.Click = [this] { LViewTrace_Click(); };
    CBHelpCallsign.Click = [this] { CBHelpCallsign_Click(); };
    Command2.Click = [this] { Command2_Click(); };

    LBestDX.Click = [this] { LBestDX_Click(); };
    CBResetDx.Click = [this] { CBResetDx_Click(); };
    CBResetSpots.Click = [this] { CBResetSpots_Click(); };
}

// The values are matched to StationSettings by position, so both orders must change together.
StationSettings Form1::settings() const {
    return {TBUdpPort.text(),
            TBCallsign.text(),
            TBLocator.text(),
            CBQRG.listIndex(),
            CBDistance.selectedItemData(),
            CBRepeaters.checked(),
            CBTrace.checked(),
            CBAutoMon.checked()};
}

// An empty host shows the web domain in Label7, while the socket gets what spotHostFor makes of
// it.
void Form1::setSpotHost(std::string_view host) {
    spotHost_ = spotHostFor(host);
    services_.winsock2.setRemoteHost(spotHost_);
    Label7.setCaption("DX spots sent to " +
                      std::string(host.empty() ? kSpotServiceWebDomain : host));
}

}  // namespace brenlow
