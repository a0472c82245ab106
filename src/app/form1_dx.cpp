// Form1's handlers on the road of one datagram, and the clicks of the DX and spots panes.
#include <exception>

#include "app/form1.h"
#include "receiver/datagram_intake.h"
#include "receiver/sentence_handler.h"

namespace brenlow {

void Form1::Winsock1_DataArrival(std::string_view datagram) {
    try {
        if (takeDatagram(datagram, TBLog, trace, currentPayload, currentChannel) ==
            kSentenceComplete) {
            PARSE_MESSAGE();
        }
    } catch (const std::exception&) {
        // Out of memory on the way: this datagram is lost, the next one is handled afresh.
    }
    lastFrameTime = services_.clock.now();
    if (dataArrivalDone) {
        dataArrivalDone();
    }
}

void Form1::PARSE_MESSAGE() {
    dxEvaluation.evaluate(decoder, currentPayload, currentChannel);
}

void Form1::LBestDX_Click() {
    services_.dialogs.MsgBox(dxRecords.bestDirectMessage());
}

void Form1::CBResetDx_Click() {
    dxRecords.reset();
}

void Form1::CBResetSpots_Click() {
    spotSender.resetCount();
}

}  // namespace brenlow
