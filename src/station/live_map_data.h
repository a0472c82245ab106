#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/station_events.h"
#include "dx/openings.h"
#include "geo/azimuthal.h"
#include "platform/clock.h"
#include "station/map_scene.h"
#include "station/range_table.h"
#include "station_log/name_cache.h"

namespace brenlow {

// Where the map's receptions and range come from. `changed` is raised when there is more to
// show; the view asks for a scene when it redraws.
class MapDataSource {
  public:
    virtual ~MapDataSource() = default;

    struct Query {
        std::chrono::seconds span{0};  // 0: everything kept
        LocalTime now{};
        std::string stationLocator;  // the centre; an unusable one puts it at 0, 0
    };
    virtual MapScene scene(const Query& query) const = 0;

    std::function<void()> changed;
};

// The map's data in memory: fed live as an observer of Form1's decisions, and open to
// receptions and hourly range from elsewhere (the station log at start) through add*.
class LiveMapData final : public MapDataSource, public StationEvents {
  public:
    // Beyond this many receptions the oldest are forgotten.
    static constexpr std::size_t kMaxDots = 100000;

    explicit LiveMapData(const Clock& clock) : clock_(clock) {}

    // A DX reception heard at `time`; `confirmedRecord` and `directRecord` say whether it set
    // the best confirmed or best direct DX then, and so holds it until another sets it or the
    // records are reset. The dot's age and record flags are the scene's to fill.
    void addReception(LocalTime time, MapDot dot, bool confirmedRecord, bool directRecord);

    MapScene scene(const Query& query) const override;

    // StationEvents: a DX becomes a dot, a position that widened the range redraws it. The
    // frames follow the window's records: a record set by a position that is no dot, or a
    // reset, leaves no dot framed.
    void reception(const ReceptionEvent& event) override;
    void recordsReset() override;
    // The sectors open now are shaded; an end clears its sector.
    void opening(const OpeningEvent& event) override;

    // Where the usual range comes from (the station's openings); none draws no usual.
    void setUsualRange(const UsualRange* usual) { usual_ = usual; }
    // Where the range comes from (the station's); none draws no range.
    void setRange(const RangeTable* range) { range_ = range; }
    // Where a live DX's name is read as a scene is made (the station's names, which the road's
    // names reach before the reception): no name is copied per DX.
    void setNames(const NameCache* names) { names_ = names; }

    std::size_t receptionCount() const { return ring_.size(); }

  private:
    // A DX in 64 bytes and no allocation, as most are never drawn: a live one keeps its
    // verdict for its mark, its locator is worked out from its position when it is drawn (as
    // the road works it out), its name is in the station's names; one read from the log keeps
    // its dot whole.
    struct Stored {
        LocalTime time;
        uint64_t id = 0;
        double latitude = 0, longitude = 0, bearing = 0;
        std::shared_ptr<const MapDot> logged;
        int32_t mmsi = 0;
        int16_t km = 0;
        DxVerdict verdict{};
        uint8_t relayed : 1 = 0, spotted : 1 = 0, newSquare : 1 = 0;
    };
    void keep(Stored stored, bool confirmedRecord, bool directRecord);
    using Hour = std::chrono::local_time<std::chrono::hours>;

    const Clock& clock_;
    // The newest kMaxDots, oldest first from head_: a ring that allocates nothing once full.
    std::vector<Stored> ring_;
    std::size_t head_ = 0;
    Stored& slot(std::size_t i) { return ring_[(head_ + i) % ring_.size()]; }
    const Stored& slot(std::size_t i) const { return ring_[(head_ + i) % ring_.size()]; }
    // The dot that holds a record now: the latest to set it, none after a reset.
    struct Holder {
        uint64_t id = 0;  // 0: none
        LocalTime time{};
        void take(uint64_t dot, LocalTime when) {
            if (when >= time) {
                id = dot;
                time = when;
            }
        }
    };
    uint64_t nextId_ = 1;
    Holder confirmedHolder_, directHolder_;
    std::map<int, MapOpening> open_;  // by sector
    const UsualRange* usual_ = nullptr;
    const RangeTable* range_ = nullptr;
    const NameCache* names_ = nullptr;
};

// Fills the map with what the station log at `path` holds of the 30 days before `now`: the DX
// receptions, so the map survives a restart. Reads with a connection of its own; a missing or
// unreadable log leaves the map as it is. Returns the receptions read.
std::size_t loadMapFromLog(LiveMapData& map, const std::string& path, LocalTime now);

// The periods the map offers, in the order of its list.
struct MapPeriod {
    const char* label;
    std::chrono::seconds span;  // 0: all
    const char* name;           // as the page asks for it
};
inline constexpr MapPeriod kMapPeriods[] = {
    {"Last hour", std::chrono::hours(1), "1h"},  {"Last 24 hours", std::chrono::hours(24), "24h"},
    {"Last 7 days", std::chrono::days(7), "7d"}, {"Last 30 days", std::chrono::days(30), "30d"},
    {"All", std::chrono::seconds(0), "all"},
};

}  // namespace brenlow
