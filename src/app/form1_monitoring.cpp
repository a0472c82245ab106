/*
 * Starts and stops listening for datagrams, and restarts it after a long silence. One handler does
 * both, choosing by monitoring_, and the watchdog timer restarts by calling it twice with a pause
 * between. The silence is measured from lastFrameTime, which each arriving datagram renews.
 */
#include <string>
#include <string_view>
#include <utility>

#include "app/form1.h"
#include "settings/basic_text.h"
#include "settings/settings_checks.h"

namespace brenlow {
namespace {

constexpr std::string_view kStartCaption = "&Start monitoring";
constexpr std::string_view kStopCaption = "&Stop monitoring";

// The count must exceed this: with a last frame at 12:00:50, a tick at 12:05:10 counts 5 minute
// boundaries and waits, one at 12:06:10 counts 6 and restarts.
constexpr int kSilentMinutesBeforeRestart = 5;
constexpr int kRestartPauseMs = 5000;

void lockTextBoxes(Form1& form, bool locked) {
    form.TBCallsign.setEnabled(!locked);
    form.TBLocator.setEnabled(!locked);
    form.TBUdpPort.setEnabled(!locked);
}

void lockLists(Form1& form, bool locked) {
    form.CBQRG.setEnabled(!locked);
    form.CBDistance.setEnabled(!locked);
}

}  // namespace

void Form1::CStart_Click() {
    const Form1Services& sv = services();
    restartPending_ = false;
    if (monitoring_) {
        sv.winsock1.Close();
        monitoring_ = false;
        CStart.setCaption(std::string(kStartCaption));
        lockTextBoxes(*this, false);
        lockLists(*this, false);
        TimerRX.setEnabled(false);
        return;
    }

    // The first refusal is shown and ends the start with nothing changed. Passing the port check
    // is also what allows the unchecked dereference of port below.
    for (const std::string& refusal :
         {callsignRefusal(TBCallsign.text()), locatorRefusal(TBLocator.text()),
          udpPortRefusal(TBUdpPort.text())}) {
        if (!refusal.empty()) {
            sv.dialogs.MsgBox(refusal);
            return;
        }
    }
    const auto port = udpPortNumber(TBUdpPort.text());
    sv.winsock1.setLocalPort(*port);
    if (const auto error = sv.winsock1.Bind()) {
        if (error->number == kErrorPortInUse) {
            sv.dialogs.MsgBox("UDP port " + TBUdpPort.text() +
                              " is in use. Make sure that another copy of Brenlow is not already "
                              "running and that no other application is using that port");
        } else {
            sv.dialogs.MsgBox("Error in socket bind: " + std::to_string(error->number) + " - " +
                              error->description);
        }
        return;
    }
    monitoring_ = true;
    CStart.setCaption(std::string(kStopCaption));
    lockTextBoxes(*this, true);
    // Silence counts from the start; an old time left here would make the first tick restart
    // again.
    lastFrameTime = sv.clock.now();
    TimerRX.setEnabled(true);
    lockLists(*this, true);
}

void Form1::TimerRX_Timer() {
    const Form1Services& sv = services();
    if (!monitoring_ || minuteCount(lastFrameTime, sv.clock.now()) <= kSilentMinutesBeforeRestart) {
        return;
    }
    trace.WriteTrace(
        "** More than 5 minutes since last frame was received. Force restart monitoring **");
    CStart_Click();
    // Set after the click, since CStart_Click clears it. A click by the user during the pause
    // clears it too, and resume then does nothing.
    restartPending_ = true;
    auto resume = [this] {
        if (restartPending_ && !monitoring_) {
            CStart_Click();
        }
    };
    if (sv.pauseThen) {
        sv.pauseThen(kRestartPauseMs, std::move(resume));
    } else {
        resume();
    }
}

}  // namespace brenlow
