// What the program writes besides the result follows it: nothing of a run whose result could
// not be written is left behind.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace strewel::testing {
namespace {

TEST(OutputOrder, NoPresetIsSavedWhenTheOutputFails) {
    std::string dir = scratchDir("cli-preset-order");
    // A folder stands where the output should go: the run succeeds, the write cannot.
    std::filesystem::create_directories(dir + "/result.lwo/inside");
    ProgramRun failed = runStrewel({cliFixtures().scene, "-o", dir + "/result.lwo", "--force", "--set",
                                    "Random Seed=7", "--save-preset", dir + "/mine.json"});
    EXPECT_EQ(failed.status, 4) << failed.err;
    EXPECT_FALSE(fileExists(dir + "/mine.json")) << "a preset was saved for a run that wrote nothing";

    ProgramRun written = runStrewel({cliFixtures().scene, "-o", dir + "/other.lwo", "--set", "Random Seed=7",
                                     "--save-preset", dir + "/mine.json"});
    EXPECT_EQ(written.status, 0) << written.err;
    EXPECT_TRUE(fileExists(dir + "/other.lwo"));
    EXPECT_NE(readFile(dir + "/mine.json").find("Random Seed"), std::string::npos);
}

} // namespace
} // namespace strewel::testing
