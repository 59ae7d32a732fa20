// Command lines that would give a wrong or lost result are refused up front (exit 2), in words
// that name the options as the user gave them, and nothing is written.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace strewel::testing {
namespace {

namespace fs = std::filesystem;

struct RefusalCase {
    const char *name;
    std::vector<std::string> args; // after INPUT; "DIR" is replaced by the case's folder
    const char *says;              // in standard error, "DIR" replaced likewise
};

const RefusalCase kRefusals[] = {
    // A layer named twice would be scanned twice: each background polygon copied twice per clone.
    {"background layer twice", {"-o", "DIR/a.lwo", "--bg", "2,2"}, "--bg names layer 2 twice; give each layer once"},
    {"foreground layer twice", {"-o", "DIR/a.lwo", "--fg", "1,1"}, "--fg names layer 1 twice; give each layer once"},
    // Two outputs of one run in one file: the later would replace the earlier.
    {"preset over the OBJ's materials",
     {"-o", "DIR/x.obj", "--save-preset", "DIR/x.mtl", "--force"},
     "--save-preset \"DIR/x.mtl\" is the same file as the materials of -o \"DIR/x.obj\" (\"DIR/x.mtl\"); give each "
     "output a file of its own"},
    {"preset as the output by another spelling",
     {"-o", "DIR/a.lwo", "--save-preset", "DIR/sub/../a.lwo"},
     "--save-preset \"DIR/sub/../a.lwo\" is the same file as -o (\"DIR/a.lwo\")"},
    {"table through a link that points nowhere yet",
     {"-o", "DIR/a.glb", "--save-preset", "DIR/p.json", "--instances-table", "DIR/link.json"},
     "--instances-table \"DIR/link.json\" is the same file as --save-preset (\"DIR/p.json\")"},
    {"table through a linked folder",
     {"-o", "DIR/a.glb", "--save-preset", "DIR/t.json", "--instances-table", "DIR/linked/t.json"},
     "--instances-table \"DIR/linked/t.json\" is the same file as --save-preset (\"DIR/t.json\")"},
    // The option the user typed, not one it implies.
    {"both sides", {"-o", "DIR/a.lwo", "--fg", "1,2", "--bg", "2"},
     "--fg and --bg both name layer 2: a layer cannot be both foreground and background"},
    {"background on the default foreground", {"-o", "DIR/a.lwo", "--bg", "1"},
     "--bg names layer 1, the foreground (the lowest-numbered layer with geometry; give --fg for another)"},
    {"missing background layer", {"-o", "DIR/a.lwo", "--bg", "5"}, "--bg: background layer 5 not in"},
    {"missing foreground layer", {"-o", "DIR/a.lwo", "--fg", "7"}, "--fg: foreground layer 7 not in"},
    {"table beside an OBJ",
     {"-o", "DIR/g.obj", "--instances-table", "DIR/t.csv"},
     "--instances-table writes the instances beside an .lwo or .glb output; -o \"DIR/g.obj\" is OBJ"},
};

std::string withDir(std::string text, const std::string &dir) {
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + dir.size()))
        text.replace(at, 3, dir);
    return text;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, IsMadeUpFrontAndWritesNothing) {
    const RefusalCase &c = GetParam();
    std::string dir = scratchDir("cli-refusal-" + testNameOf(c.name));
    fs::create_directories(dir + "/sub");
    fs::create_symlink(dir + "/p.json", dir + "/link.json"); // dangling until the preset is written
    fs::create_directory_symlink(dir, dir + "/linked");
    std::vector<std::string> args = {cliFixtures().scene};
    for (const std::string &arg : c.args) args.push_back(withDir(arg, dir));
    ProgramRun run = runStrewel(args, dir);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find(withDir(c.says, dir)), std::string::npos) << run.err;
    size_t files = 0;
    for (const auto &entry : fs::directory_iterator(dir)) files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 0u) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return testNameOf(info.param.name); });

} // namespace
} // namespace strewel::testing
