// Lanes of "Strewel Parallel Build" as a command sees them: calls made on lanes and joined in
// order leave the object exactly as the same calls made on the edit itself (new maps in the
// same order, the same refused writes, tags and surfaces), a lane's own points are its own, and a
// lane outlives nothing: once its edit ends or it is closed, its handle does nothing.
#include "tests/host/host_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strewel {
namespace {

using testing::beginOn;
using testing::dumpScene;

constexpr uint32_t kSMGP = FOUR_LETTER_ID('S', 'M', 'G', 'P');

// Layer 0 receives; it already has a "bend" morph and a "uv" map. Layer 1 is the background: a
// cube whose polygons carry surfaces, parts and smoothing groups.
void makeScene(Scene &scene) {
    testing::addQuadGrid(scene, 0, 2, 2, 1.0, "Ground");
    Layer &ground = *scene.findLayer(0);
    ground.vmap(LWVMAP_MORF, "bend", 3);
    float uv[2] = {0.5f, 0.5f};
    ground.vmap(LWVMAP_TXUV, "uv", 2).set(0, uv);
    Layer &cube = testing::addCube(scene, 1, 0.5, "Rock");
    int32_t lid = scene.tagIndex("Lid");
    PolyTagMap smoothing{kSMGP, std::vector<int32_t>(cube.polygons.size(), -1)};
    for (size_t k = 0; k < cube.polygons.size(); ++k) {
        cube.polygons[k].part = k % 2 ? lid : -1;
        smoothing.valueOf[k] = k % 3 ? int32_t(k) : -1;
    }
    cube.otherTags.push_back(smoothing);
}

struct Scanned {
    std::vector<LWPolID> polygons;
    std::vector<LWPntID> points;
};

EDError collect(void *data, const EDPolygonInfo *info) {
    auto *scanned = static_cast<Scanned *>(data);
    scanned->polygons.push_back(info->pol);
    scanned->points.push_back(info->points[0]);
    return EDERR_NONE;
}

// Part `part` of a command's calls: a clone of background polygon `part`, its points' values in
// maps old and new (one of them refused for its number of values), one polygon of a new surface.
void callsOfPart(MeshEditOp &op, int part) {
    Scanned background;
    op.polyScan(op.state, collect, &background, OPLYR_BG);
    LWPntID points[4];
    for (int k = 0; k < 4; ++k) {
        double xyz[3] = {double(part), double(k), 0.25 * k};
        points[k] = op.addPoint(op.state, xyz);
        ASSERT_NE(points[k], nullptr);
        float value[3] = {0.1f * float(k), float(part), -1.0f};
        op.pointVSet(op.state, nullptr, LWVMAP_TXUV, "uv");
        ASSERT_EQ(op.pointVGet(op.state, background.points[size_t(part)], value), 0) << "the cube has no uv";
        op.pntVMap(op.state, points[k], LWVMAP_TXUV, "uv", 2, value);
        std::string morph = "bend." + std::to_string(part + 1);
        if (k % 2) op.pntVMap(op.state, points[k], LWVMAP_MORF, morph.c_str(), 3, value);
        op.pntVMap(op.state, points[k], LWVMAP_MORF, "bend", 1, value); // refused: "bend" holds 3 values
        if (part > 0) op.pntVMap(op.state, points[k], LWVMAP_WGHT, "late", 1, value);
    }
    EXPECT_NE(op.addPoly(op.state, 0, background.polygons[size_t(part)], nullptr, 4, points), nullptr);
    EXPECT_NE(op.addPoly(op.state, LWPOLTYPE_FACE, nullptr, ("Fresh " + std::to_string(part % 2)).c_str(), 3, points),
              nullptr);
    LWPntID foreign[3] = {points[0], background.points[0], points[1]};
    EXPECT_EQ(op.addPoly(op.state, 0, nullptr, nullptr, 3, foreign), nullptr) << "a background point is refused";
}

// The service of a host that offers it, with an edit open on the host's scene.
const StrewelParallelBuildFuncs *laneService(HostSession &host, MeshEditOp *&edit) {
    host.offerParallelBuild = true;
    edit = beginOn(host);
    EXPECT_NE(edit, nullptr);
    auto *service = static_cast<const StrewelParallelBuildFuncs *>(testing::service(host, STREWEL_PARALLELBUILD_GLOBAL));
    EXPECT_NE(service, nullptr);
    return edit ? service : nullptr;
}

struct EditResult {
    std::string scene;
    std::vector<MapClash> clashes;
};

EditResult runParts(int parts, bool onLanes) {
    Scene scene;
    makeScene(scene);
    HostSession host(scene);
    MeshEditOp *edit = nullptr;
    const StrewelParallelBuildFuncs *service = laneService(host, edit);
    if (!service) return {};
    if (!onLanes) {
        for (int part = 0; part < parts; ++part) callsOfPart(*edit, part);
    } else {
        // Parts in lanes of two sets, filled and joined in the parts' order.
        std::vector<MeshEditOp *> lanes;
        for (int k = 0; k < 3; ++k) lanes.push_back(service->laneOpen(edit->state));
        for (MeshEditOp *lane : lanes) EXPECT_NE(lane, nullptr);
        for (int part = 0; part < parts; ++part) {
            callsOfPart(*lanes[size_t(part % 3)], part);
            if (part % 3 == 2 || part == parts - 1) {
                for (int k = 0; k <= part % 3; ++k) EXPECT_EQ(service->laneJoin(lanes[size_t(k)]), EDERR_NONE);
            }
        }
        for (MeshEditOp *lane : lanes) service->laneClose(lane);
    }
    edit->done(edit->state, EDERR_NONE, 0);
    EXPECT_TRUE(host.lastEdit.kept);
    return {dumpScene(scene), host.lastEdit.mapClashes};
}

TEST(BuildLanes, JoinedInOrderTheyGiveTheEditsOwnResult) {
    EditResult direct = runParts(6, false), laned = runParts(6, true);
    EXPECT_FALSE(direct.clashes.empty());
    EXPECT_EQ(laned.scene, direct.scene);
    ASSERT_EQ(laned.clashes.size(), direct.clashes.size());
    for (size_t k = 0; k < direct.clashes.size(); ++k) {
        EXPECT_EQ(laned.clashes[k].name, direct.clashes[k].name);
        EXPECT_EQ(laned.clashes[k].given, direct.clashes[k].given);
    }
}

TEST(BuildLanes, ALaneOutlivesNeitherItsEditNorItsClosing) {
    Scene scene;
    makeScene(scene);
    const std::string before = dumpScene(scene);
    HostSession host(scene);
    MeshEditOp *edit = nullptr;
    const StrewelParallelBuildFuncs *service = laneService(host, edit);
    ASSERT_NE(service, nullptr);
    MeshEditOp *closed = service->laneOpen(edit->state), *open = service->laneOpen(edit->state);
    ASSERT_NE(closed, nullptr);
    ASSERT_NE(open, nullptr);
    double xyz[3] = {1, 2, 3};
    LWPntID point = open->addPoint(open->state, xyz);
    ASSERT_NE(point, nullptr);
    EXPECT_EQ(edit->pointInfo(edit->state, point), nullptr) << "a lane's point is not the edit's";
    EXPECT_EQ(open->pointInfo(open->state, point), nullptr) << "nor seen by the lane's reads";
    EDStateRef closedState = closed->state;
    service->laneClose(closed);
    EXPECT_EQ(closed->addPoint(closed->state, xyz), nullptr);
    EXPECT_EQ(service->laneJoin(closed), EDERR_BADARGS);
    service->laneClose(closed);
    // A lane opened after may take the closed one's place, never its handle.
    MeshEditOp *again = service->laneOpen(edit->state);
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again->state, closedState);
    EXPECT_EQ(again->addPoint(closedState, xyz), nullptr);
    service->laneClose(again);
    edit->done(edit->state, EDERR_NONE, 0); // the open lane is never joined: its point goes with it
    EXPECT_EQ(dumpScene(scene), before);
    EXPECT_EQ(open->addPoint(open->state, xyz), nullptr);
    EXPECT_EQ(service->laneJoin(open), EDERR_BADARGS);
    service->laneClose(open);
}

TEST(BuildLanes, NoneWhereTheReceivingLayerIsReadAsBackground) {
    Scene scene;
    makeScene(scene);
    HostSession host(scene);
    host.background = {1, 0};
    MeshEditOp *edit = nullptr;
    const StrewelParallelBuildFuncs *service = laneService(host, edit);
    ASSERT_NE(service, nullptr);
    EXPECT_EQ(service->laneOpen(edit->state), nullptr);
    edit->done(edit->state, EDERR_NONE, 0);
    host.offerParallelBuild = false;
    EXPECT_EQ(testing::service(host, STREWEL_PARALLELBUILD_GLOBAL), nullptr);
}

} // namespace
} // namespace strewel
