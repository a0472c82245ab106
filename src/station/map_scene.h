#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "geo/azimuthal.h"
#include "platform/clock.h"
#include "station_log/station_log.h"

namespace brenlow {

// One DX reception on the map. Texts are bytes, one character each, as in the core.
struct MapDot {
    std::string timeText;   // as the DX pane writes it
    LocalTime time{};       // when it was heard; the scene's to fill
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

// The rules every face draws the map by, so the window, the picture and the page agree.

// The map never shows less than this far from the station.
inline constexpr double kMinimumExtentKm = 500;

// Km from the station that the default view shows: the DX of the scene (its range when it has
// none) without the few farthest, which the map shows at its rim: the 95th percentile, and at
// least the farthest but one, unless the farthest is within half as far again. With `all`, the
// farthest. Never under kMinimumExtentKm; a margin is added so no dot sits on the edge.
double fittedExtentKm(const MapScene& scene, bool all = false);

// Ring spacing that suits a map showing `extentKm` from the centre: 250, 500 or 1,000 km.
double ringStepKm(double extentKm);

// A reception the station log kept, as a dot; its age and record flags are left to the scene.
// `newSquare`: it was the first of its grid square (FirstOfSquares tells).
MapDot mapDotFromLog(const LoggedReception& r, bool newSquare = false);

// One mark per ship, from its DX receptions given one at a time: the ship's farthest (of equal
// ones the latest), spotted when any was, with the count of its receptions. Memory follows the
// ships, not the receptions, so a log of millions draws from a few thousand rows.
class ShipMarks {
  public:
    // `timeSeconds`: when it was heard, on any scale that grows with time.
    void add(const MapDot& dot, double timeSeconds);
    // The ship's mark carries the record's flag.
    void markBest(int32_t mmsi, bool confirmed);
    int64_t receptions() const { return receptions_; }
    // Oldest first, so the newest are drawn on top; ages counted back from `endSeconds`.
    std::vector<MapDot> marks(double endSeconds) const;

  private:
    struct Ship {
        MapDot mark;
        double timeSeconds = 0;
    };
    std::unordered_map<int32_t, Ship> ships_;
    int64_t receptions_ = 0;
};

// What lies beyond the fitted view, one arrow per kRimDegrees of bearing with its farthest.
struct MapRimMark {
    double bearing = 0;  // of the farthest beyond, degrees
    double km = 0;
};
inline constexpr int kRimDegrees = 5;
std::vector<MapRimMark> rimMarks(const MapScene& scene, double extentKm);

// The scene's dots, one per reception, become one mark per ship.
void keepOneMarkPerShip(MapScene& scene);

}  // namespace brenlow
