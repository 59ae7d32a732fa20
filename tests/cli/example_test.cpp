// The shipped example: the committed meadow is what its generator writes, and the demo's
// command runs on it with the weight maps steering the clones.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include "host/api/types.h"
#include "io/object_file.h"

#include <gtest/gtest.h>

#include <sstream>

namespace strewel::testing {
namespace {

// A scene as text: every layer's points, polygons (with surface names) and vertex maps.
std::string describeScene(const std::string &path) {
    // A read failure becomes text too, so the function always returns something to compare. Nine
    // significant digits are written, so differences beyond the ninth digit do not count. A
    // polygon without a surface has a negative index, which must not reach the tag lookup and is
    // written as "-".
    Scene scene;
    std::string error;
    if (!readObject(path, scene, error)) return "unreadable: " + error;
    std::ostringstream text;
    text.precision(9);
    for (const Layer &layer : scene.layers) {
        text << "layer " << layer.number << " " << layer.name << "\n";
        for (const Position &p : layer.points) text << p.x << " " << p.y << " " << p.z << "\n";
        for (const Polygon &poly : layer.polygons) {
            // Surfaces are written by name and not by index, so two files that list their tags in
            // a different order can still match.
            text << "poly " << poly.type << " " << (poly.surface >= 0 ? scene.tags[size_t(poly.surface)] : "-");
            for (uint32_t i = 0; i < poly.pointCount; ++i) text << " " << layer.pointsOf(poly)[i];
            text << "\n";
        }
        for (const VMap &map : layer.vmaps) {
            text << "vmap " << map.type << " " << map.name << " " << map.dimension << "\n";
            for (size_t e = 0; e < map.entryCount(); ++e) {
                text << map.entryPoint(e);
                for (int d = 0; d < map.dimension; ++d) text << " " << map.entryValues(e)[d];
                text << "\n";
            }
        }
    }
    return text.str();
}

// Runs the generator into a scratch folder and compares its result with the committed file, so a
// change to either one alone fails here.
TEST(Example, CommittedMeadowIsWhatTheGeneratorMakes) {
    std::string out = scratchDir("cli-example") + "/meadow.lwo";
    ProgramRun run = runProgram(std::string(STREWEL_BINARY_DIR) + "/bin/make_meadow", {out});
    ASSERT_EQ(run.status, 0) << run.err;
    // Compared as read back, so the committed file stays right while the writer's layout evolves.
    std::string made = describeScene(out), committed = describeScene(sourcePath("examples/meadow.lwo"));
    // Two files that fail to read with the same error would give equal texts. The minimum length
    // rules that out.
    EXPECT_GT(made.size(), 1000u);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both scenes in full, as
    // EXPECT_EQ would.
    EXPECT_TRUE(made == committed) << "regenerate examples/meadow.lwo with make_meadow";
}

// Guards the names the demo depends on: renaming a map or surface in the generator would otherwise
// show up later, as a failing or changed demo.
TEST(Example, MeadowHasTheMapsTheDemoUses) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(readObject(sourcePath("examples/meadow.lwo"), scene, error)) << error;
    const Layer *terrain = scene.findLayer(0);
    const Layer *rock = scene.findLayer(1);
    // Stops here when a layer is missing, since the checks below follow both pointers.
    ASSERT_TRUE(terrain && rock);
    EXPECT_TRUE(terrain->findVMap(LWVMAP_WGHT, "density"));
    EXPECT_TRUE(terrain->findVMap(LWVMAP_WGHT, "size"));
    EXPECT_NE(scene.findTag("Grass"), -1);
    EXPECT_NE(scene.findTag("Path"), -1);
    EXPECT_TRUE(rock->findVMap(LWVMAP_TXUV, "rock_uv"));
    EXPECT_TRUE(rock->findVMap(LWVMAP_WGHT, "moss"));
    EXPECT_TRUE(rock->findVMap(LWVMAP_MORF, "squash"));
}

TEST(Example, DemoCommandScattersRocksWithTheirMaps) {
    std::string dir = scratchDir("cli-demo");
    // The same command runs once per format, with the output's extension choosing the writer. The
    // .glb is checked for its presence, and the .lwo is read back below.
    for (const char *format : {"lwo", "glb"}) {
        std::string out = dir + "/meadow." + format;
        ProgramRun run = runStrewel({sourcePath("examples/meadow.lwo"), "-o", out, "--preset",
                                     sourcePath("examples/meadow.json")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fileExists(out));
    }
    Scene result;
    std::string error;
    ASSERT_TRUE(readObject(dir + "/meadow.lwo", result, error)) << error;
    const Layer &terrain = *result.findLayer(0);
    // The bare terrain has 41 x 41 = 1,681 points, so a larger count means that clones were added
    // to it.
    EXPECT_GT(terrain.points.size(), 41u * 41u);
    // The rock's maps travel with every clone.
    const VMap *uv = terrain.findVMap(LWVMAP_TXUV, "rock_uv");
    ASSERT_TRUE(uv);
    // The terrain's own points carry no "rock_uv" entry, so the entries must equal the added
    // points exactly. A smaller number would mean that some cloned points lost their UVs.
    EXPECT_EQ(uv->entryCount(), terrain.points.size() - 41u * 41u);
    EXPECT_TRUE(terrain.findVMap(LWVMAP_MORF, "squash"));
}

} // namespace
} // namespace strewel::testing
