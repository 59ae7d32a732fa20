// Every exit status of the program, and that nothing is written on any refusal.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <sstream>

#include <filesystem>
#include <regex>

namespace strewel::testing {
namespace {

// Runs the strewel program as a user would and checks its exit status, its messages and the files
// it leaves behind. The table kStatusCases lists command lines with placeholder words; ExitStatus
// expands each one for its own scratch folder, runs it and applies one rule to all: the output
// exists exactly when the status is 0. The tests after it cover what that rule cannot express:
// forcing over something already there, an output that is a folder, a cancelled panel, the
// progress drawn on a terminal, and the help text.
struct StatusCase {
    // Serves as both the gtest case name and part of the scratch folder's name, so it must be
    // unique and hold just letters, digits and underscores.
    const char *name;
    std::vector<std::string> args; // "@scene", "@pointsOnly", "@rocks", "@junk" name fixtures; "@out" the output
    int status;
    // A piece of the message, found anywhere in stderr. The successful case is matched the same
    // way, since the summary goes to stderr too.
    const char *stderrHas;
};

// Replaces an argument only when the whole of it is a placeholder; anything else, a word like
// "x@out" included, goes through unchanged. Placeholders keep the table plain data: the output
// path differs for each case and is known only once the case has its folder.
std::string expand(const std::string &arg, const std::string &out) {
    const CliFixtures &f = cliFixtures();
    if (arg == "@scene") return f.scene;
    if (arg == "@pointsOnly") return f.pointsOnly;
    if (arg == "@rocks") return f.rocks;
    if (arg == "@junk") return f.notAnObject;
    if (arg == "@out") return out;
    return arg;
}

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, ReportsAndWritesNothingOnRefusal) {
    const StatusCase &c = GetParam();
    std::string dir = scratchDir(std::string("cli-status-") + c.name);
    std::string out = dir + "/result.lwo";
    std::vector<std::string> args;
    for (const std::string &arg : c.args) args.push_back(expand(arg, out));

    ProgramRun run = runStrewel(args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    // Checked both ways: a refusal must leave no output, and a run that reports 0 must have made
    // one. A case that ends with 0 without writing therefore cannot go in this table; the
    // cancelled panel has its own test for that reason.
    EXPECT_EQ(fileExists(out), c.status == 0) << run.err;
    // Only the output may appear: no temporary or partial file is left behind.
    size_t files = 0;
    // The iterator gives each entry as the folder joined with its name, the same form as `out`, so
    // the output itself is not counted.
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.path() != out ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

// The statuses asked for: 0 for a finished run, 1 when the run itself fails or its plug-in is
// missing, 2 for arguments that are refused, 3 for an input or background that cannot be read, 4
// for an output or preset that cannot be written. The counts rest on 8 points and 6 polygons a
// clone: "ran" adds 240 and 180 with 30 clones, and "over_budget" asks for 1,000 x 8 = 8,000
// points, one above its limit of 7,999.
const StatusCase kStatusCases[] = {
    {"ran", {"@scene", "-o", "@out"}, 0, "added 240 points and 180 polygons to layer 1"},
    {"no_foreground_polygons", {"@pointsOnly", "-o", "@out"}, 1, "Error: Need some polys to clone on them"},
    {"slope_excludes_all",
     {"@scene", "-o", "@out", "--set", "Slope Angle Limits=1", "--set", "Min Slope Angle=45"},
     1,
     "Change slope angle settings\n       There are no valid polys to clone on."},
    {"unknown_option", {"@scene", "-o", "@out", "--colour", "red"}, 2, "--colour"},
    {"no_output", {"@scene"}, 2, "-o OUTPUT"},
    {"unknown_format", {"@scene", "-o", "result.stl"}, 2, ".lwo, .obj or .glb"},
    {"unknown_label", {"@scene", "-o", "@out", "--set", "Number of Rocks=3"}, 2, "Number of Rocks"},
    {"greyed_control", {"@scene", "-o", "@out", "--set", "Y=40"}, 2, "Size axes are linked"},
    {"bad_value", {"@scene", "-o", "@out", "--set", "Number of Clones=lots"}, 2, "lots"},
    {"set_without_value", {"@scene", "-o", "@out", "--set", "Number of Clones"}, 2, "LABEL=VALUE"},
    {"missing_popup_entry", {"@scene", "-o", "@out", "--set", "Density WeightMap=dry"}, 2, "dry"},
    {"missing_layer", {"@scene", "-o", "@out", "--bg", "5"}, 2, "background layer 5 not in"},
    {"layer_both_sides", {"@scene", "-o", "@out", "--fg", "1,2", "--bg", "2"}, 2, "both foreground and background"},
    {"select_matches_nothing", {"@scene", "-o", "@out", "--select", "surface:Sand"}, 2,
     "surfaces: \"Cliff\", \"Ground\""},
    {"bad_select", {"@scene", "-o", "@out", "--select", "colour:red"}, 2, "surface:NAME or part:NAME"},
    {"over_budget", {"@scene", "-o", "@out", "--set", "Number of Clones=1000", "--max-points", "7999"}, 2,
     "above the limit of 7,999 points"},
    {"missing_preset", {"@scene", "-o", "@out", "--preset", "no-such.json"}, 2, "no-such.json"},
    {"missing_input", {"no-such.lwo", "-o", "@out"}, 3, "no-such.lwo"},
    {"unreadable_input", {"@junk", "-o", "@out"}, 3, "not-an-object.lwo"},
    {"unreadable_background", {"@scene", "-o", "@out", "--background", "@junk"}, 3, "not-an-object.lwo"},
    {"missing_output_folder", {"@scene", "-o", "no-such-folder/result.lwo"}, 4, "does not exist"},
    {"output_is_input", {"@scene", "-o", "@scene", "--force"}, 4, "will not write over the input"},
    {"preset_folder_missing", {"@scene", "-o", "@out", "--save-preset", "no-such-folder/mine.json"}, 4,
     "cannot write \"no-such-folder/mine.json\""},
    {"preset_is_input", {"@scene", "-o", "@out", "--save-preset", "@scene", "--force"}, 4,
     "will not write over the input"},
    {"missing_plugin", {"@scene", "-o", "@out", "--plugin", "no-such.p"}, 1, "no-such.p"},
};

// Stands below the table because the table's vectors are filled at program start, in order of
// definition within a file.
INSTANTIATE_TEST_SUITE_P(Cases, ExitStatus, ::testing::ValuesIn(kStatusCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ExitStatusOutput, ExistingOutputNeedsForceAndTheInputIsNeverTouched) {
    const CliFixtures &f = cliFixtures();
    std::string inputBefore = readFile(f.scene);
    // A file, or a symbolic link that points nowhere (still something the user put there).
    for (bool danglingLink : {false, true}) {
        SCOPED_TRACE(danglingLink ? "dangling link" : "file");
        // Both rounds use the same folder name, so scratchDir must hand it over without the first
        // round's result.obj: create_symlink throws when the name is taken.
        std::string dir = scratchDir("cli-force");
        std::string out = dir + "/result.obj";
        if (danglingLink)
            std::filesystem::create_symlink("gone.obj", out);
        else
            writeFile(out, "keep me\n");

        ProgramRun refused = runStrewel({f.scene, "-o", out});
        EXPECT_EQ(refused.status, 4);
        EXPECT_NE(refused.err.find("add --force"), std::string::npos) << refused.err;
        // The refusal must leave the link a link; its target never existed, so there is no content
        // to compare as there is for the file.
        EXPECT_EQ(std::filesystem::is_symlink(out), danglingLink);
        if (!danglingLink) {
            EXPECT_EQ(readFile(out), "keep me\n");
        }

        ProgramRun forced = runStrewel({f.scene, "-o", out, "--force"});
        EXPECT_EQ(forced.status, 0) << forced.err;
        EXPECT_FALSE(std::filesystem::is_symlink(out));
        EXPECT_NE(readFile(out), "keep me\n");
        EXPECT_FALSE(std::filesystem::exists(dir + "/gone.obj")) << "the link is replaced, not followed";
    }
    // The input is a shared fixture, so a run that altered it would also upset the other tests
    // that read it.
    EXPECT_EQ(readFile(f.scene), inputBefore);
}

TEST(ExitStatusOutput, OutputThatCannotBeWrittenIsReported) {
    // A folder stands where the output should go: even --force cannot replace it.
    std::string dir = scratchDir("cli-unwritable");
    // The inner folder makes result.lwo a folder with something in it, which a plain rename or
    // remove cannot replace, and shows afterwards that nothing was deleted.
    std::filesystem::create_directories(dir + "/result.lwo/inside");
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", dir + "/result.lwo", "--force"});
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_NE(run.err.find("result.lwo"), std::string::npos) << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir + "/result.lwo/inside"));
}

TEST(ExitStatusOutput, CancelledPanelRunsAndWritesNothing) {
    std::string dir = scratchDir("cli-cancel");
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", dir + "/result.lwo", "--cancel"});
    // Cancelling is the user's choice and not a failure, so the status is 0 although no file is
    // written.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("cancelled"), std::string::npos);
    EXPECT_FALSE(fileExists(dir + "/result.lwo"));
}

TEST(ExitStatusOutput, ProgressBarsOnlyOnATerminal) {
    std::string dir = scratchDir("cli-progress");
    std::vector<std::string> args = {cliFixtures().scene, "-o", dir + "/result.lwo", "--force", "--set",
                                     "Number of Clones=200"};
    ProgramRun piped = runStrewel(args);
    ASSERT_EQ(piped.status, 0) << piped.err;
    // A carriage return is what redraws a bar in place, so a single one in piped output would mean
    // a bar was drawn.
    EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("Please wait"), std::string::npos) << piped.err;
    EXPECT_EQ(piped.err.find("Writing"), std::string::npos) << piped.err;

    // The output is named without its folder here, and the bar looked for below holds just that
    // name.
    std::vector<std::string> here = {cliFixtures().scene, "-o", "result.lwo", "--force", "--set", "Number of Clones=200"};
    ProgramRun terminal = runStrewelOnTerminal(here, dir);
    ASSERT_EQ(terminal.status, 0) << terminal.err;
    // The stages by name, on one line: each draws over the last, and the line is cleared before
    // the summary. Writing counts the result's points and polygons: the scene's 129 and 106 and
    // the 200 clones' 1,600 and 1,200.
    for (const char *bar : {"\rPlacing [", "\rBuilding [", "\rWriting result.lwo [", "] 100%"})
        EXPECT_NE(terminal.err.find(bar), std::string::npos) << bar << " in\n" << terminal.err;
    // "\x1b[K" erases from the cursor to the end of the line. A finished bar is followed by a
    // return and another erase, so the next stage starts on an empty line and no tail of a longer
    // bar stays visible.
    EXPECT_NE(terminal.err.find("100% 200 / 200 clones built\x1b[K\r\x1b[K\rWriting result.lwo ["), std::string::npos)
        << terminal.err;
    // 129 + 106 from the scene and 1,600 + 1,200 from the clones make 3,035.
    EXPECT_NE(terminal.err.find("] 100% 3,035 / 3,035 points and polygons written\x1b[K\r\x1b[Kstrewel: added 1,600 points"),
              std::string::npos)
        << terminal.err;
    // "Hello" and "Randomising" come from the caption and text the plug-in gives its monitor in
    // openMonitor; the program must show its own stage names in their place.
    for (const char *caption : {"Please wait", "Hello", "Randomising"})
        EXPECT_EQ(terminal.err.find(caption), std::string::npos) << terminal.err;
    // The bars count what they do, and the summary gives the output's size and the time.
    EXPECT_NE(terminal.err.find(" / 200 clones placed"), std::string::npos) << terminal.err;
    // Size and time vary, so just their form is checked, on the piped run, where no bars surround
    // the summary.
    EXPECT_TRUE(std::regex_search(piped.err, std::regex("wrote [^ ]*result.lwo \\([0-9.]+ (bytes|KB)\\) in [0-9.]+ s\n")))
        << piped.err;
}

// Every redraw fits the terminal it is on (asked for its width, 80 when it does not say), so it
// never wraps and scrolls: the progress is one line until the summary.
TEST(ExitStatusOutput, ProgressFitsTheTerminalsWidth) {
    std::string dir = scratchDir("cli-progress-width");
    // 74 characters: after "Writing " that makes 82, too long for 40 or 80 columns, so the name
    // has to be cut there, while 120 columns have room for it.
    std::string longName = std::string(70, 'r') + ".lwo";
    // 0 stands for a terminal that does not tell its width. The rounds share one folder, hence
    // --force from the second on.
    for (int columns : {0, 40, 80, 120}) {
        ProgramRun run = runStrewelOnTerminal(
            {cliFixtures().scene, "-o", longName, "--force", "--set", "Number of Clones=300"}, dir, columns);
        ASSERT_EQ(run.status, 0) << run.err;
        size_t summary = run.err.find("strewel: added");
        ASSERT_NE(summary, std::string::npos) << run.err;
        std::string progress = run.err.substr(0, summary);
        EXPECT_EQ(progress.find('\n'), std::string::npos) << columns << " columns:\n" << progress;
        // One column less than the width, as a terminal may wrap once its last column is filled:
        // 39 for 40 columns, 79 for both 80 and 0.
        size_t room = size_t(columns > 0 ? columns : 80) - 1;
        std::string line;
        std::istringstream redraws(progress);
        while (std::getline(redraws, line, '\r')) {
            // The erase sequence is three characters that take up no column, so it is removed
            // before the length is measured.
            for (size_t at; (at = line.find("\x1b[K")) != std::string::npos;) line.erase(at, 3);
            EXPECT_LE(line.size(), room) << columns << " columns: " << line;
        }
        // Only the first letters of the long name are looked for, since how much of it is shown
        // depends on the width.
        for (const char *stage : {"\rPlacing [", "\rBuilding [", "\rWriting rrr"})
            EXPECT_NE(progress.find(stage), std::string::npos) << stage << " at " << columns << " columns\n" << progress;
    }
}

// The help must come on stdout with status 0. The names are listed by hand, so a new option is
// checked only once it is added here.
TEST(ExitStatusOutput, HelpExplainsEveryOptionWithExamples) {
    ProgramRun run = runStrewel({"--help"});
    EXPECT_EQ(run.status, 0);
    for (const char *option : {"--output", "--force", "--fg", "--bg", "--background", "--select", "--set", "--press",
                               "--cancel", "--preset", "--save-preset", "--show-panel", "--max-points", "--max-tries", "--plugin",
                               "Examples:", "Exit status"})
        EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

} // namespace
} // namespace strewel::testing
