// Objects and settings made to break a run: each is refused with a message that names the
// problem, or runs correctly; never a wrong result with exit 0.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace strewel::testing {
namespace {

// A square of side 2 * `half` in the XZ plane, as OBJ text.
std::string squareObj(const std::string &half) {
    return "v -" + half + " 0 -" + half + "\nv " + half + " 0 -" + half + "\nv " + half + " 0 " + half + "\nv -" +
           half + " 0 " + half + "\nf 1 2 3 4\n";
}

// Coordinates whose squares of areas overflow a double are refused, in the foreground and in a
// background file alike; the largest the formats store still runs.
TEST(HugeCoordinates, AreRefusedBeyondTheRangeARunWorksWith) {
    std::string dir = scratchDir("cli-huge-coordinates");
    struct Case {
        std::string ground, background; // halves of the squares' sides; "" takes the rocks fixture
        int status;
        std::string errHas;
    };
    for (const Case &c : std::vector<Case>{
             {"1e77", "", 3, "ground.obj\": layer 1: point 1 has a coordinate of 1e+77, beyond the 3.4e+38"},
             {"1e39", "", 3, "point 1 has a coordinate of 1e+39"},
             {"1", "1e200", 3, "back.obj\": layer 1: point 1 has a coordinate of 1e+200"},
             {"3.4e38", "", 0, "placed 30 of 30 clones"},
             {"3.4e38", "3e38", 0, "placed 30 of 30 clones"},
         }) {
        writeFile(dir + "/ground.obj", squareObj(c.ground));
        std::string background = cliFixtures().rocks;
        if (!c.background.empty()) {
            background = dir + "/back.obj";
            writeFile(background, squareObj(c.background));
        }
        std::string out = dir + "/out.obj";
        std::filesystem::remove(out);
        ProgramRun run = runStrewel({dir + "/ground.obj", "--background", background, "-o", out, "--force"}, dir);
        EXPECT_EQ(run.status, c.status) << c.ground << " " << c.background << ": " << run.err;
        EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("inf "), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("nan "), std::string::npos) << run.err;
        EXPECT_EQ(fileExists(out), c.status == 0) << run.err;
    }
}

} // namespace
} // namespace strewel::testing
