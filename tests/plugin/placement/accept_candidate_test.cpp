// The spacing test of one candidate: the x window and the distance at their
// edges, and how the polygon-area and density rules change r and reject.
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "tests/plugin/placement/placement_support.h"
#include "tests/reference/walk_reference.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace strewel::testing {
namespace {

struct EdgeCase {
    std::string name;
    Vec3 p;
    Vec3 q;
    double r;
    bool accepted;
};

void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.name; }

class SpacingEdges : public PlacementTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    enum class Search { EachPlacement, CellArray, CellHash };

    // Far-away fillers make the neighbour test search cells (an array over a
    // box around the origin, the fillers in its border cells, or a hash);
    // without them it has so few placements that it checks each one.
    bool accepts(const EdgeCase &c, Search search) {
        if (search == Search::CellHash)
            beginPlacements(c.r, Vec3(), Vec3(2e6, 0.0, 0.0), 0);
        else
            beginPlacements(c.r, Vec3(-20, -20, -20), Vec3(20, 20, 20), 1000);
        if (search != Search::EachPlacement)
            for (int i = 0; i < 500; ++i) appendPlacement(Vec3(1e6 + i, 0.0, 0.0));
        appendPlacement(c.q);
        return acceptCandidate(settings, c.p, 0.0, 0.0, c.r);
    }
};

TEST_P(SpacingEdges, MatchTheWalk) {
    const EdgeCase &c = GetParam();
    WalkList walk;
    walk.insertByX(c.q);
    EXPECT_EQ(walk.walkAccepts(c.p, c.r), c.accepted);
    EXPECT_EQ(accepts(c, Search::EachPlacement), c.accepted);
    // Fillers at any distance would fail a candidate whose r is infinite.
    if (std::isfinite(c.r)) {
        EXPECT_EQ(accepts(c, Search::CellArray), c.accepted);
        EXPECT_EQ(accepts(c, Search::CellHash), c.accepted);
    }
}

// 2.0 + 1.3 rounds to 3.3, but 3.3 - 2.0 is just below 1.3; 11.0 - 0.35 rounds
// to 10.65, and 11.0 - 10.65 is just below 0.35.
INSTANTIATE_TEST_SUITE_P(
    Window, SpacingEdges,
    ::testing::Values(EdgeCase{"DistanceExactlyRIsAllowed", {0, 0, 0}, {3, 4, 0}, 5.0, true},
                      EdgeCase{"DistanceBelowRIsRejected", {0, 0, 0}, {3, 3.999, 0}, 5.0, false},
                      EdgeCase{"AboveInYOnly", {0, 0, 0}, {0, 4.99, 0}, 5.0, false},
                      EdgeCase{"XExactlyPxPlusRIsMeasured", {2.0, 0, 0}, {3.3, 0, 0}, 1.3, false},
                      EdgeCase{"XExactlyPxMinusRIsNotMeasured", {11.0, 0, 0}, {10.65, 0, 0}, 0.35, true},
                      EdgeCase{"ZeroSpacingAllowsTheSamePoint", {1, 2, 3}, {1, 2, 3}, 0.0, true},
                      EdgeCase{"SamePointIsRejected", {1, 2, 3}, {1, 2, 3}, 0.5, false},
                      EdgeCase{"InfiniteSpacingRejectsAnyFinitePoint", {0, 0, 0}, {1e100, 0, 0},
                               std::numeric_limits<double>::infinity(), false},
                      EdgeCase{"InfiniteSpacingAllowsAnOverflowingDistance", {0, 0, 0}, {1e300, 0, 0},
                               std::numeric_limits<double>::infinity(), true},
                      EdgeCase{"CandidateNotANumber", {std::numeric_limits<double>::quiet_NaN(), 0, 0}, {0, 0, 0},
                               1.0, true},
                      EdgeCase{"PlacedNotANumber", {0, 0, 0}, {0, std::numeric_limits<double>::quiet_NaN(), 0},
                               1.0, true}),
    [](const ::testing::TestParamInfo<EdgeCase> &info) { return info.param.name; });

class AcceptCandidate : public PlacementTest {
protected:
    // One placed clone at `distance` along +X from the candidate at the origin.
    bool acceptsAt(double distance, double area, double weight, double spacing) {
        beginPlacements(spacing, Vec3(), Vec3(), 1);
        appendPlacement(Vec3(distance, 0.0, 0.0));
        return acceptCandidate(settings, Vec3(), area, weight, spacing);
    }
};

TEST_F(AcceptCandidate, SmallPolygonsShrinkTheSpacingDownToHalf) {
    settings.sizeDependsOnPolyArea = 1;
    meanPolyArea = 4.0;
    struct {
        double area, spacing, r;
    } cases[] = {{1.0, 2.0, 1.0}, {0.5, 2.0, 1.0}, {3.0, 4.0, 3.0}, {4.0, 2.0, 2.0}, {8.0, 2.0, 2.0}};
    for (const auto &c : cases) {
        EXPECT_FALSE(acceptsAt(c.r * 0.999, c.area, 0.0, c.spacing)) << c.area;
        EXPECT_TRUE(acceptsAt(c.r, c.area, 0.0, c.spacing)) << c.area;
    }
    settings.sizeDependsOnPolyArea = 0;
    EXPECT_FALSE(acceptsAt(1.5, 1.0, 0.0, 2.0)); // the area is not read
}

TEST_F(AcceptCandidate, DensityWeightScalesTheSpacing) {
    settings.densityWeightMap = 1;
    struct {
        double weight, spacing, r;
    } cases[] = {{1.0, 6.0, 1.0}, {0.0, 1.0, 1.0}, {-0.5, 1.0, 3.5}, {0.01, 1.0, 1.0}, {-0.01, 1.0, 1.0}};
    for (const auto &c : cases) {
        // The draw then gives its top value, so only the distance can reject.
        longLivedRandom.reseed(seedForOutput(32767));
        EXPECT_FALSE(acceptsAt(c.r * 0.999, 0.0, c.weight, c.spacing)) << c.weight;
        longLivedRandom.reseed(seedForOutput(32767));
        EXPECT_TRUE(acceptsAt(c.r, 0.0, c.weight, c.spacing)) << c.weight;
    }
}

// Over every raw output of the generator, how many make the density draw reject.
TEST_F(AcceptCandidate, DensityDrawRejectsFourInW) {
    settings.densityWeightMap = 1;
    beginPlacements(1.0, Vec3(), Vec3(), 0);
    struct {
        double weight;
        int rejected;
    } cases[] = {{1.0, 577}, {0.0, 1159}, {-0.5, 2341}};
    for (const auto &c : cases) {
        int rejected = 0;
        for (uint32_t output = 0; output < 32768; ++output) {
            longLivedRandom.reseed(seedForOutput(output));
            uint64_t before = RandomSource::drawCount();
            if (!acceptCandidate(settings, Vec3(), 0.0, c.weight, 1.0)) ++rejected;
            ASSERT_EQ(RandomSource::drawCount() - before, 1u);
        }
        EXPECT_EQ(rejected, c.rejected) << c.weight;
    }
}

TEST_F(AcceptCandidate, LowOrBrokenWeightsRejectWithoutADraw) {
    settings.densityWeightMap = 1;
    beginPlacements(1.0, Vec3(), Vec3(), 0);
    for (double weight : {-0.8, -1.0, -50.0, std::numeric_limits<double>::quiet_NaN()}) {
        uint64_t before = RandomSource::drawCount();
        EXPECT_FALSE(acceptCandidate(settings, Vec3(), 0.0, weight, 1.0)) << weight;
        EXPECT_EQ(RandomSource::drawCount(), before) << weight;
    }
    // Just above -80 % the draw is made, over 1 to 21.
    longLivedRandom.reseed(seedForOutput(32767));
    EXPECT_TRUE(acceptCandidate(settings, Vec3(), 0.0, -0.79, 1.0));
    // Weights too large for the draw's integer range still draw over the whole of it.
    for (double weight : {1e12, std::numeric_limits<double>::infinity()}) {
        longLivedRandom.reseed(seedForOutput(32767));
        uint64_t before = RandomSource::drawCount();
        EXPECT_TRUE(acceptCandidate(settings, Vec3(), 0.0, weight, 1.0)) << weight;
        EXPECT_EQ(RandomSource::drawCount() - before, 1u);
    }
}

} // namespace
} // namespace strewel::testing
