/*
 * Builds target polygons by hand, loads them into the global table without a host, and compares
 * placement results bit by bit. A test makes shapes, setTargets copies them into the table, and
 * expectPlacementMatchesWalk runs the reference walk and the fast pass over that same table. The
 * results live in globals, so the fixture clears them before and after each test.
 */
#include "tests/plugin/placement/placement_support.h"

#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/shell/host_binding.h"
#include "tests/reference/walk_reference.h"

#include <cmath>
#include <cstring>

namespace strewel::testing {

// Uses only the first, second and last vertices, so at least three are needed and the first corner
// must not be straight.
Vec3 faceNormal(const std::vector<Vec3> &v) {
    return cross(v[1] - v[0], v.back() - v[0]).normalized();
}

// Cells are stored column by column: the one at (i, k) has index i * nz + k.
std::vector<TargetShape> gridTargets(int nx, int nz, double cell, bool firstEdgeAlongX, double height) {
    std::vector<TargetShape> targets;
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            double x = i * cell, z = k * cell;
            TargetShape t;
            if (firstEdgeAlongX)
                t.vertices = {{x, height, z}, {x + cell, height, z}, {x + cell, height, z + cell}, {x, height, z + cell}};
            else
                t.vertices = {{x, height, z}, {x, height, z + cell}, {x + cell, height, z + cell}, {x + cell, height, z}};
            // Set directly because the two vertex orders wind opposite ways, and faceNormal would
            // point one of them down.
            t.normal = Vec3(0.0, 1.0, 0.0);
            targets.push_back(t);
        }
    return targets;
}

std::vector<TargetShape> cubeTargets(double h) {
    // Bits 0, 1 and 2 of the corner number choose the sign of x, y and z, so corner 5 is (h, -h,
    // h) and the cube's edge is 2h.
    auto c = [h](int i) { return Vec3((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h); };
    // Each face is wound so that faceNormal points out of the cube: 1, 3, 7, 5 gives +x.
    const int faces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3}, {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
    std::vector<TargetShape> targets;
    for (const auto &f : faces) {
        TargetShape t;
        t.vertices = {c(f[0]), c(f[1]), c(f[2]), c(f[3])};
        t.normal = faceNormal(t.vertices);
        targets.push_back(t);
    }
    return targets;
}

void setTargets(const std::vector<TargetShape> &targets) {
    ASSERT_EQ(allocateTargetPolys(int32_t(targets.size())), 0);
    for (size_t i = 0; i < targets.size(); ++i) {
        TargetPoly &r = targetPolyTable.records[i];
        r.vertexCount = int32_t(targets[i].vertices.size());
        r.vertices = new Vec3[targets[i].vertices.size()];
        for (size_t k = 0; k < targets[i].vertices.size(); ++k) r.vertices[k] = targets[i].vertices[k];
        r.normal = targets[i].normal;
        // Ids start at 1 so that the first polygon does not get a null id.
        r.polyId = reinterpret_cast<LWPolID>(i + 1);
    }
    targetPolyTable.count = int32_t(targets.size());
}

// Finds the seed whose first step gives the state output << 16, by undoing the addition and then
// the multiplication. Only the low 16 bits of output survive the shift.
int32_t seedForOutput(uint32_t output) {
    // The step is state * 214013 + 2531011; the multiplier is odd, so it has an
    // inverse modulo 2^32 (found by Newton's iteration).
    uint32_t a = 214013u, inverse = a;
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each round
    // doubles them to 6, 12, 24 and 48, which passes the 32 needed; a further round changes
    // nothing.
    for (int i = 0; i < 5; ++i) inverse *= 2u - a * inverse;
    uint32_t next = output << 16;
    return int32_t((next - 2531011u) * inverse);
}

// The draw counter is not reset here, so tests measure differences.
void PlacementTest::SetUp() {
    unbindHost();
    releasePlacements();
    releaseTargetPolys();
    releaseSizeWeights();
    meanPolyArea = 0.0;
}

void PlacementTest::TearDown() { SetUp(); }

namespace {
// Comparing bytes lets a NaN match the same NaN and tells 0 from -0, which == would do the other
// way round.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(const Vec3 &a, const Vec3 &b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y) && sameBits(a.z, b.z); }
} // namespace

void expectSamePlacements(const std::vector<ClonePlacement> &expected, const std::vector<ClonePlacement> &actual) {
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ClonePlacement &e = expected[i], &a = actual[i];
        bool same = e.polyIndex == a.polyIndex && sameBits(e.position, a.position) &&
                    sameBits(e.alignHeading, a.alignHeading) && sameBits(e.alignBank, a.alignBank) &&
                    sameBits(e.polyArea, a.polyArea);
        // Stops at the first mismatch, since one wrong placement usually shifts those after it.
        ASSERT_TRUE(same) << "placement " << i << ": expected poly " << e.polyIndex << " at (" << e.position.x << ", "
                          << e.position.y << ", " << e.position.z << "), got poly " << a.polyIndex << " at ("
                          << a.position.x << ", " << a.position.y << ", " << a.position.z << ")";
    }
}

void expectPlacementMatchesWalk(const WeightMapCatalog &catalog, const CloneSettings &settings) {
    uint64_t before = RandomSource::drawCount();
    WalkResult walk = placeClonesByWalk(targetPolyTable, catalog, settings);
    uint64_t walkDraws = RandomSource::drawCount() - before;

    before = RandomSource::drawCount();
    placeClones(targetPolyTable, catalog, settings);
    uint64_t fastDraws = RandomSource::drawCount() - before;

    // Equal lists alone could hide an extra or missing draw after the last one that mattered.
    EXPECT_EQ(walkDraws, fastDraws);
    EXPECT_TRUE(sameBits(walk.meanPolyArea, meanPolyArea));
    expectSamePlacements(walk.placements, placementList.placements);
}

} // namespace strewel::testing
