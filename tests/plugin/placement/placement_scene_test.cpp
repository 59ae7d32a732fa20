// Whole placements on a scene in the host: targets from the foreground scan,
// density weights read through the host, compared with the list walked from
// its head; and the progress monitor as the host shows it.
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "tests/plugin/placement/host_scene.h"
#include "tests/plugin/placement/placement_support.h"
#include "tests/reference/walk_reference.h"

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

namespace strewel::testing {
namespace {

// A 12 x 12 grid of unit quads with two density maps: "Varied" runs from
// -0.9 (always rejected) to 1.1 over the points; "Barren" is -0.85 everywhere.
// A tilted quad stands apart, with no density values.
void buildScene(Scene &scene) {
    Layer &fg = addQuadGrid(scene, 0, 12, 12, 1.0);
    // Both maps exist before either is held: creating a map may move the others.
    fg.vmap(LWVMAP_WGHT, "Varied", 1);
    fg.vmap(LWVMAP_WGHT, "Barren", 1);
    VMap &varied = *fg.findVMap(LWVMAP_WGHT, "Varied");
    VMap &barren = *fg.findVMap(LWVMAP_WGHT, "Barren");
    for (uint32_t i = 0; i < fg.points.size(); ++i) {
        float v = float(int(i * 7 % 11)) / 5.0f - 0.9f, low = -0.85f;
        varied.set(i, &v);
        barren.set(i, &low);
    }
    addPolygon(scene, 0, {{14, 0, 0}, {14, 1, 2}, {16, 1, 2}, {16, 0, 0}});
    addCube(scene, 1, 0.1);
}

struct SceneCase {
    std::string name;
    std::function<void(CloneSettings &)> adjust;
};

void PrintTo(const SceneCase &c, std::ostream *os) { *os << c.name; }

class PlacementOnScene : public PlacementTest, public ::testing::WithParamInterface<SceneCase> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        buildScene(scene);
    }
    Scene scene;
};

TEST_P(PlacementOnScene, GivesTheWalksListAndDraws) {
    OpenEdit open(scene);
    settings.numberOfClones = 700;
    GetParam().adjust(settings);
    open.collectTargets(settings);
    ASSERT_EQ(targetPolyTable.count, 145);
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    delete[] catalog.buildWeightMapCatalog(open.objects);
    expectPlacementMatchesWalk(catalog, settings);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, PlacementOnScene,
    ::testing::Values(SceneCase{"NoDensityMap", [](CloneSettings &) {}},
                      SceneCase{"VariedDensity", [](CloneSettings &s) { s.densityWeightMap = 1; }},
                      SceneCase{"DensityAloneRejects",
                                [](CloneSettings &s) {
                                    s.densityWeightMap = 1;
                                    s.distribution = 0.0;
                                }},
                      SceneCase{"DensityAreaAndFewIterations",
                                [](CloneSettings &s) {
                                    s.densityWeightMap = 1;
                                    s.sizeDependsOnPolyArea = 1;
                                    s.iterations = 4;
                                    s.distribution = 1.3;
                                }},
                      SceneCase{"BarrenDensity", [](CloneSettings &s) { s.densityWeightMap = 2; }},
                      SceneCase{"DensityWithoutIterations",
                                [](CloneSettings &s) {
                                    s.densityWeightMap = 1;
                                    s.iterations = 0;
                                }}),
    [](const ::testing::TestParamInfo<SceneCase> &info) { return info.param.name; });

// Where every candidate is rejected by its weight, each clone is placed
// untested after `iterations` tries; with no tries the weight is never read.
TEST_F(PlacementOnScene, BarrenGroundStillGetsEveryClone) {
    OpenEdit open(scene);
    settings.alignWithNormals = 0;
    settings.slopeAngleLimits = 1;
    settings.maxSlopeAngle = 0.1; // the flat grid only
    open.collectTargets(settings);
    ASSERT_EQ(targetPolyTable.count, 144);
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    delete[] catalog.buildWeightMapCatalog(open.objects);
    settings.numberOfClones = 50;
    settings.densityWeightMap = 2;
    // A candidate costs a polygon draw and two point draws; the weight of
    // -85 % rejects without a draw.
    for (int32_t iterations : {15, 1, 0}) {
        settings.iterations = iterations;
        uint64_t before = RandomSource::drawCount();
        placeClones(targetPolyTable, catalog, settings);
        EXPECT_EQ(RandomSource::drawCount() - before, 50u * (uint64_t(iterations) + 1) * 3) << iterations;
        EXPECT_EQ(placementList.placements.size(), 50u);
    }
}

TEST_F(PlacementOnScene, HostShowsPleaseWaitForEveryClone) {
    OpenEdit open(scene);
    open.collectTargets(settings);
    settings.numberOfClones = 25;
    WeightMapCatalog catalog;
    placeClones(targetPolyTable, catalog, settings);

    const std::vector<MonitorEvent> &events = open.session.monitorEvents;
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events.front().kind, MonitorEvent::Kind::Create);
    EXPECT_EQ(events.front().title, "Please wait");
    EXPECT_EQ(events.front().caption, "Randomising positions...");
    EXPECT_EQ(events[1].kind, MonitorEvent::Kind::Init);
    EXPECT_EQ(events[1].value, 25u);
    // One step a clone: 25 steps of 1, gathered into one record.
    EXPECT_EQ(events[2].kind, MonitorEvent::Kind::Step);
    EXPECT_EQ(events[2].steps, 25u);
    EXPECT_EQ(events[2].value, 25u);
    EXPECT_EQ(events[3].kind, MonitorEvent::Kind::Done);
    EXPECT_EQ(events[4].kind, MonitorEvent::Kind::Destroy);
}

} // namespace
} // namespace strewel::testing
