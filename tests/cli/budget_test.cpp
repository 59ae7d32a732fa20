// The run budget counts what a run costs: points, but also polygons, corners and map values
// through the memory they take, so a few points carrying many polygons are refused too, and
// placement's candidates, so a run that would never end is refused before it starts.
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

namespace strewel::testing {
namespace {

// 1,000 triangles over the same 3 points: 12 KB of object, yet each clone adds 1,000 polygons.
std::string manyPolygonsFewPoints(const std::string &dir) {
    Scene scene;
    Layer &l = scene.layer(0);
    for (int i = 0; i < 3; ++i) l.addPoint({double(i == 1), double(i == 2), 0.0});
    int32_t surface = scene.tagIndex("Leaf");
    const uint32_t triangle[3] = {0, 1, 2};
    for (int i = 0; i < 1000; ++i) {
        Polygon poly;
        poly.type = 0x46414345u;
        poly.pointCount = 3;
        poly.surface = surface;
        l.addPolygon(poly, triangle);
    }
    std::string error, path = dir + "/leaves.lwo";
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    return path;
}

struct BudgetCase {
    const char *name;
    bool leaves;                   // background from manyPolygonsFewPoints, else the scene's cube
    std::vector<std::string> args; // after INPUT -o OUTPUT
    int status;
    const char *output; // what stdout (--show-panel) or stderr holds
};

const BudgetCase kBudgetCases[] = {
    {"polygons beyond the default memory", true, {"--set", "Number of Clones=1400000"}, 2,
     "1,400,000 clones x 3 points and 1,000 polygons: 4,200,000 points, 1,400,000,000 polygons, about "},
    {"the same, refused for its memory", true, {"--set", "Number of Clones=1400000"}, 2,
     "above the limit of 8,192 MB; lower \"Number of Clones\" or raise --max-memory"},
    {"the panel says so", true, {"--set", "Number of Clones=1400000", "--show-panel"}, 0,
     "above the limit of 8,192 MB, so the run would be refused"},
    {"a raised limit lets it through the panel", true,
     {"--set", "Number of Clones=1400000", "--max-memory", "100000", "--show-panel"}, 0,
     "within the limit of 20,000,000 points and of 100,000 MB"},
    {"a lowered limit", false, {"--set", "Number of Clones=100000", "--max-memory", "10"}, 2, "above the limit of 10 MB"},
    {"within both", false, {"--set", "Number of Clones=300", "--max-memory", "10"}, 0, "added 2,400 points"},
    // Placement's worst case, clones x (Iterations + 1) candidates, is held to --max-tries.
    {"endless placement", false, {"--set", "Iterations=2147483647", "--set", "Distribution=1000"}, 2,
     "refused: placement could draw up to 64,424,509,440 candidates (30 clones x (2,147,483,647 + 1) tries), above "
     "the limit of 1,000,000,000; lower \"Iterations\" or \"Number of Clones\", or raise --max-tries"},
    {"the panel shows the worst case", false, {"--show-panel"}, 0,
     "Placement: 30 clones x (15 + 1) tries: at most 480 candidates; within the limit of 1,000,000,000 candidates\n"},
    {"the panel shows it refused", false, {"--set", "Iterations=2147483647", "--show-panel"}, 0,
     "at most 64,424,509,440 candidates; above the limit of 1,000,000,000 candidates, so the run would be refused"},
    {"a lowered tries limit", false, {"--max-tries", "479"}, 2, "above the limit of 479; lower \"Iterations\""},
    {"a raised tries limit", false, {"--set", "Iterations=100000000", "--max-tries", "4000000000"}, 0,
     "added 240 points"},
};

class Budget : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(Budget, RefusesByEstimatedMemoryToo) {
    const BudgetCase &c = GetParam();
    std::string dir = scratchDir(std::string("cli-budget-") + c.name);
    std::string out = dir + "/result.lwo";
    std::vector<std::string> args = {cliFixtures().scene, "-o", out};
    if (c.leaves) {
        args.push_back("--background");
        args.push_back(manyPolygonsFewPoints(dir));
    }
    args.insert(args.end(), c.args.begin(), c.args.end());
    ProgramRun run = runStrewel(args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE((run.out + run.err).find(c.output), std::string::npos) << run.out << run.err;
    EXPECT_EQ(fileExists(out), c.status == 0 && run.out.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, Budget, ::testing::ValuesIn(kBudgetCases),
                         [](const auto &info) { return testNameOf(info.param.name); });

} // namespace
} // namespace strewel::testing
