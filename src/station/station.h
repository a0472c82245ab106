#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "app/datagram_activity.h"
#include "app/form1.h"
#include "app/station_events.h"
#include "dx/openings.h"
#include "dx/worked_squares.h"
#include "receiver/static_data.h"
#include "station/live_map_data.h"
#include "station/range_table.h"
#include "station/station_status.h"
#include "station_log/name_cache.h"
#include "station_log/station_log_recorder.h"

namespace brenlow {

// The station, once, for every front end: the window's model (Form1), the ships' names heard
// in static data, the one name cache (seeded from the station log), the log and the
// observers. Everything received goes in at receive(); the window, the headless program, the
// replay, the fuzz targets and the benchmarks all drive this one road.
class Station {
  public:
    explicit Station(Form1Services services);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    Form1& form() { return form_; }
    const Form1& form() const { return form_; }
    const Clock& clock() const { return form_.services().clock; }

    // One datagram or stream line, received at `time` (now, on the station's clock, when not
    // given): it is read once for its kind and its names, then the road runs and the observers
    // hear what it decided.
    void receive(std::string_view datagram, LocalTime time);
    void receive(std::string_view datagram) { receive(datagram, clock().now()); }

    // Observers hear in the order they were added, after the station's own name keeping.
    void addObserver(StationEvents& observer);
    void removeObserver(StationEvents& observer);

    // Opens the station log, seeds the name cache from it and lets it hear the road. False
    // when it is off; its report has said why. A log given before is closed first.
    bool openLog(StationLogSettings settings);
    // Writes what is pending and closes the log, the openings still open ended in it at this
    // moment; nothing when none is open.
    void closeLog();
    // The log, or null when none was opened.
    StationLogRecorder* log() { return log_.get(); }
    const StationLogRecorder* log() const { return log_.get(); }

    // The last name heard of each ship, from static data on every feed and from the road.
    const NameCache& names() const { return names_; }

    // The sectors open far beyond the station's usual range (seeded from the log when it
    // opens); observers hear their starts and ends.
    OpeningDetector& openings() { return openings_; }
    const OpeningDetector& openings() const { return openings_; }

    // The range by hour and sector over the last 30 days, every face's one copy: seeded from
    // the log when it first opens, then every accepted position.
    const RangeTable& range() const { return range_; }

    // The DX of the last 30 days as the map draws them, whatever face draws it: seeded from
    // the log when it first opens, then every DX heard.
    LiveMapData& map() { return map_; }
    const LiveMapData& map() const { return map_; }

    // What the station knows of its own state now; the runtime adds its sockets' and feeds'.
    StationStatus status() const;

    // The grid squares worked, all time: seeded from the log when it opens, so a square is
    // new only once, whatever front end heard it and however often the program restarts.
    const WorkedSquares& squares() const { return squares_; }

    // An observer for as long as this lives.
    class Listening {
      public:
        Listening(Station& station, StationEvents& observer)
            : station_(station), observer_(observer) {
            station_.addObserver(observer_);
        }
        ~Listening() { station_.removeObserver(observer_); }
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

      private:
        Station& station_;
        StationEvents& observer_;
    };

  private:
    // Hears the names the road decodes, before any observer hears the reception.
    class NameListener final : public StationEvents {
      public:
        explicit NameListener(Station& station) : station_(station) {}
        void shipName(int32_t mmsi, std::string_view name) override {
            station_.heardName(mmsi, name);
        }

      private:
        Station& station_;
    };

    // Hears every position for the openings, before any observer hears the reception.
    class PositionListener final : public StationEvents {
      public:
        explicit PositionListener(Station& station) : station_(station) {}
        void reception(const ReceptionEvent& event) override;

      private:
        Station& station_;
    };

    void heardName(int32_t mmsi, std::string_view name);
    void seedOpenings();
    void seedSquares();
    // Tells the observers the openings seen while the road ran, once it has ended.
    void tellOpenings();

    Form1 form_;
    NameCache names_;
    StaticDataReader staticData_;
    NameListener nameListener_{*this};
    PositionListener positionListener_{*this};
    std::vector<StationEvents*> observers_;
    std::vector<OpeningEvent> openingsSeen_;
    OpeningDetector openings_{[this](const OpeningEvent& e) { openingsSeen_.push_back(e); }};
    WorkedSquares squares_;
    RangeTable range_;
    bool rangeSeeded_ = false;
    LiveMapData map_{clock()};
    bool mapSeeded_ = false;
    DatagramActivity activity_;
    LocalTime started_ = clock().now();
    std::unique_ptr<StationLogRecorder> log_;
};

}  // namespace brenlow
