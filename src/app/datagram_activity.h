#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "app/station_events.h"
#include "platform/clock.h"

namespace brenlow {

// Counts the datagrams Form1 shows, for the status bar: how many in the last minute and when
// the last one came. Per-second buckets keep a flood as cheap as a trickle.
class DatagramActivity final : public StationEvents {
  public:
    // Every datagram the station receives, at the time it was received.
    void datagram(const DatagramHeard& heard) override { note(heard.time); }
    void note(LocalTime t);

    // Datagrams in the 60 seconds up to `now` (the current second included).
    int64_t lastMinute(LocalTime now) const;
    std::optional<LocalTime> last() const { return last_; }

  private:
    static constexpr int kSeconds = 60;
    struct Bucket {
        int64_t second = INT64_MIN;
        int64_t count = 0;
    };
    std::array<Bucket, kSeconds> buckets_{};
    std::optional<LocalTime> last_;
};

}  // namespace brenlow
