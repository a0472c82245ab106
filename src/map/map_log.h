#pragma once

#include <unordered_map>
#include <vector>

#include "map/map_scene.h"
#include "station_log/station_log.h"

namespace brenlow {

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

// The scene's dots, one per reception, become one mark per ship.
void keepOneMarkPerShip(MapScene& scene);

}  // namespace brenlow
