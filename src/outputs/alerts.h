#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/station_events.h"
#include "dx/dx_records.h"
#include "platform/clock.h"

namespace brenlow {

// What an alert tells.
struct AlertFacts {
    enum class Cause : uint8_t { kSpotted, kBestOfDay, kOpening };
    Cause cause = Cause::kSpotted;
    std::string mmsi;  // nine digits
    std::string name;  // may be empty
    std::string locator;
    int32_t km = 0;
    int32_t bearingDegrees = 0;  // whole degrees, 0..359
    LocalTime time{};
};

// The alert command's arguments, in this order: MMSI, name, locator, km, bearing, time
// ("yyyy-mm-dd hh:mm:ss", local). For an opening: "", "OPENING <its line>", "", the farthest
// km, the sector's middle bearing, time.
std::vector<std::string> alertArguments(const AlertFacts& facts);
// One line for a notification's title and body.
std::string alertTitle(const AlertFacts& facts);
std::string alertBody(const AlertFacts& facts);

// When a reception at or beyond the alert distance is spotted, or beats the day's best, it
// raises an alert, within the limits: one per ship and kLimitPerHour in all over any sliding
// hour. The day's best is kept here, per local day, since the run's record only resets by hand.
class AlertRule final : public StationEvents {
  public:
    static constexpr int kLimitPerHour = 10;

    using Raise = std::function<void(const AlertFacts&)>;
    AlertRule(int32_t alertKm, Raise raise, bool onOpenings = false)
        : alertKm_(alertKm), onOpenings_(onOpenings), raise_(std::move(raise)) {}

    void reception(const ReceptionEvent& event) override;
    // An opening's start, when asked for; one per sector an hour, within the same hourly limit.
    void opening(const OpeningEvent& event) override;

    // Alerts held back by the limits, for the curious.
    uint64_t suppressed() const { return suppressed_; }

  private:
    int32_t alertKm_;
    bool onOpenings_;
    Raise raise_;
    std::chrono::local_days day_{};
    KeptRecord dayBest_;
    std::unordered_map<int32_t, LocalTime> lastPerShip_;
    std::deque<LocalTime> recent_;
    uint64_t suppressed_ = 0;

    bool allowed(int32_t mmsi, LocalTime now);
};

}  // namespace brenlow
