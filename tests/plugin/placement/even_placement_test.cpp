// The even placement on target tables made in memory: exactly the count asked, every polygon type,
// the spacing kept (checked pair by pair), the spread over equal-area cells at two sizes, counts by
// area on uneven topology, an absolute distance that is never broken and fills up, and a larger
// count that keeps the first clones where they were, at an absolute distance and at the spacing
// from the count. Fixed seeds: never flaky.
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/even_placement.h"
#include "plugin/placement/weight_maps.h"
#include "tests/plugin/placement/placement_support.h"
#include "tests/support/count_spread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace strewel::testing {
namespace {

const double kPi = 3.14159265358979323846;

// Every pair measured.
double bruteSmallestDistance(const std::vector<ClonePlacement> &list) {
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < list.size(); ++i)
        for (size_t j = i + 1; j < list.size(); ++j) {
            Vec3 d = list[i].position - list[j].position;
            best = std::min(best, std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z));
        }
    return best;
}

std::vector<TargetShape> trianglesOf(const std::vector<TargetShape> &quads) {
    std::vector<TargetShape> out;
    for (const TargetShape &q : quads) {
        out.push_back({{q.vertices[0], q.vertices[1], q.vertices[2]}, q.normal});
        out.push_back({{q.vertices[0], q.vertices[2], q.vertices[3]}, q.normal});
    }
    return out;
}

// Cells of an nx x nz grid as concave L-shaped hexagons and their square notches.
std::vector<TargetShape> notchedCells(int nx, int nz) {
    std::vector<TargetShape> out;
    Vec3 up(0, 1, 0);
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            double x = i, z = k;
            out.push_back({{{x, 0, z}, {x + 1, 0, z}, {x + 1, 0, z + 0.5}, {x + 0.5, 0, z + 0.5}, {x + 0.5, 0, z + 1},
                            {x, 0, z + 1}},
                           up});
            out.push_back({{{x + 0.5, 0, z + 0.5}, {x + 1, 0, z + 0.5}, {x + 1, 0, z + 1}, {x + 0.5, 0, z + 1}}, up});
        }
    return out;
}

// One disc of many corners.
std::vector<TargetShape> disc(int corners, double radius) {
    TargetShape t;
    for (int k = 0; k < corners; ++k) {
        double a = 2 * kPi * k / corners;
        t.vertices.emplace_back(radius * std::cos(a), 0.0, radius * std::sin(a));
    }
    t.normal = Vec3(0, 1, 0);
    return {t};
}

// Quads whose fourth corner is lifted: none of them is planar.
std::vector<TargetShape> bentQuads(int nx, int nz) {
    std::vector<TargetShape> out = gridTargets(nx, nz, 1.0, true);
    for (TargetShape &t : out) t.vertices[2].y += 0.4;
    return out;
}

class EvenPlacement : public PlacementTest {
protected:
    StrewelPlacementSummary place(double minDistance = 0.0, int threads = 1) {
        StrewelPlacementSummary summary{};
        placeEvenly(targetPolyTable, catalog, settings, minDistance, summary, threads);
        return summary;
    }
    WeightMapCatalog catalog; // no maps
};

TEST_F(EvenPlacement, PlacesExactlyTheCountAndKeepsHalfTheSpacingOnEveryPolygonType) {
    struct Case {
        const char *name;
        std::vector<TargetShape> targets;
        double area;
    };
    const Case cases[] = {
        {"quads", gridTargets(30, 30, 1.0, true), 900.0},
        {"triangles", trianglesOf(gridTargets(30, 30, 1.0, false)), 900.0},
        {"concave hexagons and their notches", notchedCells(30, 30), 900.0},
        {"one polygon of 500 corners", disc(500, 17.0), 500 * 0.5 * 17.0 * 17.0 * std::sin(2 * kPi / 500)},
        {"bent quads", bentQuads(30, 30), 0.0},
        {"a cube's faces", cubeTargets(8.0), 6 * 16.0 * 16.0},
    };
    settings.numberOfClones = 1500;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setTargets(c.targets);
        StrewelPlacementSummary s = place();
        const std::vector<ClonePlacement> &list = placementList.placements;
        ASSERT_EQ(list.size(), 1500u);
        EXPECT_EQ(s.clonesPlaced, 1500);
        if (c.area > 0) EXPECT_NEAR(s.spacingAsked, 0.8 * std::sqrt(c.area / 1500), 1e-9);
        double smallest = bruteSmallestDistance(list);
        EXPECT_GE(smallest, 0.5 * s.spacingAsked);
        EXPECT_GE(smallest, s.spacingKept);
        EXPECT_DOUBLE_EQ(s.smallestDistance, smallest);
        for (const ClonePlacement &p : list) ASSERT_TRUE(p.polyIndex >= 0 && p.polyIndex < targetPolyTable.count);
    }
}

TEST_F(EvenPlacement, SpreadsEvenlyOverEqualAreaCellsAtTwoSizes) {
    // 0.8 clones per unit of area, as 200,000 on a 500 x 500 ground.
    setTargets(gridTargets(100, 100, 1.0, true));
    settings.numberOfClones = 8000;
    place();
    ASSERT_EQ(placementList.placements.size(), 8000u);
    EXPECT_LE(countDispersion(placementList.placements, 100.0, 2.0), 0.3);
    EXPECT_LE(countDispersion(placementList.placements, 100.0, 10.0), 0.3);
}

TEST_F(EvenPlacement, CountsFollowAreaNotPolygonCount) {
    // The left half has four times the quads of the right half, on the same area.
    std::vector<TargetShape> targets = gridTargets(60, 120, 0.5, true);
    for (TargetShape t : gridTargets(30, 60, 1.0, true)) {
        for (Vec3 &v : t.vertices) v.x += 30.0;
        targets.push_back(t);
    }
    setTargets(targets);
    for (double distribution : {0.0, 0.8}) {
        SCOPED_TRACE(distribution);
        settings.distribution = distribution;
        settings.numberOfClones = 4000;
        place();
        int left = 0;
        for (const ClonePlacement &p : placementList.placements) left += p.position.x < 30.0;
        // A random scatter's count is within 4 standard deviations (63) of 2000; an even one closer.
        EXPECT_NEAR(left, 2000, 64);
    }
}

TEST_F(EvenPlacement, AnAbsoluteDistanceIsNeverBrokenAndTheGroundFillsUp) {
    setTargets(gridTargets(30, 30, 1.0, true));
    for (int asked : {400, 5000}) {
        SCOPED_TRACE(asked);
        settings.numberOfClones = asked;
        StrewelPlacementSummary s = place(1.0);
        size_t placed = placementList.placements.size();
        EXPECT_EQ(s.clonesPlaced, int32_t(placed));
        EXPECT_GE(bruteSmallestDistance(placementList.placements), 1.0);
        if (asked == 400) EXPECT_EQ(placed, 400u);
        // Densest packing of unit distances on 30 x 30: under 1.16 per unit of area; random
        // sequential filling reaches about 0.55 of the plane covered by the half-distance discs.
        if (asked == 5000) {
            EXPECT_LT(placed, 1100u);
            EXPECT_GT(placed, 600u);
        }
    }
}

TEST_F(EvenPlacement, MoreClonesKeepTheFirstOnesWhereTheyWere) {
    // At an absolute distance and at the spacing from the count alike: the process does not
    // depend on the count, so a run of more clones begins with the clones of a run of fewer.
    setTargets(gridTargets(40, 40, 1.0, false));
    for (double distance : {0.5, 0.0}) {
        SCOPED_TRACE(distance);
        settings.numberOfClones = 2000;
        place(distance);
        std::vector<ClonePlacement> fewer = placementList.placements;
        settings.numberOfClones = 2020;
        place(distance);
        const std::vector<ClonePlacement> &more = placementList.placements;
        ASSERT_EQ(more.size(), 2020u);
        std::vector<ClonePlacement> prefix(more.begin(), more.begin() + 2000);
        expectSamePlacements(fewer, prefix);
    }
}

TEST_F(EvenPlacement, HelperThreadsDrawTheSameCandidates) {
    // More candidates than a helper's block, so that helpers find witnesses while clones are
    // placed: both kinds of spacing (at 1.0 the ground fills up), a Distribution that jams the
    // ground (the spacing shrinks under the helpers' searches), and spacings of their own by
    // polygon (Size depends on Poly Area on polygons of unequal areas).
    struct Case {
        const char *name;
        std::vector<TargetShape> targets;
        double minDistance, distribution;
        int sizeDependsOnPolyArea, clones;
    };
    const Case cases[] = {
        {"the spacing from the count", trianglesOf(gridTargets(60, 60, 1.0, true)), 0.0, 0.8, 0, 3000},
        {"an absolute distance", trianglesOf(gridTargets(60, 60, 1.0, true)), 1.0, 0.8, 0, 3000},
        {"a jammed ground", trianglesOf(gridTargets(60, 60, 1.0, true)), 0.0, 1.6, 0, 3000},
        {"spacings by polygon area", notchedCells(50, 50), 0.0, 0.8, 1, 6000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        setTargets(c.targets);
        settings.distribution = c.distribution;
        settings.sizeDependsOnPolyArea = c.sizeDependsOnPolyArea;
        settings.numberOfClones = c.clones;
        StrewelPlacementSummary alone = place(c.minDistance, 1);
        std::vector<ClonePlacement> one = placementList.placements;
        for (int threads : {2, 5}) {
            StrewelPlacementSummary helped = place(c.minDistance, threads);
            expectSamePlacements(one, placementList.placements);
            EXPECT_EQ(alone.candidatesDrawn, helped.candidatesDrawn);
            EXPECT_EQ(alone.rejectedTooClose, helped.rejectedTooClose);
            EXPECT_EQ(alone.spacingKept, helped.spacingKept);
        }
        EXPECT_GT(alone.candidatesDrawn, 3 * 4096);
    }
}

TEST(DensityFactor, FollowsTheClassicSpacingScale) {
    EXPECT_DOUBLE_EQ(densityFactorOf(0.0), 1.0);
    EXPECT_DOUBLE_EQ(densityFactorOf(1.0), 36.0);    // the spacing divided by 6
    EXPECT_DOUBLE_EQ(densityFactorOf(-0.5), 1.0 / (3.5 * 3.5));
    EXPECT_DOUBLE_EQ(densityFactorOf(-0.8), 0.0);    // the classic test rejects every candidate
    EXPECT_DOUBLE_EQ(densityFactorOf(std::nan("")), 0.0);
}

} // namespace
} // namespace strewel::testing
