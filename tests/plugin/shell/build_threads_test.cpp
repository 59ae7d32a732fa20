// A run with the host's helper threads (the receiving layer faulted in while the clones are
// placed and built) gives the same object, bit for bit, as the same run on one thread
// (STREWEL_THREADS=1), over the settings whose draws happen point by point (jitter, morph targets
// by number) or depend on the target polygon (size by weight map, by area), with every kind of
// vertex map in the clones.
#include "host/session/host_session.h"
#include "tests/plugin/shell/plugin_run.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace strewel;
using namespace strewel::testing;

// 500 clones of a 14 x 14 grid (225 points each) ask for about 2.7 MB of positions: room enough
// for the host to fault in on a helper thread.
const int kCells = 14, kClones = 500;

// Foreground layer 0: a 10 x 10 grid with a "size" weight map over uneven cells (so areas and
// weights differ). Background layer 1: the small grid, with a map of each copied kind, some of
// them on only part of the points (so a clone's draws differ from point to point).
void buildScene(Scene &scene) {
    groundAndMappedRock(scene, kCells);
    selectAll(scene, {0});
}

// The receiving layer's arrays and maps as bytes: equal exactly when the layers are bit for bit
// the same.
std::string layerBytes(const Layer &layer) {
    std::string out;
    auto add = [&out](const void *data, size_t bytes) { out.append(static_cast<const char *>(data), bytes); };
    add(layer.points.data(), layer.points.size() * sizeof(Position));
    add(layer.polygons.data(), layer.polygons.size() * sizeof(Polygon));
    add(layer.polyPoints.data(), layer.polyPoints.size() * sizeof(uint32_t));
    for (const VMap &map : layer.vmaps) {
        out += map.name + '\0';
        add(&map.type, sizeof map.type);
        for (size_t e = 0; e < map.entryCount(); ++e) {
            uint32_t point = map.entryPoint(e);
            add(&point, sizeof point);
            add(map.entryValues(e), sizeof(float) * size_t(map.dimension));
        }
    }
    return out;
}

struct ThreadRun {
    std::string dump;
    bool faultedAhead = false;
};

ThreadRun runWith(const char *threads, const std::vector<PanelAction> &edits) {
    ThreadsSetting setting(threads);
    std::unique_ptr<PluginModule> module = loadPlugin();
    Scene scene;
    buildScene(scene);
    const Layer &rock = *scene.findLayer(1);
    HostSession session(scene);
    session.panelScript.actions = {press("Reset Values"), setControl("Number of Clones", std::to_string(kClones))};
    session.panelScript.actions.insert(session.panelScript.actions.end(), edits.begin(), edits.end());
    session.beforeConfirm = [&](const PanelView &, std::string &) {
        AdditionEstimate estimate;
        estimate.points = uint64_t(rock.points.size()) * kClones;
        estimate.polygons = uint64_t(rock.polygons.size()) * kClones;
        estimate.corners = uint64_t(rock.polyPoints.size()) * kClones;
        session.expectAdditions(estimate);
        return true;
    };
    ThreadRun run;
    if (!module) return run;
    EXPECT_EQ(session.run(*module), 0);
    EXPECT_TRUE(errorsOf(session).empty());
    EXPECT_TRUE(session.lastEdit.kept);
    EXPECT_EQ(session.lastEdit.pointsAdded, rock.points.size() * kClones);
    run.dump = layerBytes(*scene.findLayer(0));
    run.faultedAhead = session.lastEdit.faultedAhead;
    return run;
}

struct SettingsCase {
    const char *name;
    std::vector<PanelAction> edits;
};

class BuildThreads : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(BuildThreads, GiveTheSameObjectAsOneThread) {
    ThreadRun one = runWith("1", GetParam().edits), two = runWith(nullptr, GetParam().edits);
    EXPECT_FALSE(one.faultedAhead);
    EXPECT_TRUE(two.faultedAhead) << "the helper should have run: the test would compare one thread with itself";
    EXPECT_FALSE(one.dump.empty());
    EXPECT_TRUE(one.dump == two.dump);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BuildThreads,
    ::testing::Values(
        SettingsCase{"jitter", {setControl("Jitter Cloned points", "40")}},
        SettingsCase{"morph_targets_by_number", {setControl("Auto morph maps", "3"), setControl("Jitter Cloned points", "20")}},
        SettingsCase{"size_by_map_and_area", {setControl("Size WeightMap", "size"), setControl("Size depends on Poly Area", "1")}},
        SettingsCase{"everything", {setControl("Aligh with normals", "0"), setControl("Independent Sizes", "1"),
                                    setControl("Y", "50"), setControl("Size WeightMap", "size"),
                                    setControl("Size depends on Poly Area", "1"), setControl("Auto morph maps", "2"),
                                    setControl("Jitter Cloned points", "30")}}),
    [](const ::testing::TestParamInfo<SettingsCase> &info) { return std::string(info.param.name); });

} // namespace
