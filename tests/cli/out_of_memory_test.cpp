// Memory running out while the result is built: the program says so, exits non-zero and
// writes nothing, instead of writing what was built before the memory ran out.
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace strewel::testing {
namespace {

TEST(OutOfMemory, NothingIsWrittenAndTheRunFails) {
    std::string dir = scratchDir("cli-out-of-memory");
    // A background of 203,401 points: 60 clones need far more than the 100 MB the run gets.
    Scene background;
    addQuadGrid(background, 0, 450, 450, 0.01, "Moss");
    std::string error, backgroundFile = dir + "/moss.lwo";
    ASSERT_TRUE(writeObject(background, backgroundFile, error)) << error;

    std::string out = dir + "/result.obj";
    ProgramRun run = runProgram(strewelPath(),
                                {cliFixtures().scene, "--background", backgroundFile, "-o", out, "--set",
                                 "Number of Clones=60", "--max-points", "100000000"},
                                dir, uint64_t(100) << 20);
    EXPECT_EQ(run.status, 1) << run.err;
    std::string err = run.err;
    std::transform(err.begin(), err.end(), err.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(err.find("not enough memory"), std::string::npos) << run.err;
    EXPECT_EQ(err.find("wrote"), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(out));
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "only the background file should be there";
}

} // namespace
} // namespace strewel::testing
