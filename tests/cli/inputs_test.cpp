// Objects other tools wrote, and our own outputs, as the program's input: Blender's glb and OBJ
// (testdata/gltf, MANIFEST.md) scatter as foreground and background, and what the program wrote
// scatters again.
#include "io/lwo/surface_looks.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

namespace strewel::testing {
namespace {

TEST(Inputs, InfoListsTheLayersOfGlbAndObj) {
    for (const char *file : {"gltf/hill_pebble.glb", "gltf/hill_pebble.obj"}) {
        ProgramRun run = runStrewel({"info", testdataPath(file)});
        ASSERT_EQ(run.status, 0) << file << "\n" << run.err;
        EXPECT_NE(run.out.find(", 2 layers\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Layer 1 \"Hill\", pivot (0, 0, 0): 169 points"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Layer 2 \"Pebble\", pivot (0, 0, 0): 34 points"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("\"Moss\""), std::string::npos) << run.out;
    }
}

// The hill is the foreground, the pebble the background, from either file or one from each; the
// result, written as OBJ or glb, is again an object with the pebble in layer 2, and scatters again.
TEST(Inputs, BlenderFilesAndOurOutputsScatter) {
    std::string dir = scratchDir("cli-inputs"), glb = testdataPath("gltf/hill_pebble.glb"),
                obj = testdataPath("gltf/hill_pebble.obj");
    struct Case {
        std::vector<std::string> args;
        std::string output;
        size_t hillPolygons, pebblePolygons; // as the output reads back
    };
    const Case cases[] = {
        {{glb, "--fg", "1", "--bg", "2"}, "from-glb.obj", 288, 64},
        {{obj, "--fg", "1", "--bg", "2"}, "from-obj.glb", 288, 64}, // read back as triangles
        {{glb, "--background", obj, "--bg", "2"}, "mixed.lwo", 288, 40},
        {{obj}, "defaults.lwo", 144, 40}, // the layers found by themselves: the first with geometry, then the next
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        std::string output = dir + "/" + c.output;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", output, "--set", "Number of Clones=6", "--force"});
        ProgramRun run = runStrewel(args);
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_NE(run.err.find("placed 6 of 6 clones"), std::string::npos) << run.err;
        EXPECT_EQ(layerCounts(output, 1).polygons, c.hillPolygons + 6 * c.pebblePolygons);
    }

    // Our own OBJ and glb outputs go round again: their objects and nodes are layers.
    for (const char *out : {"from-glb.obj", "from-obj.glb"}) {
        SCOPED_TRACE(out);
        std::string input = dir + "/" + out, again = dir + "/again-" + out;
        ASSERT_EQ(layerCount(input), 2u);
        LayerCounts before = layerCounts(input, 1), pebble = layerCounts(input, 2);
        ProgramRun run = runStrewel({input, "--bg", "2", "-o", again, "--set", "Number of Clones=3", "--force"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(layerCounts(again, 1).polygons, before.polygons + 3 * pebble.polygons);
    }
}

// A background's surface colours come along into the result, whichever of the two files is the
// glTF: its materials are surfaces like LightWave's.
TEST(Inputs, BackgroundColoursCrossBetweenGlbAndLwo) {
    std::string dir = scratchDir("cli-inputs-colours"), glb = testdataPath("gltf/hill_pebble.glb");
    struct Case {
        std::string foreground, background, bg, output, surface;
        float colour[3];
    };
    const Case cases[] = {
        {glb, cliFixtures().rocks, "1", dir + "/granite.glb", "Granite", {0.9f, 0.1f, 0.1f}},
        {cliFixtures().scene, glb, "2", dir + "/stone.lwo", "Stone", {0.7014f, 0.7014f, 0.7354f}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.output);
        ProgramRun run = runStrewel({c.foreground, "--background", c.background, "--bg", c.bg, "-o", c.output, "--set",
                                     "Number of Clones=4", "--force"});
        ASSERT_EQ(run.status, 0) << run.err;
        Scene result;
        std::string error;
        ASSERT_TRUE(readObject(c.output, result, error)) << error;
        io::SurfaceLook look = io::surfaceLook(result, c.surface);
        ASSERT_TRUE(look.hasColour);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(look.colour[k], c.colour[k], 2e-3) << k;
    }
}

} // namespace
} // namespace strewel::testing
