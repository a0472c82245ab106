#pragma once

#include <memory>
#include <string>
#include <vector>

#include "geo/azimuthal.h"

namespace brenlow {

// Where Debian's gmt-gshhg-low package puts the GSHHG binned files.
inline constexpr const char* kShorelineDirectory = "/usr/share/gmt-gshhg";

// GSHHG's resolutions that the low package holds, coarsest first.
enum class ShorelineResolution { Crude, Low, Intermediate };

// The resolution worth reading for a view that shows `radiusKm` around its centre at
// `kmPerPixel`: crude only for a world view, intermediate when a pixel is a few km.
ShorelineResolution shorelineResolutionFor(double radiusKm, double kmPerPixel);

// The binned file of one resolution in `directory`.
std::string shorelineFile(const std::string& directory, ShorelineResolution resolution);

// One resolution's shorelines as GSHHG bins them: a shoreline is a chain of pieces, one per
// 1-degree-or-larger bin, so pieces drawn as lines join up by themselves.
class ShorelineSet {
  public:
    // Reads a binned file; null when it is missing or not a GSHHG file.
    static std::shared_ptr<const ShorelineSet> read(const std::string& path);
    // The file of `resolution` in `directory`, read once and kept for the program's life.
    static std::shared_ptr<const ShorelineSet> cached(
        ShorelineResolution resolution, const std::string& directory = kShorelineDirectory);

    // Pieces within `radiusKm` of the centre (cut where they leave that circle), simplified so
    // no dropped point lies farther than `toleranceKm` from the line kept. Lines, lakes and
    // islands in lakes alike; each line has at least two points.
    std::vector<std::vector<LatLon>> near(double latitude, double longitude, double radiusKm,
                                          double toleranceKm) const;

    std::size_t pointCount() const { return lat_.size(); }

  private:
    double binDegrees_ = 0;
    int binsPerRow_ = 0;
    std::vector<int> firstSegment_, segmentCount_;  // per bin
    std::vector<int> segmentInfo_, firstPoint_;     // per segment
    std::vector<short> lon_, lat_;                  // per point, relative to the bin's corner
};

// Shorelines for a view: the resolution its scale calls for, from the default directory, or
// nothing (and `available` false) where the data package is not installed.
struct ShorelineView {
    bool available = false;
    std::vector<std::vector<LatLon>> lines;
};
ShorelineView shorelinesForView(double latitude, double longitude, double radiusKm,
                                double kmPerPixel,
                                const std::string& directory = kShorelineDirectory);

}  // namespace brenlow
