// Without --fg and --bg the program finds the layers itself: the lowest-numbered layer with
// geometry is the foreground, the next one with geometry the background, whatever the numbering.
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

namespace strewel::testing {
namespace {

// Each name gets its own scratch folder, so cases cannot read each other's input. A failed write
// is recorded as a test failure, but the path is still returned and the caller carries on to its
// own checks.
std::string writeScene(const Scene &scene, const std::string &name) {
    std::string file = scratchDir("cli-default-layers-" + name) + "/" + name + ".lwo";
    std::string error;
    if (!writeObject(scene, file, error)) ADD_FAILURE() << error;
    return file;
}

TEST(DefaultLayers, LowestLayerIsTheForegroundAndTheNextWithGeometryTheBackground) {
    // The three numbers are stored ones, counted from 0, while editedUserLayer counts from 1 as
    // the program's messages do. In "three_and_seven" the grid is stored as 2, so the run must
    // report layer 3. In "empty_first" the empty layer takes the lowest number, 0, and must be
    // passed over for the grid at 5, which is layer 6.
    struct Case {
        const char *name;
        std::vector<int> groundRockEmpty; // stored numbers of the grid, the cube and an empty layer
        int editedUserLayer;
    };
    const Case cases[] = {
        {"three_and_seven", {2, 6, 4}, 3},
        {"empty_first", {5, 9, 0}, 6},
        {"rock_listed_first", {1, 3, 2}, 2},
    };
    for (const Case &c : cases) {
        Scene scene;
        // Adding the cube first puts it ahead of the grid although its number, 3, is higher than
        // the grid's 1. This tells choosing by number apart from choosing by order of creation.
        if (c.name == std::string("rock_listed_first")) addCube(scene, c.groundRockEmpty[1], 0.2, "Rock");
        addQuadGrid(scene, c.groundRockEmpty[0], 4, 4, 1.0, "Ground");
        if (c.name != std::string("rock_listed_first")) addCube(scene, c.groundRockEmpty[1], 0.2, "Rock");
        scene.layer(c.groundRockEmpty[2]);
        std::string input = writeScene(scene, c.name);
        std::string out = scratchDir(std::string("cli-default-layers-out-") + c.name) + "/out.lwo";
        ProgramRun run = runStrewel({input, "-o", out, "--force"});
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.err;
        EXPECT_NE(run.err.find("to layer " + std::to_string(c.editedUserLayer)), std::string::npos) << run.err;
        // The 4 x 4 grid keeps its 16 polygons and the default 30 clones bring 6 each: 16 + 180 =
        // 196.
        EXPECT_EQ(layerCounts(out, c.editedUserLayer).polygons, 16u + 30u * 6u) << c.name;
    }
}

TEST(DefaultLayers, WithABackgroundFileTheForegroundAloneDefaults) {
    Scene scene;
    addQuadGrid(scene, 3, 4, 4, 1.0, "Ground");
    std::string input = writeScene(scene, "single");
    std::string out = scratchDir("cli-default-layers-borrowed") + "/out.lwo";
    ProgramRun run = runStrewel({input, "--background", cliFixtures().rocks, "-o", out, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("to layer 4"), std::string::npos) << run.err;

    // The same input without the background file must fail, which shows that the borrowed file was
    // what made the first run possible.
    ProgramRun alone = runStrewel({input, "-o", out, "--force"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("no layer with geometry besides the foreground (layer 4)"), std::string::npos)
        << alone.err;
}

} // namespace
} // namespace strewel::testing
