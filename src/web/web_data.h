#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/spot_watch.h"
#include "app/station_events.h"
#include "geo/azimuthal.h"
#include "platform/clock.h"
#include "station/map_scene.h"
#include "station/station_status.h"
#include "station_log/log_batch.h"
#include "station_log/log_history.h"

namespace brenlow {

class Form1;
class Station;
class StationLog;

// One DX reception or spot as the web page gets it: its JSON event object (the object the
// --json event line prints) and what the API filters and draws by.
struct WebItem {
    LocalTime time{};
    std::string json;
    int32_t km = 0;
};

// The farthest accepted position of a 10-degree sector of bearing (sector 0: 0 up to 10
// degrees) within a period.
struct WebRangePoint {
    int sector = 0;
    int32_t km = 0;
    double lat = 0;
    double lon = 0;
    int32_t mmsi = 0;
    LocalTime time{};
    int64_t positions = 0;  // accepted positions of the sector within the period
};

// The page's status is the station's one snapshot.
using WebStatus = StationStatus;

// The best confirmed and the best direct (no repeater) DX, of today and of all time; the
// reception that set each, if any.
struct WebRecords {
    std::optional<WebItem> confirmedToday, directToday, confirmedAllTime, directAllTime;
};

// The station's usual range of each 10-degree sector (-1 where it has none yet) and the sectors
// open now, by their first bearing (0, 10 ... 350).
struct WebOpenings {
    std::array<int32_t, kRangeSectors> usualKm = filledUsual();
    std::vector<int> openSectors;

    static std::array<int32_t, kRangeSectors> filledUsual() {
        std::array<int32_t, kRangeSectors> km;
        km.fill(-1);
        return km;
    }
};

class OpeningDetector;
// The detector's usual range and the sectors it has open.
WebOpenings webOpenings(const OpeningDetector& openings);

// The station's hours as the page charts them: the hours asked for that have a row, oldest
// first, and the usual farthest km of an hour over the 30 days before the current one.
struct WebHistory {
    HistoryHourTime from{}, until{};  // the period: its first hour, and the hour after its last
    std::vector<HistoryHour> hours;
    std::optional<FarthestBand> usual;
    std::string usualNote;  // why there is no usual band; "" when there is one
};

// What the web page shows. The in-memory one below hears the station; one backed by the
// station log answers the same questions over days.
class WebData {
  public:
    virtual ~WebData() = default;
    virtual WebStatus status() const = 0;
    // Newest first, at most `limit`; only those after `since` when given.
    virtual std::vector<WebItem> dx(std::optional<LocalTime> since, std::size_t limit) const = 0;
    virtual std::vector<WebItem> spots(std::optional<LocalTime> since, std::size_t limit) const = 0;
    virtual WebRecords records() const = 0;
    // Per sector that had any, over the last `hours`.
    virtual std::vector<WebRangePoint> range(int hours) const = 0;
    // The openings' usual range and open sectors; none known by default.
    virtual WebOpenings sectorState() const { return {}; }
    // The last `hours` hours, the current one included, from the station log; nothing
    // without one.
    virtual WebHistory history(int /*hours*/) const { return {{}, {}, {}, {}, "no station log"}; }
    // The openings that started on `since` or later, newest first, at most `limit`.
    virtual std::vector<OpeningRow> openings(std::optional<std::chrono::local_days> /*since*/,
                                             std::size_t /*limit*/) const {
        return {};
    }

    // The map of the last `span`: one mark per ship of the period, with its range, usual range
    // and open sectors; nothing where the station keeps no map.
    virtual std::optional<MapScene> map(std::chrono::seconds /*span*/) const { return {}; }

    // Live: each new DX reception or spot, as its JSON object.
    std::function<void(std::string_view json)> onEvent;
};

// The page's data from what the station hears during this run, kept in memory: the latest
// DX receptions and spots, the records, and the range by hour and sector for 30 days.
class MemoryWebData final : public WebData, public StationEvents {
  public:
    static constexpr std::size_t kKeptItems = 2000;
    static constexpr int kKeptHours = 30 * 24;

    // `boundPort` tells the UDP port actually bound. Hears the station as its observer; the
    // range is the station's own.
    MemoryWebData(const Station& station, std::function<int()> boundPort);
    MemoryWebData(const MemoryWebData&) = delete;
    MemoryWebData& operator=(const MemoryWebData&) = delete;

    WebStatus status() const override;
    std::vector<WebItem> dx(std::optional<LocalTime> since, std::size_t limit) const override;
    std::vector<WebItem> spots(std::optional<LocalTime> since, std::size_t limit) const override;
    WebRecords records() const override;
    std::vector<WebRangePoint> range(int hours) const override;
    WebOpenings sectorState() const override;
    // Read from the log file as written, a second or so behind the station.
    WebHistory history(int hours) const override;
    std::vector<OpeningRow> openings(std::optional<std::chrono::local_days> since,
                                     std::size_t limit) const override;
    std::optional<MapScene> map(std::chrono::seconds span) const override;

    void reception(const ReceptionEvent& event) override;
    void spot(const SpotOutcome& spot) override;
    void opening(const OpeningEvent& event) override;

    // The whole status where the station's own is not all of it (the runtime's, with its
    // sockets and feeds); without it, the station's with the port `boundPort` tells.
    std::function<StationStatus()> statusSource;
    // The station log that the history and the openings are read from (opened read-only at
    // each question); none when empty.
    std::string logPath;
    // Takes in what the station log kept of the last 30 days' receptions and spots and the
    // records, so that a restart loses nothing; call before anything is heard. Throws
    // SqliteError.
    void seed(StationLog& log);

  private:
    const Station& station_;
    const Form1& form_;
    std::function<int()> boundPort_;
    std::deque<WebItem> dx_, spots_;  // oldest first
    WebRecords records_;

    LocalTime now() const;
    void keepRecords(const WebItem& item, const DxDecision& decision);
};

}  // namespace brenlow
