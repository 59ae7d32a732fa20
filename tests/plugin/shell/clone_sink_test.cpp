// The clone sink as a host sees it: a run with the sink builds the same
// geometry as a run without it, each reported matrix rebuilds its clone from
// the source points, "instances" mode leaves instanceable clones out without
// moving any other, and the summary counts what placement went through.
#include "host/session/host_session.h"
#include "tests/plugin/shell/plugin_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace strewel;
using namespace strewel::testing;

constexpr uint32_t kWGHT = 0x57474854u;
constexpr uint32_t kMORF = 0x4D4F5246u;

// Foreground layer 0: a 6 x 6 grid of uneven cells (so polygon areas differ) over a bumpy
// height field (so normals differ), every cell selected, with two weight maps: "size" from -1 to 1
// across x and "dense" low on one side. Background layer 1: a small cube and a lopsided triangle,
// so that no turn of the source looks like another, and a morph map on the triangle.
void buildScene(Scene &scene) {
    const int n = 6;
    Layer &ground = addQuadGrid(scene, 0, n, n, 1.0);
    auto coordinate = [](double i) { return i + 0.15 * i * i; };
    for (Position &p : ground.points) {
        p.x = coordinate(p.x);
        p.z = coordinate(p.z);
        p.y = 0.6 * std::sin(0.9 * p.x) + 0.4 * std::cos(0.7 * p.z);
    }
    // Both maps exist before either is held: adding a map may move the others.
    ground.vmap(kWGHT, "size", 1);
    ground.vmap(kWGHT, "dense", 1);
    VMap &size = *ground.findVMap(kWGHT, "size");
    VMap &dense = *ground.findVMap(kWGHT, "dense");
    for (uint32_t p = 0; p < ground.points.size(); ++p) {
        float s = float(2.0 * (p / (n + 1)) / n - 1.0);
        float d = p % (n + 1) < 3 ? -0.9f : 0.5f;
        size.set(p, &s);
        dense.set(p, &d);
    }

    addCube(scene, 1, 0.1);
    addPolygon(scene, 1, {{0.3, 0.1, -0.2}, {0.05, 0.4, 0.1}, {-0.2, 0.0, 0.25}}, "Rock");
    Layer &source = *scene.findLayer(1);
    VMap &bend = source.vmap(kMORF, "bend", 3);
    for (uint32_t p = 8; p < 11; ++p) {
        float offset[3] = {0.01f * float(p), -0.02f, 0.03f};
        bend.set(p, offset);
    }
}

std::vector<Position> sourceInBuildOrder(const Scene &scene) { return pointsInBuildOrder(*scene.findLayer(1)); }

struct SinkRun {
    Scene scene;
    std::vector<CloneRecord> records;
    RunSummary summary;
    size_t pointsAdded = 0;
};

enum class Sink { None, Both, Instances };

SinkRun runWith(PluginModule &module, Sink sink, const std::vector<PanelAction> &edits,
               std::function<bool(const CloneRecord &)> acceptInstance = nullptr) {
    SinkRun out;
    buildScene(out.scene);
    HostSession session(out.scene);
    session.acceptInstance = acceptInstance;
    session.offerCloneSink = sink != Sink::None;
    session.cloneSinkMode = sink == Sink::Instances ? HostSession::CloneSinkMode::Instances
                                                    : HostSession::CloneSinkMode::Both;
    session.panelScript.actions.push_back(press("Reset Values"));
    session.panelScript.actions.insert(session.panelScript.actions.end(), edits.begin(), edits.end());
    EXPECT_EQ(session.run(module), 0);
    EXPECT_EQ(session.panelError, "");
    EXPECT_TRUE(errorsOf(session).empty());
    EXPECT_TRUE(session.lastEdit.kept);
    EXPECT_FALSE(session.cloneRecordsLost);
    out.records = session.cloneRecords;
    out.summary = session.runSummary;
    out.pointsAdded = session.lastEdit.pointsAdded;
    return out;
}

void expectSameLayer(const Layer &a, const Layer &b, const std::string &what) {
    ASSERT_EQ(a.points.size(), b.points.size()) << what;
    ASSERT_EQ(a.polygons.size(), b.polygons.size()) << what;
    EXPECT_EQ(std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(Position)), 0) << what;
    EXPECT_EQ(a.polyPoints, b.polyPoints) << what;
    ASSERT_EQ(a.vmaps.size(), b.vmaps.size()) << what;
    for (size_t m = 0; m < a.vmaps.size(); ++m) {
        EXPECT_EQ(a.vmaps[m].name, b.vmaps[m].name) << what;
        ASSERT_EQ(a.vmaps[m].entryCount(), b.vmaps[m].entryCount()) << what << " map " << a.vmaps[m].name;
        for (size_t e = 0; e < a.vmaps[m].entryCount(); ++e) {
            EXPECT_EQ(a.vmaps[m].entryPoint(e), b.vmaps[m].entryPoint(e));
            EXPECT_EQ(std::memcmp(a.vmaps[m].entryValues(e), b.vmaps[m].entryValues(e),
                                  sizeof(float) * size_t(a.vmaps[m].dimension)),
                      0);
        }
    }
}

Position transformed(const double m[3][4], const Position &p) {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

double distance(const Position &a, const Position &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

struct SettingsCase {
    const char *name;
    std::vector<PanelAction> edits;
};

std::vector<SettingsCase> settingsCases() {
    auto set = setControl;
    std::vector<PanelAction> wideTurns = {set("Random rotation H Min", "-180"), set("H Max", "180"),
                                         set("P Min", "-90"), set("P Max", "90"), set("B Min", "-180"),
                                         set("B Max", "180")};
    return {
        {"defaults_aligned", {}},
        {"not_aligned", {set("Aligh with normals", "0")}},
        {"zero_angles_aligned", {press("Zero Angles")}},
        {"zero_angles_not_aligned", {press("Zero Angles"), set("Aligh with normals", "0")}},
        {"heading_only", {press("Zero Angles"), set("Random rotation H Min", "-180"), set("H Max", "180")}},
        {"pitch_only", {press("Zero Angles"), set("P Min", "-90"), set("P Max", "90")}},
        {"bank_only", {press("Zero Angles"), set("B Min", "-180"), set("B Max", "180")}},
        {"equal_ends", {set("Random rotation H Min", "30"), set("H Max", "30"), set("P Min", "-15"),
                        set("P Max", "-15")}},
        {"wide_turns_aligned", wideTurns},
        {"wide_turns_independent_sizes", [&] {
             std::vector<PanelAction> e = wideTurns;
             e.insert(e.end(), {set("Independent Sizes", "1"), set("Size Variations", "60"), set("Y", "10"),
                                set("Z", "90")});
             return e;
         }()},
        {"size_weight_map", {set("Size WeightMap", "size"), set("Size WeightMap Influence", "80")}},
        {"size_by_polygon_area", {set("Size depends on Poly Area", "1"), set("Dependence Power", "70")}},
        {"everything_not_aligned", [&] {
             std::vector<PanelAction> e = wideTurns;
             e.insert(e.end(), {set("Aligh with normals", "0"), set("Independent Sizes", "1"), set("Y", "50"),
                                set("Size WeightMap", "size"), set("Size depends on Poly Area", "1"),
                                set("Density WeightMap", "dense")});
             return e;
         }()},
    };
}

class CloneSinkSettings : public ::testing::TestWithParam<SettingsCase> {};

// The baked run is the reference: the sink changes nothing of it, and each matrix carries the
// source points onto the baked clone's points within 1e-6 of the clone's size.
TEST_P(CloneSinkSettings, MatrixRebuildsTheBakedClone) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    ASSERT_TRUE(module);
    std::vector<PanelAction> edits = GetParam().edits;
    edits.push_back(setControl("Number of Clones", "40"));

    SinkRun baked = runWith(*module, Sink::None, edits);
    SinkRun both = runWith(*module, Sink::Both, edits);
    EXPECT_TRUE(baked.records.empty());
    EXPECT_FALSE(baked.summary.reported);
    expectSameLayer(*baked.scene.findLayer(0), *both.scene.findLayer(0), "with the sink taking both");

    std::vector<Position> source = sourceInBuildOrder(baked.scene);
    const Layer &ground = *baked.scene.findLayer(0);
    size_t groundPoints = ground.points.size() - baked.pointsAdded;
    ASSERT_EQ(both.records.size(), 40u);
    ASSERT_EQ(baked.pointsAdded, both.records.size() * source.size());
    for (size_t k = 0; k < both.records.size(); ++k) {
        const CloneRecord &r = both.records[k];
        EXPECT_EQ(r.index, int32_t(k));
        EXPECT_TRUE(r.instanceable);
        for (int row = 0; row < 3; ++row) EXPECT_EQ(r.matrix[row][3], r.position[row]);
        const Position *built = &ground.points[groundPoints + k * source.size()];
        Position origin{r.position[0], r.position[1], r.position[2]};
        double size = 0.0;
        for (size_t i = 0; i < source.size(); ++i) size = std::max(size, distance(built[i], origin));
        ASSERT_GT(size, 0.0);
        for (size_t i = 0; i < source.size(); ++i)
            EXPECT_LE(distance(transformed(r.matrix, source[i]), built[i]), 1e-6 * size)
                << "clone " << k << " point " << i;
    }
}

// "Instances" leaves out exactly the instanceable clones' geometry and reports the same clones:
// the draws of every clone are those of the baked run.
TEST_P(CloneSinkSettings, InstancesModeReportsTheSameClonesAndBuildsNone) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    ASSERT_TRUE(module);
    std::vector<PanelAction> edits = GetParam().edits;
    edits.push_back(setControl("Number of Clones", "40"));

    SinkRun both = runWith(*module, Sink::Both, edits);
    SinkRun instances = runWith(*module, Sink::Instances, edits);
    EXPECT_EQ(instances.pointsAdded, 0u);
    ASSERT_EQ(instances.records.size(), both.records.size());
    for (size_t k = 0; k < both.records.size(); ++k) {
        EXPECT_EQ(std::memcmp(instances.records[k].matrix, both.records[k].matrix, sizeof both.records[k].matrix), 0)
            << "clone " << k;
        EXPECT_EQ(instances.records[k].polygonIndex, both.records[k].polygonIndex);
        EXPECT_EQ(instances.records[k].targetIndex, both.records[k].targetIndex);
    }
    EXPECT_EQ(instances.summary.clonesBuilt, 0);
    EXPECT_EQ(instances.summary.instancesReported, 40);
    EXPECT_EQ(both.summary.clonesBuilt, 40);
}

INSTANTIATE_TEST_SUITE_P(Table, CloneSinkSettings, ::testing::ValuesIn(settingsCases()),
                         [](const ::testing::TestParamInfo<SettingsCase> &info) { return std::string(info.param.name); });

// In Instances mode the host may still ask for some clones' geometry; they come out exactly as in
// the baked run, in build order, and the others leave no trace.
TEST(CloneSink, HostCanAskForTheGeometryOfSomeInstances) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    ASSERT_TRUE(module);
    std::vector<PanelAction> edits = {setControl("Random rotation H Min", "-180"), setControl("H Max", "180")};
    SinkRun baked = runWith(*module, Sink::None, edits);
    SinkRun mixed = runWith(*module, Sink::Instances, edits,
                            [](const CloneRecord &r) { return r.index % 3 != 0; });

    std::vector<Position> source = sourceInBuildOrder(baked.scene);
    const Layer &bakedGround = *baked.scene.findLayer(0);
    const Layer &mixedGround = *mixed.scene.findLayer(0);
    size_t groundPoints = bakedGround.points.size() - baked.pointsAdded;
    ASSERT_EQ(mixed.records.size(), 30u);
    size_t next = groundPoints;
    for (const CloneRecord &r : mixed.records) {
        EXPECT_EQ(r.built, r.index % 3 == 0) << "clone " << r.index;
        if (!r.built) continue;
        ASSERT_LE(next + source.size(), mixedGround.points.size());
        EXPECT_EQ(std::memcmp(&mixedGround.points[next], &bakedGround.points[groundPoints + size_t(r.index) * source.size()],
                              source.size() * sizeof(Position)),
                  0)
            << "clone " << r.index;
        next += source.size();
    }
    EXPECT_EQ(next, mixedGround.points.size());
    EXPECT_EQ(mixed.summary.clonesBuilt, 10);
    EXPECT_EQ(mixed.summary.instancesReported, 30);
}

// A clone that jitter or per-clone morph names make differ from its matrix is never an instance:
// it is built in every mode, and the geometry is the baked run's.
TEST(CloneSink, ClonesThatAreNotTheMatrixAloneAreAlwaysBuilt) {
    struct Case {
        const char *name;
        std::vector<PanelAction> edits;
    } cases[] = {
        {"jitter", {setControl("Jitter Cloned points", "0.3")}},
        {"auto morph maps", {setControl("Auto morph maps", "3")}},
    };
    for (const Case &c : cases) {
        std::unique_ptr<PluginModule> module = loadPlugin();
        ASSERT_TRUE(module);
        SinkRun baked = runWith(*module, Sink::None, c.edits);
        SinkRun instances = runWith(*module, Sink::Instances, c.edits);
        expectSameLayer(*baked.scene.findLayer(0), *instances.scene.findLayer(0), c.name);
        ASSERT_EQ(instances.records.size(), 30u) << c.name;
        for (const CloneRecord &r : instances.records) EXPECT_FALSE(r.instanceable) << c.name;
        EXPECT_EQ(instances.summary.clonesBuilt, 30) << c.name;
        EXPECT_EQ(instances.summary.instancesReported, 0) << c.name;
    }
}

// A polygon id names the foreground polygon the clone stands on: the position lies in the
// polygon's x-z extent.
TEST(CloneSink, RecordsNameTheirPolygon) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    ASSERT_TRUE(module);
    SinkRun run = runWith(*module, Sink::Instances, {});
    ASSERT_EQ(run.records.size(), 30u);
    const Layer &ground = *run.scene.findLayer(0);
    for (const CloneRecord &r : run.records) {
        ASSERT_EQ(r.polygonLayer, 0);
        ASSERT_LT(r.polygonIndex, ground.polygons.size());
        const Polygon &poly = ground.polygons[r.polygonIndex];
        double lowX = 1e300, highX = -1e300, lowZ = 1e300, highZ = -1e300;
        for (uint32_t v = 0; v < poly.pointCount; ++v) {
            const Position &p = ground.points[ground.pointsOf(poly)[v]];
            lowX = std::min(lowX, p.x), highX = std::max(highX, p.x);
            lowZ = std::min(lowZ, p.z), highZ = std::max(highZ, p.z);
        }
        EXPECT_GE(r.position[0], lowX - 1e-9);
        EXPECT_LE(r.position[0], highX + 1e-9);
        EXPECT_GE(r.position[2], lowZ - 1e-9);
        EXPECT_LE(r.position[2], highZ + 1e-9);
        // Every cell is selected and none is left out by slope, so the index is the target's too.
        EXPECT_EQ(r.targetIndex, int32_t(r.polygonIndex));
    }
}

// The summary's counts against runs whose placement is known in outline.
TEST(CloneSink, SummaryCountsWhatPlacementWentThrough) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    ASSERT_TRUE(module);

    SinkRun plain = runWith(*module, Sink::Both, {setControl("Number of Clones", "200")});
    EXPECT_TRUE(plain.summary.reported);
    EXPECT_EQ(plain.summary.clonesAsked, 200);
    EXPECT_EQ(plain.summary.clonesPlaced, 200);
    EXPECT_EQ(plain.summary.polygonsRejectedBySlope, 0);
    EXPECT_EQ(plain.summary.candidatesRejectedByDensity, 0);
    // 200 clones at 80 % of the even spacing crowd each other: some tries fail, and the accepted
    // distance relaxes, never below half the asked one (the last tested try).
    EXPECT_GT(plain.summary.candidatesRejectedBySpacing, 0);
    EXPECT_GT(plain.summary.baseSpacing, 0.0);
    EXPECT_LT(plain.summary.finalSpacing, plain.summary.baseSpacing);
    EXPECT_GE(plain.summary.finalSpacing, plain.summary.baseSpacing / 2.0);

    SinkRun dense = runWith(*module, Sink::Both, {setControl("Density WeightMap", "dense")});
    EXPECT_GT(dense.summary.candidatesRejectedByDensity, 0);

    // Cells whose slope passes 0 to 12 degrees are kept; the bumps make the others steeper.
    SinkRun sloped = runWith(*module, Sink::Both,
                             {setControl("Slope Angle Limits", "1"), setControl("Max Slope Angle", "12")});
    EXPECT_GT(sloped.summary.polygonsRejectedBySlope, 0);
    EXPECT_LT(sloped.summary.polygonsRejectedBySlope, 36);
    for (const CloneRecord &r : sloped.records) EXPECT_LT(r.polygonIndex, 36u);
}

// Zero clones asked: the summary still comes, with nothing placed.
TEST(CloneSink, ZeroClonesGiveAnEmptySummary) {
    std::unique_ptr<PluginModule> module = loadPlugin();
    ASSERT_TRUE(module);
    SinkRun run = runWith(*module, Sink::Instances, {setControl("Number of Clones", "0")});
    EXPECT_TRUE(run.records.empty());
    EXPECT_TRUE(run.summary.reported);
    EXPECT_EQ(run.summary.clonesPlaced, 0);
    EXPECT_EQ(run.summary.finalSpacing, 0.0);
}

} // namespace
