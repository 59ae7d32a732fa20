// The fast placement against the list walked from its head: identical lists
// (bit-equal positions and angles, same order) and the same number of draws,
// over scenes and settings that reach the corners of the spacing test.
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "tests/plugin/placement/placement_support.h"
#include "tests/reference/walk_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

namespace strewel::testing {
namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Quads of very different sizes, so that the area rule shrinks r on some.
std::vector<TargetShape> mixedSizes() {
    std::vector<TargetShape> targets = gridTargets(6, 6, 1.0, true);
    for (const TargetShape &t : gridTargets(3, 3, 0.2, false, 0.5)) targets.push_back(t);
    for (const TargetShape &t : gridTargets(2, 1, 4.0, true, -1.0)) targets.push_back(t);
    return targets;
}

// A flat grid plus a sliver whose normal is not a number: its points are not
// numbers either.
std::vector<TargetShape> withNotANumberSliver() {
    std::vector<TargetShape> targets = gridTargets(5, 5, 1.0, true);
    TargetShape sliver;
    sliver.vertices = std::vector<Vec3>{{1.0, 0.0, 1.0}, {2.0, 0.0, 1.0}, {3.0, 0.0, 1.0}};
    sliver.normal = Vec3(kNaN, kNaN, kNaN);
    targets.push_back(sliver);
    return targets;
}

// A quad so large that its area and some of its points overflow.
std::vector<TargetShape> withOverflowingPolygon() {
    std::vector<TargetShape> targets = gridTargets(3, 3, 1.0, true);
    TargetShape huge;
    huge.vertices = std::vector<Vec3>{{-1e308, 0.0, -1e308}, {1e308, 0.0, -1e308}, {1e308, 0.0, 1e308}, {-1e308, 0.0, 1e308}};
    huge.normal = Vec3(0.0, 1.0, 0.0);
    targets.push_back(huge);
    return targets;
}

std::vector<TargetShape> singleTriangle() {
    TargetShape t;
    t.vertices = std::vector<Vec3>{{0.0, 0.0, 0.0}, {2.0, 0.0, 0.0}, {0.0, 0.0, 2.0}};
    t.normal = faceNormal(t.vertices);
    return {t};
}

// Three parallel walls in the planes x = 0, 2 and 4: every clone on a wall
// shares its x with the others there, so the order of equal x decides the list.
std::vector<TargetShape> parallelWalls() {
    std::vector<TargetShape> targets;
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 5; ++k) {
                double x = 2.0 * w, y = i, z = k;
                TargetShape t;
                t.vertices = std::vector<Vec3>{{x, y, z}, {x, y, z + 1.0}, {x, y + 1.0, z + 1.0}, {x, y + 1.0, z}};
                t.normal = faceNormal(t.vertices);
                targets.push_back(t);
            }
    return targets;
}

// Cells far from the origin and much larger than the rest.
std::vector<TargetShape> nearAndFar() {
    std::vector<TargetShape> targets = gridTargets(4, 4, 1e-3, true);
    for (const TargetShape &t : gridTargets(4, 4, 1e6, false, 3e9)) targets.push_back(t);
    return targets;
}

// Discs of many corners, whose chords are found by searching runs, beside a few quads.
std::vector<TargetShape> discsAndQuads() {
    std::vector<TargetShape> targets = gridTargets(3, 3, 1.0, true);
    for (int d = 0; d < 3; ++d) {
        TargetShape disc;
        int corners = 60 + 70 * d;
        for (int k = 0; k < corners; ++k) {
            double a = -2.0 * std::acos(-1.0) * k / corners;
            disc.vertices.push_back(Vec3(5.0 + 4.0 * d + std::cos(a), 0.0, std::sin(a)));
        }
        disc.normal = faceNormal(disc.vertices);
        targets.push_back(disc);
    }
    return targets;
}

struct Case {
    std::string name;
    std::function<std::vector<TargetShape>()> scene;
    std::function<void(CloneSettings &)> adjust;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class PlacementAgainstWalk : public PlacementTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PlacementAgainstWalk, GivesTheWalksListAndDraws) {
    const Case &c = GetParam();
    setTargets(c.scene());
    c.adjust(settings);
    WeightMapCatalog catalog;
    expectPlacementMatchesWalk(catalog, settings);
    EXPECT_EQ(placementList.placements.size(), size_t(std::max(settings.numberOfClones, 0)));
}

auto clones = [](int32_t n) { return [n](CloneSettings &s) { s.numberOfClones = n; }; };

INSTANTIATE_TEST_SUITE_P(
    Scenes, PlacementAgainstWalk,
    ::testing::Values(
        Case{"DefaultsOnAGridWithSharedX", [] { return gridTargets(20, 20, 1.0, true); }, clones(1500)},
        Case{"DefaultsOnAGrid", [] { return gridTargets(20, 20, 1.0, false); }, clones(4000)},
        Case{"ParallelWallsShareX", parallelWalls, clones(1500)},
        Case{"CubeFacesTurnClones", [] { return cubeTargets(3.0); }, clones(800)},
        Case{"SinglePolygon", singleTriangle, clones(600)},
        Case{"DistributionZero", [] { return gridTargets(10, 10, 1.0, true); },
             [](CloneSettings &s) { s.numberOfClones = 1000; s.distribution = 0.0; }},
        Case{"HugeSpacing", [] { return gridTargets(10, 10, 1.0, false); },
             [](CloneSettings &s) { s.numberOfClones = 300; s.distribution = 1e6; }},
        Case{"InfiniteSpacing", [] { return gridTargets(10, 10, 1.0, false); },
             [](CloneSettings &s) { s.numberOfClones = 200; s.distribution = kInf; }},
        Case{"NegativeDistribution", [] { return gridTargets(10, 10, 1.0, false); },
             [](CloneSettings &s) { s.numberOfClones = 300; s.distribution = -0.8; }},
        Case{"ManyIterationsCrowded", [] { return gridTargets(8, 8, 1.0, true); },
             [](CloneSettings &s) { s.numberOfClones = 1500; s.iterations = 60; s.distribution = 1.5; }},
        // More polygons than the generator has outputs, and long runs of tries: tries worked out
        // ahead, many of them on polygons whose draw data is not made yet.
        Case{"ManyPolygonsCrowded", [] { return gridTargets(190, 190, 0.05, false); },
             [](CloneSettings &s) { s.numberOfClones = 3000; s.iterations = 40; s.distribution = 1.6; }},
        Case{"OneIteration", [] { return gridTargets(8, 8, 1.0, false); },
             [](CloneSettings &s) { s.numberOfClones = 1000; s.iterations = 1; }},
        Case{"NoIterations", [] { return gridTargets(8, 8, 1.0, false); },
             [](CloneSettings &s) { s.numberOfClones = 500; s.iterations = 0; }},
        Case{"AreaShrinksSpacing", mixedSizes,
             [](CloneSettings &s) { s.numberOfClones = 1200; s.sizeDependsOnPolyArea = 1; s.alignWithNormals = 0; }},
        Case{"PositionsThatAreNotNumbers", withNotANumberSliver, clones(1200)},
        Case{"OverflowingPolygon", withOverflowingPolygon, clones(400)},
        Case{"NearAndFarCells", nearAndFar, clones(1000)},
        Case{"ManyCornerDiscs", discsAndQuads, clones(1500)},
        Case{"ManyCornerDiscsUnaligned", discsAndQuads, [](CloneSettings &s) { s.numberOfClones = 1500; s.alignWithNormals = 0; }},
        Case{"SpacingTooSmallForCells", [] { return gridTargets(4, 4, 1e-75, true); },
             [](CloneSettings &s) { s.numberOfClones = 400; s.distribution = 1e-80; }},
        Case{"NoClones", [] { return gridTargets(2, 2, 1.0, false); }, clones(0)},
        Case{"OtherSeed", [] { return cubeTargets(1.0); },
             [](CloneSettings &s) { s.numberOfClones = 700; s.randomSeed = -123456; s.distribution = 1.0; }}),
    [](const ::testing::TestParamInfo<Case> &info) { return info.param.name; });

} // namespace
} // namespace strewel::testing
