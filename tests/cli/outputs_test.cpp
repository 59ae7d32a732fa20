// What the program writes: the clones in the first foreground layer, the input's layers and
// nothing else, in every format, the same bytes for the same command.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include "io/object_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel::testing {
namespace {

class Repeatable : public ::testing::TestWithParam<const char *> {};

TEST_P(Repeatable, SameCommandTwiceGivesTheSameBytes) {
    // The same name in two folders: an OBJ names its .mtl, which is compared too.
    std::string dirA = scratchDir(std::string("cli-repeat-a-") + GetParam());
    std::string dirB = scratchDir(std::string("cli-repeat-b-") + GetParam());
    std::string first = dirA + "/out." + GetParam(), second = dirB + "/out." + GetParam();
    std::vector<std::string> settings = {"--set", "Number of Clones=60", "--set", "Density WeightMap=wet",
                                         "--set", "Jitter Cloned points=0.2"};
    std::vector<std::string> a = {cliFixtures().scene, "-o", first}, b = {cliFixtures().scene, "-o", second};
    a.insert(a.end(), settings.begin(), settings.end());
    b.insert(b.end(), settings.begin(), settings.end());
    ProgramRun runA = runStrewel(a), runB = runStrewel(b);
    ASSERT_EQ(runA.status, 0) << runA.err;
    ASSERT_EQ(runB.status, 0) << runB.err;
    std::string bytes = readFile(first);
    EXPECT_FALSE(bytes.empty());
    EXPECT_TRUE(bytes == readFile(second));
    if (std::string(GetParam()) == "obj") {
        EXPECT_FALSE(readFile(dirA + "/out.mtl").empty());
        EXPECT_EQ(readFile(dirA + "/out.mtl"), readFile(dirB + "/out.mtl"));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, Repeatable, ::testing::Values("lwo", "obj", "glb"));

TEST(Outputs, ClonesGoToTheFirstForegroundLayerAndEveryInputLayerIsKept) {
    std::string out = scratchDir("cli-layers") + "/result.lwo";
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", out, "--set", "Number of Clones=12"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(layerCount(out), 2u);
    LayerCounts fg = layerCounts(out, 1), bg = layerCounts(out, 2);
    EXPECT_EQ(fg.points, 121u + 12u * 8u);
    EXPECT_EQ(fg.polygons, 100u + 12u * 6u);
    EXPECT_EQ(bg.points, 8u);
    EXPECT_EQ(bg.polygons, 6u);
}

// An OBJ result brings its materials: the .mtl beside it names it, holds the described colours,
// and counts as an output (replaced only with --force).
TEST(Outputs, ObjBringsItsMaterialsBesideIt) {
    std::string dir = scratchDir("cli-mtl"), out = dir + "/result.obj";
    std::vector<std::string> args = {cliFixtures().scene, "-o", out, "--background", cliFixtures().rocks,
                                     "--set", "Number of Clones=5"};
    ProgramRun run = runStrewel(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(readFile(out).find("\nmtllib result.mtl\n"), std::string::npos);
    std::string materials = readFile(dir + "/result.mtl");
    EXPECT_NE(materials.find("\nnewmtl Granite\nKd 0.9 0.1 0.1\n"), std::string::npos) << materials;
    EXPECT_NE(materials.find("\nnewmtl Ground\n"), std::string::npos) << materials;

    std::filesystem::remove(out);
    ProgramRun again = runStrewel(args);
    EXPECT_EQ(again.status, 4);
    EXPECT_NE(again.err.find("result.mtl\" exists already"), std::string::npos) << again.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    args.push_back("--force");
    ProgramRun forced = runStrewel(args);
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST(Outputs, BackgroundFromAnotherFileIsClonedButNotWritten) {
    std::string dir = scratchDir("cli-background");
    std::string all = dir + "/all.lwo", second = dir + "/second.lwo";
    ProgramRun runAll = runStrewel({cliFixtures().scene, "-o", all, "--background", cliFixtures().rocks,
                                    "--set", "Number of Clones=5"});
    ASSERT_EQ(runAll.status, 0) << runAll.err;
    EXPECT_EQ(layerCount(all), 2u);
    EXPECT_EQ(layerCounts(all, 1).points, 121u + 5u * 11u); // both layers of rocks.lwo
    EXPECT_EQ(layerCounts(all, 1).polygons, 100u + 5u * 7u);
    // The clones keep their look: the other file's description of their surface comes along.
    Scene result;
    std::string error;
    ASSERT_TRUE(readObject(all, result, error)) << error;
    bool granite = false;
    for (const Scene::CarriedChunk &carried : result.carried)
        granite = granite || carried.chunk.data == graniteSurface().data;
    EXPECT_TRUE(granite);

    ProgramRun runOne = runStrewel({cliFixtures().scene, "-o", second, "--background", cliFixtures().rocks,
                                    "--bg", "2", "--set", "Number of Clones=5"});
    ASSERT_EQ(runOne.status, 0) << runOne.err;
    EXPECT_EQ(layerCounts(second, 1).points, 121u + 5u * 3u); // its layer 2 only
}

TEST(Outputs, SelectionLimitsWhereClonesGo) {
    // The "Cliff" polygons are every seventh cell of the grid; each clone of the cube stands
    // on one, so the middle of its eight points lies in a Cliff cell.
    std::string out = scratchDir("cli-select") + "/result.lwo";
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", out, "--select", "surface:Cliff"});
    ASSERT_EQ(run.status, 0) << run.err;
    Scene result;
    std::string error;
    ASSERT_TRUE(readObject(out, result, error)) << error;
    const Layer &ground = *result.findLayer(0);
    ASSERT_EQ(ground.points.size(), 121u + 30u * 8u);
    for (size_t clone = 0; clone < 30; ++clone) {
        double x = 0, z = 0;
        for (size_t p = 121 + clone * 8; p < 121 + clone * 8 + 8; ++p) {
            x += ground.points[p].x / 8;
            z += ground.points[p].z / 8;
        }
        int cell = int(std::floor(x)) * 10 + int(std::floor(z));
        EXPECT_EQ(cell % 7, 0) << "clone " << clone << " at " << x << ", " << z;
    }
}

// Real objects from other tools: the command runs on them and the result reads back.
struct RealCase {
    const char *file;
    std::vector<std::string> extra;
    int fgLayer;
    size_t pointsBefore;
    size_t pointsPerClone;
};

class RealObjects : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealObjects, RunAndReadBack) {
    const RealCase &c = GetParam();
    std::string out = scratchDir("cli-real") + "/result.lwo";
    std::vector<std::string> args = {testdataPath(std::string("lwo/") + c.file), "-o", out, "--set",
                                     "Number of Clones=4"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ProgramRun run = runStrewel(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(layerCounts(out, c.fgLayer).points, c.pointsBefore + 4 * c.pointsPerClone);
}

const RealCase kRealCases[] = {
    // Layers stored out of order, the second one hidden.
    {"box6-hidden.lwo", {}, 1, 8, 266},
    // Parented layers with pivots.
    {"Cube03-ParentedLayers-PivotPoints.lwo", {"--fg", "3", "--bg", "1,2"}, 3, 8, 16},
    // Two foreground layers: the clones go to the first one given.
    {"Cube03-ParentedLayers-PivotPoints.lwo", {"--fg", "2,1", "--bg", "3"}, 2, 8, 8},
    // Four layers, a parent referenced before it is defined.
    {"hierarchy.lwo", {"--fg", "5", "--bg", "2"}, 5, 266, 8},
    // LWO3 morphs as the background of an LWO2 box with five UV maps.
    {"box8.lwo", {"--background", testdataPath("lwo/Cube10-Morphs.lwo")}, 1, 8, 8},
    // A part name picks the torch's polygons.
    {"torch.lwo", {"--background", testdataPath("lwo/Cube12-AbsoluteMorph.lwo"), "--select", "part:torch"}, 1, 180,
     8},
};

INSTANTIATE_TEST_SUITE_P(Samples, RealObjects, ::testing::ValuesIn(kRealCases));

TEST(Outputs, ObjectWithoutPolygonsIsRefused) {
    std::string out = scratchDir("cli-single-point") + "/result.lwo";
    ProgramRun run = runStrewel({testdataPath("lwo/single_point.lwo"), "-o", out, "--background",
                                 testdataPath("lwo/Cube10-Morphs.lwo")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("Need some polys to clone on them"), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(out));
}

} // namespace
} // namespace strewel::testing
