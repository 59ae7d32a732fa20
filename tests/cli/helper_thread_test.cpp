// A run with its helper thread gives the same object, and the same file bytes, as the same run
// on one thread (STREWEL_THREADS=1): in the host, whatever the size estimate says, and in the
// program, for every format. The glb writer's own helper (the shading normals made ahead of its
// walk) is checked to have run in the host's writes.
#include "host/api/types.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/gltf/normals_ahead.h"
#include "io/object_file.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace strewel::testing {
namespace {

// The helper is started only for room of a few megabytes: 100 clones of a 48 x 48 quad grid
// (2,401 points, 2,304 quads each) ask for about 6 MB of points and 5.5 MB of polygons.
const int kBackgroundCells = 48;
const char *const kClones = "100";
const uint64_t kClonePoints = 100 * 49 * 49, kClonePolygons = 100 * 48 * 48;

// The rock carries a UV map with a seam (corner values on every seventh polygon), so the OBJ
// writer's texture coordinates and the faces that use corner values are formatted by ranges too.
void makeScene(Scene &scene) {
    addQuadGrid(scene, 0, 30, 30, 1.0, "Ground");
    Layer &rock = addQuadGrid(scene, 1, kBackgroundCells, kBackgroundCells, 0.004, "Rock");
    VMap &uv = rock.vmap(LWVMAP_TXUV, "uv", 2);
    for (uint32_t p = 0; p < rock.points.size(); ++p) {
        float value[2] = {float(p % 49) / 48.0f, float(p / 49) / 48.0f};
        uv.set(p, value);
    }
    for (uint32_t poly = 0; poly < rock.polygons.size(); poly += 7) {
        uv.polyEntries.push_back({rock.pointsOf(rock.polygons[poly])[0], poly});
        uv.polyValues.insert(uv.polyValues.end(), {1.0f, float(poly) / 2304.0f});
    }
    selectAll(scene, {0});
}

struct HostRun {
    Scene scene;
    bool faultedAhead = false;
    std::string lwo, obj, glb;
    uint64_t glbNormalBlocksAhead = 0; // made by the glb writer's helper thread
};

// Runs the command in the host with the given estimate, then writes the result in each format.
void runInHost(const char *threads, double estimateShare, HostRun &result) {
    ThreadsSetting setting(threads);
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(pluginPath(), error);
    ASSERT_TRUE(module) << error;
    makeScene(result.scene);
    HostSession session(result.scene);
    session.panelScript.actions.push_back({PanelAction::Kind::Set, "Number of Clones", kClones});
    session.beforeConfirm = [&](const PanelView &, std::string &) {
        AdditionEstimate estimate;
        estimate.points = uint64_t(double(kClonePoints) * estimateShare);
        estimate.polygons = uint64_t(double(kClonePolygons) * estimateShare);
        estimate.corners = 4 * estimate.polygons;
        session.expectAdditions(estimate);
        return true;
    };
    ASSERT_EQ(session.run(*module), 0);
    ASSERT_TRUE(session.lastEdit.kept);
    ASSERT_EQ(session.lastEdit.pointsAdded, kClonePoints);
    result.faultedAhead = session.lastEdit.faultedAhead;
    for (const char *format : {"lwo", "obj", "glb"}) {
        // The same file name for both runs: an OBJ names its .mtl.
        std::string path = scratchDir(std::string("helper-thread-host-") + (threads ? "one" : "two")) + "/out." + format;
        uint64_t blocksBefore = io::NormalsAhead::blocksAheadInProcess();
        ASSERT_TRUE(writeObject(result.scene, path, error)) << error;
        if (format[0] == 'g') result.glbNormalBlocksAhead = io::NormalsAhead::blocksAheadInProcess() - blocksBefore;
        std::string bytes = readFile(path);
        (format[0] == 'l' ? result.lwo : format[0] == 'o' ? result.obj : result.glb) = bytes;
    }
}

bool sameArrays(const Layer &a, const Layer &b) {
    return a.points.size() == b.points.size() && a.polygons.size() == b.polygons.size() &&
           a.polyPoints == b.polyPoints &&
           std::memcmp(a.points.data(), b.points.data(), a.points.size() * sizeof(Position)) == 0 &&
           std::memcmp(a.polygons.data(), b.polygons.data(), a.polygons.size() * sizeof(Polygon)) == 0;
}

// The share of the real additions the estimate announces: exact, too small (the layer outgrows
// its room while the helper runs, which stops it) and too large (room left over).
class HelperThreadInHost : public ::testing::TestWithParam<double> {};

TEST_P(HelperThreadInHost, GivesTheSameObjectAsOneThread) {
    HostRun one, two;
    runInHost("1", GetParam(), one);
    runInHost(nullptr, GetParam(), two);
    EXPECT_FALSE(one.faultedAhead);
    EXPECT_TRUE(two.faultedAhead) << "the helper should have run: the test would compare one thread with itself";
    // The clones' layer spans many of the glb writer's blocks of normals (and several slices of
    // its shading tables); its helper makes at least the first (the writer makes those the
    // helper has not reached when it needs them, so how many more depends on the machine).
    EXPECT_EQ(one.glbNormalBlocksAhead, 0u);
    EXPECT_GE(two.glbNormalBlocksAhead, 1u) << "the glb writer's helper should have made normals";
    ASSERT_EQ(one.scene.layers.size(), two.scene.layers.size());
    for (size_t i = 0; i < one.scene.layers.size(); ++i) EXPECT_TRUE(sameArrays(one.scene.layers[i], two.scene.layers[i]));
    EXPECT_FALSE(one.lwo.empty());
    EXPECT_TRUE(one.lwo == two.lwo);
    EXPECT_TRUE(one.obj == two.obj);
    EXPECT_TRUE(one.glb == two.glb);
}

INSTANTIATE_TEST_SUITE_P(Estimates, HelperThreadInHost, ::testing::Values(1.0, 0.5, 1.5));

// The program as a user runs it, with and without STREWEL_THREADS=1.
class HelperThreadInProgram : public ::testing::TestWithParam<const char *> {};

TEST_P(HelperThreadInProgram, WritesTheSameBytesAsOneThread) {
    std::string format = GetParam();
    std::string dir = scratchDir("helper-thread-input-" + format);
    Scene scene;
    makeScene(scene);
    std::string error, input = dir + "/field.lwo";
    ASSERT_TRUE(writeObject(scene, input, error)) << error;
    ThreadedOutputs r = runOnOneThreadAndEvery("helper-thread-" + format,
                                               {input, "--set", std::string("Number of Clones=") + kClones}, "out." + format);
    EXPECT_EQ(r.runOne.status, 0) << r.runOne.err;
    EXPECT_EQ(r.runMany.status, 0) << r.runMany.err;
    EXPECT_FALSE(r.one.empty());
    EXPECT_TRUE(r.one == r.many);
    if (format == "obj") {
        EXPECT_EQ(readFile(r.dirOne + "/out.mtl"), readFile(r.dirMany + "/out.mtl"));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HelperThreadInProgram, ::testing::Values("lwo", "obj", "glb"));

} // namespace
} // namespace strewel::testing
