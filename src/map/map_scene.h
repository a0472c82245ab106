#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geo/azimuthal.h"
#include "geo/shorelines.h"

namespace brenlow {

// One DX reception on the map. Texts are bytes, one character each, as in the core.
struct MapDot {
    std::string timeText;   // as the DX pane writes it
    double ageSeconds = 0;  // before the time the scene was made
    double latitude = 0;
    double longitude = 0;
    int32_t mmsi = 0;
    std::string name;
    std::string locator;
    double km = 0;
    double bearing = 0;  // degrees from the station, 0 north
    std::string mark;    // " (*)", " (T<15)"... or empty
    bool spotted = false;
    bool newSquare = false;  // the first reception of its grid square, all time
    bool bestConfirmed = false;
    bool bestDirect = false;
    int64_t receptions = 1;  // of its ship in the period, when the dot is the ship's mark
};

// The farthest accepted position heard in one 10-degree sector of bearing.
struct MapRangePoint {
    double km = 0;  // 0: nothing heard in the sector
    double latitude = 0;
    double longitude = 0;
};

inline constexpr int kMapSectors = kRangeSectors;

// A sector open far beyond the station's usual range now.
struct MapOpening {
    int sector = 0;    // index 0-35, from north clockwise
    double km = 0;     // the farthest in the last hour
    double ratio = 0;  // km / usual km
};

// Everything one picture of the map shows: plain data, filled from the live road or the log.
struct MapScene {
    double stationLatitude = 0;
    double stationLongitude = 0;
    std::string stationLocator;
    std::vector<MapDot> dots;          // drawn in order: the last on top
    std::vector<MapRangePoint> range;  // kMapSectors entries from north clockwise, or empty
    // The usual km of each sector (kMapSectors entries, -1 where none), or empty while the
    // station has too little history to know it.
    std::vector<int32_t> usualKm;
    std::vector<MapOpening> openings;  // the sectors open at the scene's time
    std::string periodLabel;           // "Last 24 hours"
    int64_t receptions = 0;            // that the dots stand for; 0: one each
};

// How the map is looked at: zoom 1 is the fitted view; 2 shows half the distance.
struct MapView {
    double zoom = 1;
    MapPoint panKm;             // the view's middle, km east and north of the station
    bool fitAll = false;        // fit the farthest DX too, not leave the few farthest at the rim
    bool legendFolded = false;  // the legend's heading only
    std::string shorelineDirectory = kShorelineDirectory;
};

}  // namespace brenlow
