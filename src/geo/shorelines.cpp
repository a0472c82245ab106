/*
 * Loads binned shorelines from netCDF files and cuts out the part a map view needs. A view's scale
 * picks the resolution, the cache supplies the set for that file, and the query walks bins, then
 * segments, then points, projecting each point around the view's centre and simplifying the pieces
 * that remain. The arrays are linked by index: a bin names its first segment, a segment its first
 * point. Those links are checked on loading, and the query relies on that without checking again.
 */
#include "geo/shorelines.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>

#include "geo/distance.h"

namespace brenlow {
namespace {

// GSHHG's levels: 1 land against ocean, 2 lake shore, 3 island in a lake, 4 pond. Only the
// sea's shore is coast: a lake's drawn like it makes inland country read as sea.
constexpr int kDeepestLevel = 1;

// Owns one open netCDF id and closes it on destruction; copying is barred because two owners would
// close the same id. An id of -1 means the file did not open.
class NetcdfFile {
  public:
    explicit NetcdfFile(const std::string& path) {
        if (nc_open(path.c_str(), NC_NOWRITE, &id_) != NC_NOERR) {
            id_ = -1;
        }
    }
    ~NetcdfFile() {
        if (id_ >= 0) {
            nc_close(id_);
        }
    }
    NetcdfFile(const NetcdfFile&) = delete;
    NetcdfFile& operator=(const NetcdfFile&) = delete;

    bool open() const { return id_ >= 0; }

    // A whole variable of one dimension (or a scalar), empty when it is not there.
    template <typename T>
    std::vector<T> read(const char* name) const {
        int var = 0;
        int dims = 0;
        if (nc_inq_varid(id_, name, &var) != NC_NOERR ||
            nc_inq_varndims(id_, var, &dims) != NC_NOERR || dims > 1) {
            return {};
        }
        // A scalar has no dimension to ask about, so its length stays 1.
        std::size_t length = 1;
        if (dims == 1) {
            int dim = 0;
            if (nc_inq_vardimid(id_, var, &dim) != NC_NOERR ||
                nc_inq_dimlen(id_, dim, &length) != NC_NOERR) {
                return {};
            }
        }
        std::vector<T> values(length);
        int status = NC_NOERR;
        // T must be short or int: the other branch hands its buffer to netCDF as int, so a further
        // type would not compile.
        if constexpr (std::is_same_v<T, short>) {
            status = nc_get_var_short(id_, var, values.data());
        } else {
            status = nc_get_var_int(id_, var, values.data());
        }
        return status == NC_NOERR ? values : std::vector<T>{};
    }

  private:
    int id_ = -1;
};

// Distance from p to the segment a-b, not to the endless line through it. With a = (0, 0), b =
// (10, 0) and p = (13, 4), t is 1.3, clamped to 1, and the result is 5, not 4.
double perpendicularKm(MapPoint p, MapPoint a, MapPoint b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // When both ends coincide, as in a run that closes on itself, there is no direction to project
    // on, so the distance to that one point is used.
    if (length2 == 0) {
        return std::hypot(p.x - a.x, p.y - a.y);
    }
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / length2, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Douglas-Peucker on the projected run: keeps what the line needs to stay within tolerance.
std::vector<LatLon> simplified(const std::vector<LatLon>& run, const std::vector<MapPoint>& xy,
                               double toleranceKm) {
    if (run.size() <= 2 || toleranceKm <= 0) {
        return run;
    }
    std::vector<bool> keep(run.size(), false);
    keep.front() = keep.back() = true;
    // Spans still to be examined, kept on an explicit stack so that a long run does not deepen the
    // call stack. The order they are taken in does not matter, because the result is collected
    // from the keep flags.
    std::vector<std::pair<std::size_t, std::size_t>> spans{{0, run.size() - 1}};
    while (!spans.empty()) {
        const auto [from, to] = spans.back();
        spans.pop_back();
        double worst = 0;
        std::size_t at = from;
        for (std::size_t i = from + 1; i < to; ++i) {
            const double d = perpendicularKm(xy[i], xy[from], xy[to]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        // The farthest point lies strictly between the ends of its span, so both halves are
        // shorter and the loop ends. A span within tolerance drops its inner points.
        if (worst > toleranceKm) {
            keep[at] = true;
            spans.emplace_back(from, at);
            spans.emplace_back(at, to);
        }
    }
    std::vector<LatLon> out;
    for (std::size_t i = 0; i < run.size(); ++i) {
        if (keep[i]) {
            out.push_back(run[i]);
        }
    }
    return out;
}

}  // namespace

// Either a wide radius or a coarse scale is enough for Crude. A 2000 km view at 5 km per pixel
// gets Low, and exactly 1.5 km per pixel already gets Intermediate.
ShorelineResolution shorelineResolutionFor(double radiusKm, double kmPerPixel) {
    if (radiusKm > 8000 || kmPerPixel > 12) {
        return ShorelineResolution::Crude;
    }
    if (kmPerPixel > 1.5) {
        return ShorelineResolution::Low;
    }
    return ShorelineResolution::Intermediate;
}

std::string shorelineFile(const std::string& directory, ShorelineResolution resolution) {
    const char letter = resolution == ShorelineResolution::Crude ? 'c'
                        : resolution == ShorelineResolution::Low ? 'l'
                                                                 : 'i';
    std::string path = directory;
    path += "/binned_GSHHS_";
    path += letter;
    path += ".nc";
    return path;
}

// Fills a set that is still mutable and hands it out as const only after the checks have passed,
// so a file that fails them yields null and not a half-filled set.
std::shared_ptr<const ShorelineSet> ShorelineSet::read(const std::string& path) {
    const NetcdfFile file(path);
    if (!file.open()) {
        return nullptr;
    }
    auto set = std::make_shared<ShorelineSet>();
    const std::vector<int> binMinutes = file.read<int>("Bin_size_in_minutes");
    const std::vector<int> binsPerRow = file.read<int>("N_bins_in_360_longitude_range");
    set->firstSegment_ = file.read<int>("Id_of_first_segment_in_a_bin");
    set->segmentCount_ = file.read<int>("N_segments_in_a_bin");
    set->segmentInfo_ = file.read<int>("Embedded_npts_levels_exit_entry_for_a_segment");
    set->firstPoint_ = file.read<int>("Id_of_first_point_in_a_segment");
    set->lon_ = file.read<short>("Relative_longitude_from_SW_corner_of_bin");
    set->lat_ = file.read<short>("Relative_latitude_from_SW_corner_of_bin");
    // A variable that could not be read comes back empty, so one missing from a pair shows as a
    // size mismatch, and a missing bin size as a size other than 1.
    if (binMinutes.size() != 1 || binsPerRow.size() != 1 || binMinutes[0] <= 0 ||
        binsPerRow[0] <= 0 || set->firstSegment_.size() != set->segmentCount_.size() ||
        set->segmentInfo_.size() != set->firstPoint_.size() ||
        set->lon_.size() != set->lat_.size()) {
        return nullptr;
    }
    set->binDegrees_ = binMinutes[0] / 60.0;
    set->binsPerRow_ = binsPerRow[0];
    // Indexes are checked once here, so a damaged file cannot send a query out of bounds.
    const auto segments = std::ptrdiff_t(set->segmentInfo_.size());
    const auto points = std::ptrdiff_t(set->lon_.size());
    for (std::size_t b = 0; b < set->firstSegment_.size(); ++b) {
        // Widened from int before the addition, so that on a 64-bit platform first + count cannot
        // overflow and slip past the test.
        const std::ptrdiff_t first = set->firstSegment_[b];
        const std::ptrdiff_t count = set->segmentCount_[b];
        if (first < 0 || count < 0 || first + count > segments) {
            return nullptr;
        }
    }
    for (std::size_t s = 0; s < set->segmentInfo_.size(); ++s) {
        const std::ptrdiff_t first = set->firstPoint_[s];
        // The point count sits above bit 8 of the packed word. The unsigned cast makes the shift
        // bring in zeros, so the count cannot be negative; near() must unpack it the same way.
        const std::ptrdiff_t count = std::ptrdiff_t(unsigned(set->segmentInfo_[s]) >> 9);
        if (first < 0 || first + count > points) {
            return nullptr;
        }
    }
    return set;
}

// Keyed by path, so the same resolution in another directory is a separate entry. A file installed
// after a failed attempt is not noticed until the program restarts.
std::shared_ptr<const ShorelineSet> ShorelineSet::cached(ShorelineResolution resolution,
                                                         const std::string& directory) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const ShorelineSet>> sets;
    const std::string path = shorelineFile(directory, resolution);
    // Held during the read as well, so threads asking for the same file at once cause a single
    // load while the others wait.
    const std::lock_guard lock(mutex);
    const auto found = sets.find(path);
    if (found != sets.end()) {
        return found->second;
    }
    // A missing file is remembered too: a redraw must not try the disk again.
    return sets[path] = read(path);
}

std::vector<std::vector<LatLon>> ShorelineSet::near(double latitude, double longitude,
                                                    double radiusKm, double toleranceKm) const {
    const AzimuthalProjection projection(latitude, longitude);
    // No point of a bin lies farther from its middle than this.
    const double binReachKm = binDegrees_ * kKmPerDegree * 0.75;
    // Point offsets are 16-bit fractions of a bin: 0 is its south-west corner and 65535 its far
    // edge.
    const double unit = binDegrees_ / 65535.0;
    std::vector<std::vector<LatLon>> lines;
    std::vector<LatLon> run;
    std::vector<MapPoint> runXy;
    // Ends the current piece. A lone point draws no line and is dropped; run and runXy are cleared
    // together because simplified() uses one index for both.
    auto finishRun = [&] {
        if (run.size() >= 2) {
            lines.push_back(simplified(run, runXy, toleranceKm));
        }
        run.clear();
        runXy.clear();
    };
    for (std::size_t b = 0; b < firstSegment_.size(); ++b) {
        if (segmentCount_[b] == 0) {
            continue;
        }
        // Rows count down from the north pole and columns east from longitude 0: with 10-degree
        // bins, 36 to a row, bin 40 is row 1, column 4, its corner at 70 north, 40 east.
        const int row = int(b) / binsPerRow_;
        const int column = int(b) % binsPerRow_;
        const double west = column * binDegrees_;
        const double south = 90 - (row + 1) * binDegrees_;
        // Skips a bin only when even its nearest possible point is outside the circle. A corner is
        // at most about 0.71 of a bin's width from the middle, which the factor 0.75 covers.
        if (projection.distanceKm(south + binDegrees_ / 2, west + binDegrees_ / 2) - binReachKm >
            radiusKm) {
            continue;
        }
        for (int s = firstSegment_[b]; s < firstSegment_[b] + segmentCount_[b]; ++s) {
            // One word packs the level in bits 6 to 8 and the count above them: 2624 is 5 * 512 +
            // 64, thus five points of level 1.
            const auto info = unsigned(segmentInfo_[s]);
            const int level = int((info >> 6) & 7);
            if (level < 1 || level > kDeepestLevel) {
                continue;
            }
            const int first = firstPoint_[s];
            const int count = int(info >> 9);
            for (int i = first; i < first + count; ++i) {
                // The mask undoes the sign of short: a stored -1 reads as 65535. Columns run to
                // 360 east, hence the shift below for longitudes past 180.
                double lon = west + (lon_[i] & 0xFFFF) * unit;
                const double lat = south + (lat_[i] & 0xFFFF) * unit;
                if (lon > 180) {
                    lon -= 360;
                }
                const MapPoint p = projection.forward(lat, lon);
                // Outside the circle the piece ends at its last inner point, with no point added
                // on the edge; a line that comes back in starts a new piece.
                if (std::hypot(p.x, p.y) > radiusKm) {
                    finishRun();
                    continue;
                }
                run.push_back(LatLon{lat, lon});
                runXy.push_back(p);
            }
            // Closes the piece at the segment's end, or the next segment would be joined to it by
            // a false line.
            finishRun();
        }
    }
    return lines;
}

ShorelineView shorelinesForView(double latitude, double longitude, double radiusKm,
                                double kmPerPixel, const std::string& directory) {
    ShorelineView view;
    const auto set = ShorelineSet::cached(shorelineResolutionFor(radiusKm, kmPerPixel), directory);
    // Leaves `available` false for a set that could not be loaded; a view with no coast in reach
    // has it true and no lines.
    if (set == nullptr) {
        return view;
    }
    view.available = true;
    // Half a pixel of tolerance keeps the simplification below what the view can show.
    view.lines = set->near(latitude, longitude, radiusKm, kmPerPixel / 2);
    return view;
}

}  // namespace brenlow
