// `strewel studio` refuses what the program refuses, with the program's exit statuses, before it
// serves anything.
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace strewel::testing {
namespace {

int studioStatus(const std::string &arguments) {
    std::string command = std::string(STREWEL_BINARY_DIR) + "/bin/strewel studio " + arguments + " >/dev/null 2>&1";
    int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

TEST(StudioCommandLine, RefusalsGiveTheProgramsExitStatuses) {
    std::string meadow = sourcePath("examples/meadow.lwo");
    std::string dir = scratchDir("studio-command-line");
    std::string existing = dir + "/existing.lwo";
    std::FILE *f = std::fopen(existing.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    struct Case {
        std::string arguments;
        int status;
    };
    for (const Case &c : std::vector<Case>{
             {"--help", 0},
             {"", 2},                                         // no INPUT
             {meadow + " --bogus", 2},
             {meadow + " --fg 9", 2},                         // no such layer
             {meadow + " --fg 1 --bg 1", 2},                  // both at once
             {meadow + " --select surface:Nowhere", 2},
             {dir + "/missing.lwo", 3},
             {meadow + " -o " + meadow, 4},                   // never the input
             {meadow + " -o " + dir + "/out.txt", 2},         // no writer for it, as the program says
             {meadow + " -o " + dir + "/no/such/folder/out.lwo", 4},
             {meadow + " -o " + existing, 4},                // only with --force
             // the program's own options, with its refusals
             {meadow + " --select Grass", 2},                // not surface:NAME or part:NAME
             {meadow + " --set Seed", 2},                    // not LABEL=VALUE
             {meadow + " --set \"No Such Label=1\"", 2},     // the panel refuses it
             {meadow + " --set \"Number of Clones=abc\"", 2},
             {meadow + " --preset " + dir + "/missing.json", 2},
             {meadow + " --background " + dir + "/missing.lwo", 3},
             {meadow + " --background " + meadow + " --bg 7", 2},
             {meadow + " --show-panel", 2},                  // the page is the panel
             {meadow + " --port 70000", 2},
             {meadow + " --placement sideways", 2},
             {meadow + " --min-distance 1", 2},             // the even placement's only
         })
        EXPECT_EQ(studioStatus(c.arguments), c.status) << c.arguments;
}

} // namespace
} // namespace strewel::testing
