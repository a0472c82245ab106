#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ais/cls_ais.h"
#include "app/controls.h"
#include "app/station_events.h"
#include "dx/consistency_checks.h"
#include "dx/dx_evaluation.h"
#include "dx/dx_records.h"
#include "dx/tracked_ships.h"
#include "geo/bearing_cache.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/sockets.h"
#include "platform/trace_log.h"
#include "settings/settings_checks.h"
#include "spots/spot_sender.h"

namespace brenlow {

// What the platform hands the window: nothing in Form1 reaches for anything else.
struct Form1Services {
    const Clock& clock;
    FileSystem& fs;
    ReceiveSocket& winsock1;
    SpotSocket& winsock2;
    Dialogs& dialogs;
    Shell& shell;
    // The watchdog's pause: runs `resume` after `milliseconds`, without holding up the event
    // loop meanwhile. Tests pass one that moves a fake clock and resumes at once.
    std::function<void(int milliseconds, std::function<void()> resume)> pauseThen;
    // The per-user application-data base folder ($XDG_CONFIG_HOME or $HOME/.config).
    std::string appDataBase;
};

// The station's settings as the window holds them: what start-up enters into the controls and
// what code outside the window reads instead of the controls.
struct StationSettings {
    std::string udpPort;  // as the box holds it, checked when monitoring starts
    std::string callsign;
    std::string locator;
    int qrgIndex = 1;  // the entry of kQrgChoices
    int32_t minDistanceKm = kMinDistanceChoicesKm[0];
    bool repeaters = false;
    bool trace = false;
    bool monitorOnStartup = false;
    bool operator==(const StationSettings&) const = default;
};

// The main window, toolkit-free: its controls are models that a view mirrors, and its
// handlers are plain member functions that the view, the headless runner, the replay tool
// and the tests call alike.
class Form1 {
  public:
    explicit Form1(Form1Services services);
    Form1(const Form1&) = delete;
    Form1& operator=(const Form1&) = delete;

    // ---- Controls -------------------------------------------------------------------
    std::string caption;  // the window caption
    TextBox TBCallsign, TBLocator, TBUdpPort;
    ComboBox CBQRG, CBDistance;
    CheckBox CBAutoMon, CBRepeaters, CBTrace;
    Button CStart, CBResetDx, CBResetSpots, CBHelpCallsign, Command2;
    Label LViewTrace, LBestDX, LNumSpots, Label7;
    TextPane TBLog, TBDX, TBSpots;
    Timer TimerRX;

    // ---- State shared by the stages ----------------------------------------------------
    std::string currentPayload;
    std::string currentChannel;
    LocalTime lastFrameTime{};
    std::string programVersion;
    bool loadingSettings = false;
    LocalTime spotsSince{};
    std::string dataFolder;  // set before Form_Load to keep the files elsewhere
    std::string iniPath;
    TraceLog trace;

    // ---- DX evaluation and spots: the stages of one datagram's road, wired in the constructor
    std::unique_ptr<cls_AIS> decoder;  // made on first use, kept for the run
    TrackedShips trackedShips;
    DxRecords dxRecords;
    SpotSender spotSender;
    ConsistencyChecks consistencyChecks;
    DxEvaluation dxEvaluation;

    // ---- The face for code outside the window ----------------------------------------------
    StationSettings settings() const;
    bool monitoring() const { return monitoring_; }
    // The watchdog stopped monitoring and starts it again at the end of its pause.
    bool restarting() const { return restartPending_; }
    int32_t spotsSent() const { return spotsSent_; }
    // Where spots go: the configured host, else the service's.
    const std::string& spotHost() const { return spotHost_; }
    // Points spots at `host` ("" for the service's) and says so in Label7.
    void setSpotHost(std::string_view host);

    // ---- Observers: told what the stages decided, as it is shown -------------------------
    void addObserver(StationEvents& observer);
    void removeObserver(StationEvents& observer);

    // ---- Ship names heard beside the road, from static data ------------------------------
    // The last name heard for a ship, "" when none; null when nothing keeps names.
    std::function<std::string_view(int32_t mmsi)> knownShipName;
    // A spot whose message carries no name takes the known name (config.ini's SpotNames=1).
    bool spotKnownNames = false;
    // The name a reception shows: its message's own, else the known one.
    std::string_view shipNameOf(const Reception& r) const {
        return !r.shipName.empty() || !knownShipName ? std::string_view(r.shipName)
                                                     : knownShipName(r.mmsi);
    }

    // ---- Grid squares worked, kept by the station -------------------------------------------
    // Tells that a reception worked its grid square; true when the square was never worked
    // before. Null when nothing keeps the squares.
    std::function<bool(std::string_view square)> squareWorked;

    // ---- Events ----------------------------------------------------------------------
    // Start-up from config.ini: the data folder, the settings, the spot host.
    void Form_Load();
    // Start-up from given settings, which are entered into the controls without being saved;
    // monitoring starts when they ask for it. Form_Load passes config.ini's, the replay its own.
    void startUp(const StationSettings& settings);
    void Winsock1_DataArrival(std::string_view datagram);
    void CStart_Click();
    void TimerRX_Timer();
    void CBAutoMon_Click();
    void CBRepeaters_Click();
    void CBQRG_Click();
    void CBDistance_Click();
    void CBTrace_Click();
    void TBCallsign_LostFocus();
    void TBLocator_LostFocus();
    void TBUdpPort_LostFocus();
    void LBestDX_Click();
    void CBResetDx_Click();
    void CBResetSpots_Click();
    void LViewTrace_Click();
    void CBHelpCallsign_Click();
    void Command2_Click();

    // ---- Procedures --------------------------------------------------------------------
    void PARSE_MESSAGE();

    const Form1Services& services() const { return services_; }

  private:
    Form1Services services_;
    std::vector<StationEvents*> observers_;
    std::string dxLine_;       // the last DX line shown, kept for its storage
    bool monitoring_ = false;  // CStart's caption says so
    // Cleared by any click on CStart during the pause: the user's choice stands.
    bool restartPending_ = false;
    int32_t spotsSent_ = 0;
    std::string spotHost_;
    BearingCache bearings_;

    template <class Call>
    void tellObservers(const Call& call) {
        for (StationEvents* observer : observers_) {
            call(*observer);
        }
    }
    void showDecision(const DxDecision& d, const SpotOutcome* spot);
    void showSpot(const Reception& r, const SpotOutcome& spot);
    void startupNotice();
    void setBestCaption(std::string caption);
    void setCountCaption(std::string caption);
};

}  // namespace brenlow
