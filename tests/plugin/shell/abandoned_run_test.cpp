// A run that runs out of memory part way stops in order: the edit is abandoned so the mesh
// is left as it was, the run's state is released, and the user is told. The plug-in's code
// is linked into this test so that a host callback can raise the plug-in's out-of-memory
// note of a memory shortage at a chosen point and the run's collections can be looked at afterwards.
#include "tests/plugin/shell/plugin_run.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/vmap_catalog.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_binding.h"
#include "plugin/shell/module_entry.h"
#include "plugin/shell/out_of_memory.h"

namespace strewel::testing {
namespace {

void expectRunStateReleased() {
    EXPECT_EQ(targetPolyTable.records, nullptr);
    EXPECT_EQ(targetPolyTable.count, 0);
    EXPECT_TRUE(placementList.placements.empty());
    EXPECT_EQ(cloneParams.pointMap.size(), 0u);
    for (const VMapNameList *list :
         {&vmapCatalog.txuv, &vmapCatalog.wght, &vmapCatalog.morf, &vmapCatalog.mnvw, &vmapCatalog.spot})
        EXPECT_TRUE(list->names.empty());
    EXPECT_TRUE(sizeWeightTable.empty());
}

class AbandonedRun : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        saved = cloneSettings;
        cloneSettings = CloneSettings();
        groundAndRock(scene);
        // Maps on both layers so that the catalogues and the size weights hold something.
        const float half = 0.5f;
        for (uint32_t p = 0; p < 25; ++p) scene.layer(0).vmap(LWVMAP_WGHT, "Moss", 1).set(p, &half);
        scene.layer(1).vmap(LWVMAP_TXUV, "Rock UV", 2);
    }
    void TearDown() override {
        cloneSettings = saved;
        unbindHost();
    }

    int activate(HostSession &session) {
        session.makeCurrent();
        return Activate(3, HostSession::globalLookup, reinterpret_cast<void *>(&HostSession::beginEdit), nullptr);
    }

    CloneSettings saved;
    Scene scene;
};

// The shortage is noted when a monitor event of the given title is seen: during placement
// ("Please wait") or during the building of the first clone ("Hello").
TEST_P(AbandonedRun, StopsInOrderAndLeavesTheMeshAsItWas) {
    const std::string title = GetParam();
    HostSession session(scene);
    session.panelScript.actions = {setControl("Size WeightMap", "Moss")};
    session.onMonitor = [&](const MonitorEvent &e) {
        if (e.title == title && (e.kind == MonitorEvent::Kind::Step || e.kind == MonitorEvent::Kind::Init))
            noteOutOfMemory();
    };

    EXPECT_EQ(activate(session), 0);

    EXPECT_TRUE(session.lastEdit.ended);
    EXPECT_NE(session.lastEdit.doneCode, 0);
    EXPECT_FALSE(session.lastEdit.kept);
    EXPECT_EQ(scene.layer(0).points.size(), 25u);
    EXPECT_EQ(scene.layer(0).polygons.size(), 16u);
    expectRunStateReleased();
    ASSERT_EQ(errorsOf(session).size(), 1u);
    EXPECT_EQ(errorsOf(session)[0].line1, "Not enough memory to build the clones");

    // Every monitor that was made was also ended and destroyed.
    int open = 0;
    for (const MonitorEvent &e : session.monitorEvents)
        open += e.kind == MonitorEvent::Kind::Create ? 1 : e.kind == MonitorEvent::Kind::Destroy ? -1 : 0;
    EXPECT_EQ(open, 0);

    // The note belongs to one activation: the next run starts clean and completes.
    HostSession next(scene);
    next.panelScript.actions = {setControl("Number of Clones", "2")};
    EXPECT_EQ(activate(next), 0);
    EXPECT_TRUE(next.messages.empty());
    EXPECT_EQ(next.lastEdit.pointsAdded, 16u);
    expectRunStateReleased();
}

INSTANTIATE_TEST_SUITE_P(Points, AbandonedRun, ::testing::Values("Please wait", "Hello"),
                         [](const auto &info) { return std::string(info.param[0] == 'H' ? "Building" : "Placing"); });

} // namespace
} // namespace strewel::testing
