#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "app/station_events.h"

namespace brenlow {

// Where spots go, as a message names it: "host:7350", "[::1]:7350".
std::string spotDestination(std::string_view host);

// The spots' state for a status bar, the web page and its API.
struct SpotState {
    std::string destination;  // spotDestination() of the host
    bool off = false;         // --no-spots: none leaves
    bool failing = false;     // the last spot could not be sent
    std::string error;        // why the last failed spot was not sent
    int64_t failed = 0;       // spots not sent this run (held back ones not counted)
};

// Counts what a run did and watches the spots. The window's count caption counts a spot that
// could not be sent as sent, as it always has; so a failure is told here, once per outage
// with the host and the reason, and once more when spots go out again.
class SpotWatch final : public StationEvents {
  public:
    struct Counts {
        int64_t datagrams = 0;  // datagrams and stream lines
        int64_t dx = 0;
        int64_t spotsSent = 0;
        int64_t spotsFailed = 0;
        int64_t spotsHeld = 0;  // while spots are off
    };

    // `host` tells the spot host as it stands; `tell` says a message (without line end).
    SpotWatch(std::function<std::string()> host, std::function<void(const std::string&)> tell)
        : host_(std::move(host)), tell_(std::move(tell)) {}

    void rawLine(std::string_view) override { ++counts_.datagrams; }
    void reception(const ReceptionEvent& event) override;
    void spot(const SpotOutcome& spot) override;

    // While on, spots are held back on purpose: neither failures nor told.
    void setSpotsOff(bool off) { off_ = off; }
    bool spotsOff() const { return off_; }

    const Counts& counts() const { return counts_; }
    SpotState state() const;
    // One short phrase for a status bar: "Spots to HOST:7350", "... FAILING: reason", "off".
    std::string statusText() const;

  private:
    std::function<std::string()> host_;
    std::function<void(const std::string&)> tell_;
    Counts counts_;
    bool off_ = false;
    bool failing_ = false;
    int64_t failedInOutage_ = 0;
    std::string error_;
};

}  // namespace brenlow
