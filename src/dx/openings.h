#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/azimuthal.h"
#include "platform/clock.h"

namespace brenlow {

// An opening of one 10-degree sector: DX far beyond what the station usually hears there.
struct OpeningEvent {
    bool started = true;  // false: it has ended
    LocalTime time{};     // when it was seen to start or to end
    int sector = 0;       // the sector's first bearing, degrees: 0, 10 ... 350
    int32_t km = 0;       // the farthest in the last hour (start), at its peak (end)
    int32_t usualKm = 0;
    double ratio = 0;   // km / usualKm
    int ships = 0;      // ships beyond the threshold: in the last hour (start), in all (end)
    LocalTime since{};  // when it started
};

// "N", "NE" ... "NW": the point of the compass nearest the sector's middle.
std::string_view compassPoint(int sectorDegrees);
// The compass point and the sector's bearings: "NE 40-50 deg".
std::string sectorText(int sectorDegrees);
// The text of an OPENING / OPENING END line, e.g. "NE 40-50 deg: 1234 km, usual 600 km,
// 2.1x, 3 ships".
std::string openingText(const OpeningEvent& e);
// The ratio as shown: one decimal.
std::string ratioText(double ratio);

// The usual range of each sector: the median of the hourly farthest km over the 30 days before
// the current hour, counting only hours in which the sector heard anything. A station with
// less than 3 days of history has no usual yet.
class UsualRange {
  public:
    using Hour = std::chrono::local_time<std::chrono::hours>;
    static constexpr std::chrono::hours kSpan{24 * 30};
    static constexpr std::chrono::hours kLeastHistory{24 * 3};

    // A position heard (or an hour kept in the log): the hour's farthest in its sector.
    void add(Hour hour, int sector, int32_t km);
    // Moves to `now`'s hour: drops hours beyond the span and works the medians out anew when
    // the hour has changed.
    void advance(LocalTime now);

    // Whole hours of history before the current one (0 when nothing was heard yet).
    int64_t historyHours() const;
    bool known() const { return historyHours() >= kLeastHistory.count(); }
    // The usual km of the sector (index 0-35), or nothing when it has none (yet).
    std::optional<int32_t> usualKm(int sectorIndex) const;
    // Every sector's usual km, -1 where there is none.
    const std::array<int32_t, kRangeSectors>& usual() const { return usual_; }

  private:
    struct HourKm {
        Hour hour{};
        std::array<int32_t, kRangeSectors> km{};
    };
    std::deque<HourKm> hours_;  // oldest first
    std::optional<Hour> first_;
    std::optional<Hour> current_;
    std::array<int32_t, kRangeSectors> usual_{};
    bool stale_ = true;

    HourKm& hourOf(Hour hour);
    void workOut();
};

// Tells when a sector opens and when it closes. An opening starts when, within the last 60
// minutes, at least two different ships were heard in the sector beyond `factor` times its
// usual km (they are DX, so beyond the minimum DX distance too); it ends when no such
// reception has come for 60 minutes. One bogus far position never opens a sector alone.
class OpeningDetector {
  public:
    static constexpr std::chrono::minutes kWindow{60};
    static constexpr int kShipsToOpen = 2;
    static constexpr double kDefaultFactor = 1.5;

    explicit OpeningDetector(std::function<void(const OpeningEvent&)> tell)
        : tell_(std::move(tell)) {}

    void setFactor(double factor) { factor_ = factor; }
    double factor() const { return factor_; }
    UsualRange& usual() { return usual_; }
    const UsualRange& usual() const { return usual_; }

    // Every accepted position with its sector; `dx` when it is a believable DX (its movement
    // passed the checks, or it is the ship's first).
    void position(LocalTime time, int32_t mmsi, int sectorIndex, int32_t km, bool dx);
    // Ends the openings that had no reception for an hour by `now`.
    void tick(LocalTime now);

    // "Opening: NE 1.9x" (several by falling ratio), "Opening: none", or why there is no
    // usual range yet.
    std::string statusText() const;
    // The sectors open now, as their start events were told (km and ships kept current).
    std::vector<OpeningEvent> open() const;

  private:
    struct Heard {
        LocalTime time{};
        int32_t mmsi = 0;
        int32_t km = 0;
    };
    struct Sector {
        std::deque<Heard> recent;  // beyond the threshold, within the window
        bool open = false;
        OpeningEvent event;          // its start, with the peak and ships so far
        std::vector<int32_t> ships;  // every ship of the opening
        LocalTime last{};            // its latest reception beyond the threshold
    };

    std::function<void(const OpeningEvent&)> tell_;
    double factor_ = kDefaultFactor;
    UsualRange usual_;
    std::array<Sector, kRangeSectors> sectors_{};
    bool anyHeard_ = false;  // some sector is open or has receptions within the window

    static int distinctShips(const std::deque<Heard>& heard);
};

// The factor a config text gives: a number above 1 ("2", "1.5"); the default otherwise, with
// a complaint when a text was given.
double parseOpeningFactor(std::string_view text, std::string& complaint);

}  // namespace brenlow
