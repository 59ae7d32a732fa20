// The program's even placement builds its clones on every core ("Strewel Parallel Build") and
// writes the same bytes as on one thread (STREWEL_THREADS=1): as geometry with jitter and
// per-clone morph maps, and as instances (the clone sink hears the clones in build order).
#include "host/api/types.h"
#include "host/session/host_session.h"
#include "io/object_file.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace strewel::testing {
namespace {

// 15,000 clones of an 8 x 8 rock with a UV and a morph map: several batches of the build.
void makeScene(Scene &scene) {
    addQuadGrid(scene, 0, 40, 40, 1.0, "Ground");
    Layer &rock = addQuadGrid(scene, 1, 8, 8, 0.01, "Rock");
    VMap &uv = rock.vmap(LWVMAP_TXUV, "uv", 2);
    VMap &bend = rock.vmap(LWVMAP_MORF, "bend", 3);
    for (uint32_t p = 0; p < rock.points.size(); ++p) {
        float value[3] = {float(p % 9) / 8.0f, float(p / 9) / 8.0f, 0.01f * float(p % 5)};
        uv.set(p, value);
        if (p % 2) bend.set(p, value);
    }
    selectAll(scene, {0});
}

struct ProgramCase {
    const char *name;
    const char *format;
    std::vector<std::string> options;
    size_t leastBytes;
};

class ParallelBuildInProgram : public ::testing::TestWithParam<ProgramCase> {};

TEST_P(ParallelBuildInProgram, WritesTheSameBytesAsOneThread) {
    const ProgramCase &c = GetParam();
    std::string dir = scratchDir(std::string("parallel-build-input-") + c.name);
    Scene scene;
    makeScene(scene);
    std::string error, input = dir + "/field.lwo";
    ASSERT_TRUE(writeObject(scene, input, error)) << error;
    std::vector<std::string> args = {input, "--placement", "even", "--set", "Number of Clones=15000"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ThreadedOutputs r = runOnOneThreadAndEvery(std::string("parallel-build-") + c.name, args, std::string("out.") + c.format);
    EXPECT_EQ(r.runOne.status, 0) << r.runOne.err;
    EXPECT_EQ(r.runMany.status, 0) << r.runMany.err;
    EXPECT_GT(r.one.size(), c.leastBytes) << "the clones should be in the file";
    EXPECT_TRUE(r.one == r.many);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, ParallelBuildInProgram,
    ::testing::Values(ProgramCase{"lwo_jitter_morphs", "lwo",
                                  {"--set", "Jitter Cloned points=30", "--set", "Auto morph maps=3"},
                                  size_t(15000) * 81 * 12},
                      ProgramCase{"glb_instances", "glb", {"--instances"}, size_t(15000) * 40}),
    [](const ::testing::TestParamInfo<ProgramCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace strewel::testing
