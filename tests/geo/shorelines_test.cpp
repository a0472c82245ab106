#include "geo/shorelines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace brenlow {
namespace {

// How near a set of lines passes a point: the shortest distance to any of their legs, measured
// on a map centred on the point.
double nearestKm(const std::vector<std::vector<LatLon>>& lines, LatLon point) {
    const AzimuthalProjection local(point.latitude, point.longitude);
    double best = std::numeric_limits<double>::infinity();
    for (const auto& line : lines) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            const MapPoint a = local.forward(line[i].latitude, line[i].longitude);
            const MapPoint b = local.forward(line[i + 1].latitude, line[i + 1].longitude);
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double length2 = dx * dx + dy * dy;
            const double t =
                length2 == 0 ? 0 : std::clamp(-(a.x * dx + a.y * dy) / length2, 0.0, 1.0);
            best = std::min(best, std::hypot(a.x + t * dx, a.y + t * dy));
        }
    }
    return best;
}

std::shared_ptr<const ShorelineSet> installed(ShorelineResolution resolution) {
    return ShorelineSet::cached(resolution);
}

struct CoastPoint {
    const char* name;
    LatLon at;
};
// Places on the water's edge, read off charts to a few hundred metres.
const CoastPoint kCoast[] = {
    {"Palma de Mallorca, the cathedral's seafront", {39.5665, 2.6480}},
    {"Barcelona, Barceloneta beach", {41.3780, 2.1925}},
    {"Cape Finisterre", {42.8826, -9.2717}},
    {"Strait of Gibraltar, Tarifa point", {36.0013, -5.6097}},
    {"Valencia, Malvarrosa beach", {39.4770, -0.3230}},
};

TEST(ShorelinesTest, KnownCoastPointsLieOnTheReadShoreline) {
    struct Resolution {
        ShorelineResolution resolution;
        const char* name;
        double withinKm;
    };
    const Resolution resolutions[] = {
        {ShorelineResolution::Low, "low", 8},
        {ShorelineResolution::Intermediate, "intermediate", 2.5},
    };
    // From a station on Menorca, 1,500 km around (Cape Finisterre is 1,160 km off), nothing
    // simplified away.
    const LatLon station{39.9, 4.1};
    for (const Resolution& r : resolutions) {
        const auto set = installed(r.resolution);
        if (set == nullptr) {
            GTEST_SKIP() << "gmt-gshhg-low is not installed";
        }
        const auto lines = set->near(station.latitude, station.longitude, 1500, 0);
        for (const CoastPoint& p : kCoast) {
            EXPECT_LT(nearestKm(lines, p.at), r.withinKm) << r.name << ": " << p.name;
        }
    }
}

TEST(ShorelinesTest, ClippingKeepsWhatIsWithinTheRadiusAndDropsTheRest) {
    const auto set = installed(ShorelineResolution::Low);
    if (set == nullptr) {
        GTEST_SKIP() << "gmt-gshhg-low is not installed";
    }
    // Barcelona is 200 km from Palma, Cape Finisterre 1,050 km.
    const LatLon palma = kCoast[0].at;
    const auto lines = set->near(palma.latitude, palma.longitude, 400, 0);
    ASSERT_FALSE(lines.empty());
    const AzimuthalProjection projection(palma.latitude, palma.longitude);
    for (const auto& line : lines) {
        ASSERT_GE(line.size(), 2U);
        for (const LatLon& p : line) {
            ASSERT_LE(projection.distanceKm(p.latitude, p.longitude), 400);
        }
    }
    EXPECT_LT(nearestKm(lines, kCoast[1].at), 8);
    EXPECT_GT(nearestKm(lines, kCoast[2].at), 500);
}

// Only the sea's shore is coast: a lake's (Lake Geneva, some 250 km from the sea) is not drawn,
// so the country round it never reads as sea.
TEST(ShorelinesTest, LakeShoresAreNoCoast) {
    const auto set = installed(ShorelineResolution::Intermediate);
    if (set == nullptr) {
        GTEST_SKIP() << "gmt-gshhg-low is not installed";
    }
    const LatLon lake{46.45, 6.55};
    const auto lines = set->near(lake.latitude, lake.longitude, 400, 0);
    ASSERT_FALSE(lines.empty()) << "the Ligurian coast is within 400 km";
    EXPECT_GT(nearestKm(lines, lake), 150);
}

// A coast that leaves the circle and comes back is two lines, never one joined by a chord
// across what lies outside: every leg kept is a leg of the shoreline itself.
TEST(ShorelinesTest, ACoastLeavingTheCircleAndComingBackIsCutNotJoined) {
    const auto set = installed(ShorelineResolution::Low);
    if (set == nullptr) {
        GTEST_SKIP() << "gmt-gshhg-low is not installed";
    }
    const LatLon palma = kCoast[0].at;
    using Leg = std::pair<std::pair<double, double>, std::pair<double, double>>;
    std::set<Leg> legs;
    for (const auto& line : set->near(palma.latitude, palma.longitude, 2500, 0)) {
        for (std::size_t i = 0; i + 1 < line.size(); ++i) {
            legs.insert({{line[i].latitude, line[i].longitude},
                         {line[i + 1].latitude, line[i + 1].longitude}});
        }
    }
    // Circles that cut the coasts of Spain, France and Africa in many places.
    for (const double radiusKm : {80.0, 150.0, 230.0, 310.0, 400.0, 560.0}) {
        const AzimuthalProjection projection(palma.latitude, palma.longitude);
        std::size_t kept = 0;
        for (const auto& line : set->near(palma.latitude, palma.longitude, radiusKm, 0)) {
            for (std::size_t i = 0; i + 1 < line.size(); ++i) {
                ++kept;
                const Leg leg{{line[i].latitude, line[i].longitude},
                              {line[i + 1].latitude, line[i + 1].longitude}};
                ASSERT_TRUE(legs.count(leg) == 1)
                    << radiusKm << " km: a chord from " << line[i].latitude << ","
                    << line[i].longitude << " to " << line[i + 1].latitude << ","
                    << line[i + 1].longitude << ", "
                    << projection.distanceKm(line[i].latitude, line[i].longitude) << " and "
                    << projection.distanceKm(line[i + 1].latitude, line[i + 1].longitude)
                    << " km out";
            }
        }
        EXPECT_GT(kept, 0U) << radiusKm;
    }
}

TEST(ShorelinesTest, SimplifyingDropsPointsButStaysWithinTolerance) {
    const auto set = installed(ShorelineResolution::Intermediate);
    if (set == nullptr) {
        GTEST_SKIP() << "gmt-gshhg-low is not installed";
    }
    const LatLon palma = kCoast[0].at;
    const auto full = set->near(palma.latitude, palma.longitude, 300, 0);
    const auto coarse = set->near(palma.latitude, palma.longitude, 300, 2);
    std::size_t fullPoints = 0;
    std::size_t coarsePoints = 0;
    for (const auto& line : full) {
        fullPoints += line.size();
    }
    for (const auto& line : coarse) {
        coarsePoints += line.size();
        ASSERT_GE(line.size(), 2U);
    }
    // The intermediate points lie some 3 km apart: a third of them at least can go.
    EXPECT_LT(coarsePoints * 3, fullPoints * 2);
    // Every point of the full line stays within the tolerance of what is kept.
    for (const auto& line : full) {
        for (std::size_t i = 0; i < line.size(); i += 7) {
            ASSERT_LT(nearestKm(coarse, line[i]), 2.01);
        }
    }
}

TEST(ShorelinesTest, NoDataGivesAnEmptyViewThatSaysSo) {
    const ShorelineView none = shorelinesForView(39.5, 2.6, 1000, 2, "/nonexistent/gshhg");
    EXPECT_FALSE(none.available);
    EXPECT_TRUE(none.lines.empty());
    EXPECT_EQ(ShorelineSet::read("/nonexistent/gshhg/binned_GSHHS_l.nc"), nullptr);
}

TEST(ShorelinesTest, ResolutionFollowsTheScale) {
    struct Case {
        double radiusKm, kmPerPixel;
        ShorelineResolution expected;
    };
    const Case cases[] = {
        {20000, 40, ShorelineResolution::Crude},        // the whole world
        {9000, 10, ShorelineResolution::Crude},         // beyond 8,000 km
        {3000, 6, ShorelineResolution::Low},            // a DX view
        {600, 1.6, ShorelineResolution::Low},           // lowest low
        {600, 1.5, ShorelineResolution::Intermediate},  // highest intermediate: zoomed in
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shorelineResolutionFor(c.radiusKm, c.kmPerPixel), c.expected)
            << c.radiusKm << " km at " << c.kmPerPixel << " km/px";
    }
}

}  // namespace
}  // namespace brenlow
