// The placement pass: its spacing schedule seen through the draws it makes,
// the order of the finished list, the progress monitor, and its edges.
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/shell/host_binding.h"
#include "tests/plugin/placement/placement_support.h"
#include "tests/reference/walk_reference.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace strewel::testing {
namespace {

// The base of 5 equals sqrt(100 / 4) times the distribution of 1. Each try divides it by try /
// iterations + 1, so try 1 of 10 divides by 1.1 and the last try divides by 2.
TEST(SpacingSchedule, ShrinksFromNearBaseToHalf) {
    double base = baseSpacingFor(100.0, 4, 1.0);
    EXPECT_EQ(base, 5.0);
    EXPECT_EQ(trySpacing(base, 1, 10), 5.0 / 1.1);
    EXPECT_EQ(trySpacing(base, 10, 10), 2.5);
    EXPECT_EQ(trySpacing(base, 1, 1), 2.5);
    // Past 2^31 tries, as the largest iteration count reaches: the spacing keeps shrinking.
    const int32_t most = 2147483647;
    // The try number is widened before one is added, since 2147483647 + 1 does not fit in int32_t.
    EXPECT_EQ(trySpacing(base, int64_t(most) + 1, most), base / (double(int64_t(most) + 1) / double(most) + 1.0));
    EXPECT_LT(trySpacing(base, int64_t(most) + 1, most), trySpacing(base, most, most));
    EXPECT_EQ(baseSpacingFor(100.0, 4, 0.0), 0.0);
}

class PlaceClones : public PlacementTest {
protected:
    // Raw draws made by one placement pass.
    uint64_t drawsOfPlacement() {
        // The counter is shared by all sources and keeps running, so only the difference across
        // the call means anything.
        uint64_t before = RandomSource::drawCount();
        placeClones(targetPolyTable, catalog, settings);
        return RandomSource::drawCount() - before;
    }

    WeightMapCatalog catalog;
};

// One flat unit square: no draw for the polygon, two for each point.
std::vector<TargetShape> unitSquare() { return gridTargets(1, 1, 1.0, true); }

TEST_F(PlaceClones, TriesEachCloneIterationsTimesThenTakesOneUntested) {
    setTargets(unitSquare());
    settings.numberOfClones = 5;
    // Without alignment no heading is drawn, which leaves two draws for each candidate on a single
    // polygon.
    settings.alignWithNormals = 0;
    settings.distribution = 1e6; // every test after the first clone fails
    // The first clone has no neighbour and takes its first candidate. With 10 iterations each of
    // the other four fails 10 tries and takes an eleventh untested, so 1 + 4 * 11 = 45 candidates
    // cost 90 draws. Zero or negative iterations leave one untested candidate for each clone, 5 in
    // all.
    struct {
        int32_t iterations;
        uint64_t candidates;
    } cases[] = {{10, 1 + 4 * 11}, {1, 1 + 4 * 2}, {0, 5}, {-3, 5}};
    for (const auto &c : cases) {
        settings.iterations = c.iterations;
        EXPECT_EQ(drawsOfPlacement(), 2 * c.candidates) << c.iterations;
        EXPECT_EQ(placementList.placements.size(), 5u);
    }
}

// A distribution of zero makes the base spacing zero, so no candidate is too close, however
// crowded the square: 200 clones cost 400 draws.
TEST_F(PlaceClones, DistributionZeroTakesEveryFirstCandidate) {
    setTargets(unitSquare());
    settings.numberOfClones = 200;
    settings.alignWithNormals = 0;
    settings.distribution = 0.0;
    EXPECT_EQ(drawsOfPlacement(), 2u * 200u);
}

// With two polygons each candidate costs one draw to pick the polygon and two for the point, so 50
// clones cost 150.
TEST_F(PlaceClones, DrawsThePolygonOnlyWhenThereIsAChoice) {
    setTargets(gridTargets(2, 1, 1.0, true));
    settings.numberOfClones = 50;
    settings.alignWithNormals = 0;
    settings.distribution = 0.0;
    EXPECT_EQ(drawsOfPlacement(), 3u * 50u);
}

// Alignment stays at its default here. The normal points straight up and gives no direction to
// turn to, so a random heading joins the two point draws: 3 for each clone, 120 in all.
TEST_F(PlaceClones, LevelGroundDrawsAHeadingPerClone) {
    setTargets(unitSquare());
    settings.numberOfClones = 40;
    settings.distribution = 0.0;
    EXPECT_EQ(drawsOfPlacement(), 3u * 40u);
    for (const ClonePlacement &p : placementList.placements) {
        EXPECT_EQ(p.alignBank, 0.0);
        EXPECT_LE(std::abs(p.alignHeading), 3.1415926535898);
    }
}

TEST_F(PlaceClones, SameSeedSamePlacements) {
    setTargets(cubeTargets(1.0));
    settings.numberOfClones = 300;
    placeClones(targetPolyTable, catalog, settings);
    std::vector<ClonePlacement> first = placementList.placements;
    // Moves the shared generator to another state; the second list can match only if the pass
    // starts again from settings.randomSeed.
    longLivedRandom.reseed(12345); // whatever came before does not matter
    placeClones(targetPolyTable, catalog, settings);
    expectSamePlacements(first, placementList.placements);
    settings.randomSeed = 26;
    placeClones(targetPolyTable, catalog, settings);
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); ++i)
        differing += first[i].position.y != placementList.placements[i].position.y;
    // Not every y has to differ: clones on the top or bottom face of the cube can share a height
    // under both seeds, so more than half is enough.
    EXPECT_GT(differing, first.size() / 2);
}

TEST_F(PlaceClones, DensityIndexNamingNoMapCountsAsNone) {
    setTargets(gridTargets(3, 3, 1.0, false));
    settings.numberOfClones = 100;
    uint64_t plain = drawsOfPlacement();
    std::vector<ClonePlacement> expected = placementList.placements;
    // The catalog holds no maps, so 1 and 7 lie past its end and -2 is negative. Each pass starts
    // from the same seed, so both the draws and the list must repeat the plain run.
    for (int32_t index : {1, 7, -2}) {
        settings.densityWeightMap = index;
        EXPECT_EQ(drawsOfPlacement(), plain) << index;
        expectSamePlacements(expected, placementList.placements);
    }
}

TEST_F(PlaceClones, AreaIsKeptOnlyWhenSizeDependsOnIt) {
    std::vector<TargetShape> targets = gridTargets(1, 1, 2.0, true);
    // Polygon 0 is 2 by 2 with area 4, and this one is 1 by 1 with area 1, hence the mean of 2.5.
    // The mean is worked out even when the placements keep 0 as their area.
    for (const TargetShape &t : gridTargets(1, 1, 1.0, true, 3.0)) targets.push_back(t);
    setTargets(targets);
    settings.numberOfClones = 50;
    placeClones(targetPolyTable, catalog, settings);
    EXPECT_DOUBLE_EQ(meanPolyArea, 2.5);
    for (const ClonePlacement &p : placementList.placements) EXPECT_EQ(p.polyArea, 0.0);
    settings.sizeDependsOnPolyArea = 1;
    placeClones(targetPolyTable, catalog, settings);
    for (const ClonePlacement &p : placementList.placements)
        EXPECT_DOUBLE_EQ(p.polyArea, p.polyIndex == 0 ? 4.0 : 1.0);
}

// SetUp has released the target table, so ten requested clones meet no polygon and the list stays
// empty.
TEST_F(PlaceClones, WithoutTargetsPlacesNothing) {
    settings.numberOfClones = 10;
    placeClones(targetPolyTable, catalog, settings);
    EXPECT_TRUE(placementList.placements.empty());
}

// Equal x (0 and -0 included) keep their insertion order; x that are not
// numbers go last; the walk's list agrees.
TEST_F(PlaceClones, FinishedListIsInXOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double xs[] = {2.0, nan, 1.0, 2.0, 0.0, -0.0, nan, -5.0};
    beginPlacements(1.0, Vec3(), Vec3(), 8);
    WalkList walk;
    for (int i = 0; i < 8; ++i) {
        // polyIndex serves as a tag for the insertion number, so the order of equal x can be read
        // back after the sort.
        appendPlacement(Vec3(xs[i], 0.0, 0.0)).polyIndex = i;
        walk.insertByX(Vec3(xs[i], 0.0, 0.0)).polyIndex = i;
    }
    finishPlacements();
    std::vector<int32_t> order;
    for (const ClonePlacement &p : placementList.placements) order.push_back(p.polyIndex);
    // The x values in this order are -5, 0, -0, 1, 2, 2, NaN, NaN. Tags 4 and 5 show that 0 and -0
    // count as equal, and 0 and 3 that the two 2.0 entries stay in turn.
    EXPECT_EQ(order, (std::vector<int32_t>{7, 4, 5, 2, 0, 3, 1, 6}));
    expectSamePlacements(walk.toVector(), placementList.placements);
}

// A stand-in progress monitor that records what it is told and asks to stop
// at every step.
struct MonitorLog {
    std::vector<std::string> events;
    // When false, the create callback still logs its call but returns null, as a host that offers
    // no monitor would.
    bool giveMonitor = true;
};
// Global because the create and destroy callbacks receive no data pointer and captureless lambdas
// can reach nothing else.
MonitorLog monitorLog;
LWMonitor recordingMonitor{
    &monitorLog,
    [](void *data, unsigned int total) { static_cast<MonitorLog *>(data)->events.push_back("init " + std::to_string(total)); },
    [](void *data, unsigned int step) {
        static_cast<MonitorLog *>(data)->events.push_back("step " + std::to_string(step));
        return 1;
    },
    [](void *data) { static_cast<MonitorLog *>(data)->events.push_back("done"); }};
LWDynaMonitorFuncs recordingMonitors{
    [](const char *title, const char *caption) -> LWMonitor * {
        monitorLog.events.push_back(std::string("create ") + title + " / " + caption);
        return monitorLog.giveMonitor ? &recordingMonitor : nullptr;
    },
    [](LWMonitor *) { monitorLog.events.push_back("destroy"); }};

// A host whose only service is the recording monitor.
void *recordingMonitorHost(const char *service, int) {
    return std::strcmp(service, LWDYNAMONFUNCS_GLOBAL) == 0 ? &recordingMonitors : nullptr;
}

TEST_F(PlaceClones, ShowsPleaseWaitAndIgnoresAStopRequest) {
    setTargets(unitSquare());
    bindHost(recordingMonitorHost);
    // Each step reports an increment of 1, not a running position, so three clones log "step 1"
    // three times. A negative count is shown as a total of 0, and done and destroy still follow.
    struct {
        int32_t clones;
        std::vector<std::string> events;
    } cases[] = {
        {3, {"create Please wait / Randomising positions...", "init 3", "step 1", "step 1", "step 1", "done", "destroy"}},
        {0, {"create Please wait / Randomising positions...", "init 0", "done", "destroy"}},
        {-4, {"create Please wait / Randomising positions...", "init 0", "done", "destroy"}},
    };
    for (const auto &c : cases) {
        // Assigned in place, so the address held by recordingMonitor stays valid.
        monitorLog = MonitorLog();
        settings.numberOfClones = c.clones;
        placeClones(targetPolyTable, catalog, settings);
        EXPECT_EQ(monitorLog.events, c.events);
        EXPECT_EQ(placementList.placements.size(), size_t(std::max(c.clones, 0)));
    }
}

TEST_F(PlaceClones, RunsWithoutAMonitor) {
    setTargets(unitSquare());
    settings.numberOfClones = 7;
    monitorLog = MonitorLog();
    monitorLog.giveMonitor = false;
    bindHost(recordingMonitorHost);
    placeClones(targetPolyTable, catalog, settings);
    // After a null monitor nothing more may be logged: no init, step, done or destroy.
    EXPECT_EQ(monitorLog.events, std::vector<std::string>{"create Please wait / Randomising positions..."});
    EXPECT_EQ(placementList.placements.size(), 7u);
    // The second pass covers the other way to have no monitor, with no host bound to ask for the
    // service.
    unbindHost();
    placeClones(targetPolyTable, catalog, settings);
    EXPECT_EQ(placementList.placements.size(), 7u);
}

} // namespace
} // namespace strewel::testing
