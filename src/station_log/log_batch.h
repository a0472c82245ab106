#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo/azimuthal.h"
#include "platform/clock.h"
#include "station_log/log_history.h"

namespace brenlow {

// One reception that reached the DX pane.
struct ReceptionRow {
    LocalTime time{};
    int32_t mmsi = 0;
    std::string name;
    int16_t type = 0;
    int16_t repeat = 0;
    std::string channel;
    double lat = 0;
    double lon = 0;
    std::string locator;
    int16_t km = 0;
    double bearing = 0;    // to a tenth of a degree
    std::string mark;      // "(*)", "(T<15)"... without its blank; empty for a spot
    bool spotted = false;  // it caused a spot (the spot's own row says whether it went out)
    bool worked = false;   // it counts in its grid square's tally
};

struct SpotRow {
    LocalTime time{};
    std::string datagram;
    bool sent = false;
};

struct NameRow {
    int32_t mmsi = 0;
    std::string name;
    LocalTime heard{};
};

// The farthest accepted position of one sector in one hour, and how many there were.
struct RangeCell {
    int32_t km = -1;  // -1: none
    int32_t mmsi = 0;
    double lat = 0;
    double lon = 0;
    int64_t count = 0;

    // The one tie rule of the range wherever it is kept: only a farther position takes a
    // sector, so of equals the first heard holds it (as the log's merge of hours does).
    static bool widens(double km, double farthestKm) { return km > farthestKm; }
    // Counts a position and keeps it when it is the farthest.
    void add(int32_t distanceKm, int32_t shipMmsi, double latitude, double longitude) {
        ++count;
        if (widens(distanceKm, km)) {
            km = distanceKm;
            mmsi = shipMmsi;
            lat = latitude;
            lon = longitude;
        }
    }
};

struct RangeHour {
    std::chrono::local_time<std::chrono::hours> hour{};
    std::array<RangeCell, kRangeSectors> cells{};
};

// What one day added to the station's counts.
struct DayCounts {
    std::chrono::local_days day{};
    int64_t datagrams = 0;
    int64_t positions = 0;
    int64_t dx = 0;
    int64_t spots = 0;
    int32_t farthestKm = -1;
};

// An opening as it began (no end yet) or as it ended; the two are one row of the log, found
// again by its start and sector.
struct OpeningRow {
    LocalTime start{};
    std::optional<LocalTime> end;
    int sector = 0;  // its first bearing, degrees
    int32_t peakKm = 0;
    int32_t usualKm = 0;
    int ships = 0;
};

// What the recorder gathered since its last write; written in one transaction. Range hours,
// history hours and day counts are increments, merged into what the log holds.
struct LogBatch {
    std::vector<ReceptionRow> receptions;
    std::vector<SpotRow> spots;
    std::vector<NameRow> names;
    std::vector<RangeHour> range;
    std::vector<DayCounts> days;
    std::vector<HistoryHour> hours;
    std::vector<OpeningRow> openings;

    bool empty() const {
        return receptions.empty() && spots.empty() && names.empty() && range.empty() &&
               days.empty() && hours.empty() && openings.empty();
    }
    void clear() {
        receptions.clear();
        spots.clear();
        names.clear();
        range.clear();
        days.clear();
        hours.clear();
        openings.clear();
    }
};

}  // namespace brenlow
