// --show-panel works on every readable object, also one the command itself would refuse.
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

namespace strewel::testing {
namespace {

TEST(ShowPanelAnyObject, ThePanelOpensOnObjectsTheCommandRefuses) {
    std::string dir = scratchDir("cli-show-panel-any");
    Scene single;
    Layer &ground = addQuadGrid(single, 0, 3, 3, 1.0, "Ground");
    float w = 0.5f;
    ground.vmap(LWVMAP_WGHT, "damp", 1).set(0, &w);
    std::string error;
    ASSERT_TRUE(writeObject(single, dir + "/single.lwo", error)) << error;
    ASSERT_TRUE(writeObject(single, dir + "/single.obj", error)) << error;

    struct Case {
        std::string file;
        const char *popupEntry; // a weight map the popups must offer, or null
    };
    const Case cases[] = {
        {dir + "/single.lwo", "damp"},   // nothing to clone from
        {dir + "/single.obj", nullptr},  // the same, read from OBJ
        {cliFixtures().pointsOnly, nullptr}, // no polygon to clone onto
        {cliFixtures().scene, "wet"},    // an object the command accepts
    };
    for (const Case &c : cases) {
        ProgramRun run = runStrewel({c.file, "--show-panel", "--set", "Number of Clones=12"});
        EXPECT_EQ(run.status, 0) << c.file << "\n" << run.err;
        EXPECT_EQ(run.out.rfind("Strewel 1.5\n", 0), 0u) << c.file << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find("12"), std::string::npos) << run.out;
        if (c.popupEntry) {
            EXPECT_NE(run.out.find(c.popupEntry), std::string::npos) << run.out;
        }
    }
}

} // namespace
} // namespace strewel::testing
