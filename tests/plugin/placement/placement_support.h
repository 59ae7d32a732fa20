// Target tables, settings and random states for the placement tests.
#pragma once

#include "plugin/geometry/vec3.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/settings/clone_settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace strewel::testing {

struct TargetShape {
    std::vector<Vec3> vertices;
    Vec3 normal;
};

// The unit normal along (v1 - v0) x (v[n-1] - v0).
Vec3 faceNormal(const std::vector<Vec3> &vertices);
// nx-by-nz unit-scaled quads in the plane y = height, facing +Y. With
// `firstEdgeAlongX` the first edge of each quad runs along +X, so the x drawn
// on a quad is one of the same 32768 levels in every quad of a column, and
// many clones share an x; otherwise it runs along +Z.
std::vector<TargetShape> gridTargets(int nx, int nz, double cell, bool firstEdgeAlongX, double height = 0.0);
// The six outward faces of a cube of half-size `half` at the origin.
std::vector<TargetShape> cubeTargets(double half);

// Fills the run's target table with these polygons (polygon ids are index + 1).
void setTargets(const std::vector<TargetShape> &targets);

// The seed after which the next raw output of the generator is `output` (0 to 32767).
int32_t seedForOutput(uint32_t output);

// The placement globals and the run state they read, emptied around each test.
class PlacementTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    CloneSettings settings; // the defaults
};

// Bit-for-bit comparison of two placement lists, field by field.
void expectSamePlacements(const std::vector<ClonePlacement> &expected, const std::vector<ClonePlacement> &actual);

// Places clones on the run's target table twice, by the literal walk and then by placeClones,
// and expects the same draws, the same mean polygon area and the same list, bit for bit.
void expectPlacementMatchesWalk(const WeightMapCatalog &catalog, const CloneSettings &settings);

} // namespace strewel::testing
