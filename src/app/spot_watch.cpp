/*
 * Counts DX receptions and spot outcomes, and turns the outcomes into outage messages. spot()
 * drives this through failing_: tell_ is called on the first failure and on the first success
 * after it, not in between. state() and statusText() read the same fields and ask host_() afresh,
 * so they name the host as it is now.
 */
#include "app/spot_watch.h"

#include "spots/spot_service.h"

namespace brenlow {

std::string spotDestination(std::string_view host) {
    // A colon in the name marks an IPv6 address; the brackets keep its colons apart from the one
    // before the port.
    const std::string name = spotHostFor(host);
    std::string text = name.find(':') != std::string::npos ? "[" + name + "]" : name;
    text += ':';
    text += std::to_string(kSpotServicePort);
    return text;
}

void SpotWatch::reception(const ReceptionEvent& event) {
    if (event.dx()) {
        ++counts_.dx;
    }
}

void SpotWatch::spot(const SpotOutcome& spot) {
    if (spot.sent) {
        ++counts_.spotsSent;
        if (failing_) {
            failing_ = false;
            tell_("spots go out to " + spotDestination(host_()) + " again (" +
                  std::to_string(failedInOutage_) + " not sent)");
        }
        return;
    }
    // Holding a spot leaves failing_ and error_ alone, so an outage begun earlier is still open
    // when spots are switched on again.
    if (off_) {
        ++counts_.spotsHeld;
        return;
    }
    ++counts_.spotsFailed;
    error_ = spot.error;
    if (!failing_) {
        failing_ = true;
        failedInOutage_ = 0;
        tell_("a spot could not be sent to " + spotDestination(host_()) + ": " + spot.error +
              "; it is counted as the window counts it, logged as not sent, and this is said "
              "again when spots go out");
    }
    // Reached by the outage's first failure too: three failures and then a success tell "(3 not
    // sent)".
    ++failedInOutage_;
}

SpotState SpotWatch::state() const {
    return {spotDestination(host_()), off_, failing_, error_, counts_.spotsFailed};
}

std::string SpotWatch::statusText() const {
    if (off_) {
        return "Spots off (--no-spots)";
    }
    std::string text = "Spots to " + spotDestination(host_());
    if (failing_) {
        text += " FAILING: " + error_;
    }
    if (counts_.spotsFailed > 0) {
        text += " (" + std::to_string(counts_.spotsFailed) + " not sent)";
    }
    return text;
}

}  // namespace brenlow
