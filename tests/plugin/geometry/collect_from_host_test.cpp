// The target scan run by the stand-in host's polyScan over an in-memory scene.
#include "host/session/host_session.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using namespace strewel;
using namespace strewel::testing;

// Every test gets its own scene, session and open edit, but the target table is shared, so
// TearDown releases it before the next test.
class CollectFromHost : public ::testing::Test {
protected:
    void SetUp() override {
        // Foreground: a cube of side 2 with its -X face unselected, a selected
        // curve, and two unit cells facing up; background: one cell.
        addCube(scene, 0, 1.0);
        // The cube's faces come in the order +X, -X, +Y, -Y, +Z, -Z, which makes index 1 the -X
        // face.
        scene.layer(0).polygons[1].selected = false;
        // Three points lying flat at y = 3 would give a normal along Y, so a curve taken for a
        // face would show up as an eighth entry.
        addPolygon(scene, 0, {{0, 3, 0}, {1, 3, 0}, {1, 3, 1}}, "Default", LWPOLTYPE_CURV);
        addQuadGrid(scene, 0, 2, 1, 1.0, "Ground", 5, 5, 5);
        addQuadGrid(scene, 1, 1, 1, 1.0);
        session.makeCurrent();
        edit = HostSession::beginEdit(0, 0, OPSEL_USER);
        ASSERT_NE(edit, nullptr);
        bindHost(HostSession::globalLookup);
        bindEdit(edit);
    }
    void TearDown() override {
        // gtest runs TearDown even after a fatal failure in SetUp, so edit may still be null here.
        if (edit) edit->done(edit->state, EDERR_USERABORT, 0);
        unbindHost();
        releaseTargetPolys();
    }

    // Scans the foreground into a fresh table; gives the recorded normals in table order.
    std::vector<Vec3> collect(int32_t slopeLimits, double minSlope, double maxSlope) {
        CloneSettings settings;
        settings.slopeAngleLimits = slopeLimits;
        settings.minSlopeAngle = minSlope;
        settings.maxSlopeAngle = maxSlope;
        // The table is sized from the selected count before the scan fills it. Its count has to
        // start again from zero, since one test collects three times.
        EXPECT_EQ(allocateTargetPolys(edit->polyCount(edit->state, OPLYR_FG, EDCOUNT_SELECT)), 0);
        edit->polyScan(edit->state, &collectTargetPoly, &settings, OPLYR_FG);
        std::vector<Vec3> normals;
        for (int32_t i = 0; i < targetPolyTable.count; ++i) normals.push_back(targetPolyTable.records[i].normal);
        return normals;
    }

    // session is built from scene, so scene stays declared first: members are constructed in this
    // order and destroyed in reverse.
    Scene scene;
    HostSession session{scene};
    MeshEditOp *edit = nullptr;
};

void expectNormals(const std::vector<Vec3> &got, const std::vector<Vec3> &want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-12) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-12) << i;
        EXPECT_NEAR(got[i].z, want[i].z, 1e-12) << i;
    }
}

TEST_F(CollectFromHost, RecordsSelectedFacesWithTheirPointsInScanOrder) {
    // With the limits switched off the range 0 to 0 is ignored; applied, it would drop the walls.
    expectNormals(collect(0, 0, 0), {Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(0, -1, 0), Vec3(0, 0, 1), Vec3(0, 0, -1),
                                     Vec3(0, 1, 0), Vec3(0, 1, 0)});
    // Each record holds its polygon's points as the host reports them.
    for (int32_t i = 0; i < targetPolyTable.count; ++i) {
        const TargetPoly &record = targetPolyTable.records[i];
        const EDPolygonInfo *info = edit->polyInfo(edit->state, record.polyId);
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(record.vertexCount, info->numPnts);
        for (int k = 0; k < info->numPnts; ++k) {
            const EDPointInfo *point = edit->pointInfo(edit->state, info->points[k]);
            EXPECT_EQ(record.vertices[k].x, point->position[0]);
            EXPECT_EQ(record.vertices[k].y, point->position[1]);
            EXPECT_EQ(record.vertices[k].z, point->position[2]);
        }
    }
    EXPECT_NEAR(totalArea(targetPolyTable.records, targetPolyTable.count), 5 * 4.0 + 2 * 1.0, 1e-12);
}

TEST_F(CollectFromHost, SlopeFilterKeepsTheFacesItAllows) {
    // Slopes are in radians: upward faces measure 0 and walls pi / 2, about 1.57, so a maximum of
    // 1.0 leaves the cube's top and the two cells.
    expectNormals(collect(1, 0.0, 1.0), {Vec3(0, 1, 0), Vec3(0, 1, 0), Vec3(0, 1, 0)});
    const double wall = std::atan2(1.0, 0.0);
    // Equal bounds keep the walls only if both ends are inclusive and the scan arrives at exactly
    // this double.
    expectNormals(collect(1, wall, wall), {Vec3(1, 0, 0), Vec3(0, 0, 1), Vec3(0, 0, -1)});
    expectNormals(collect(1, 1.0, 0.5), {});
}

} // namespace
