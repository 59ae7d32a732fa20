// Settings typed as people type them: units after numbers, labels in any case or slightly
// misspelt, popup entries in any case, edits in any order, every mistake reported in one run,
// argument errors in the user's words, and a word on why a run added nothing.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <regex>

namespace strewel::testing {
namespace {

TEST(TypedSettings, UnitsLabelsAndEntriesAsPeopleTypeThem) {
    struct Case {
        const char *set;
        const char *label;
        const char *shows;
    };
    const Case cases[] = {
        {"Size Variations=50%", "Size Variations", "50 %"},
        {"size variations = 40 %", "Size Variations", "40 %"},
        {"H Max=30\xC2\xB0", "H Max", "30"},
        {"H Max=30deg", "H Max", "30"},
        {"h  MAX=-12.5 degrees", "H Max", "-12.5"},
        {"Random rotation H Min=-5 DEG", "Random rotation H Min", "-5"},
        {"Density WeightMap=WET", "Density WeightMap", "wet"},
        {"density weightmap=None", "Density WeightMap", "none"},
        {"ALIGH WITH NORMALS=off", "Aligh with normals", "0"},
        // The word meant, for the panel's own spelling.
        {"Align with normals=off", "Aligh with normals", "0"},
        // Digit groups as big numbers are written.
        {"Number of Clones=1,000", "Number of Clones", "1000"},
        {"Number of Clones=1_000", "Number of Clones", "1000"},
        {"Random Seed=-12,345,678", "Random Seed", "-12345678"},
        {"Distribution=1,000.5%", "Distribution", "1000.5"},
    };
    for (const Case &c : cases) {
        ProgramRun run = runStrewel({cliFixtures().scene, "--show-panel", "--set", c.set});
        ASSERT_EQ(run.status, 0) << c.set << "\n" << run.err;
        std::string line = panelLine(run.out, c.label);
        EXPECT_TRUE(std::regex_search(line, std::regex(std::string("  ") + c.shows + "(\xC2\xB0| |$)")))
            << c.set << " gives\n" << line;
    }
}

TEST(TypedSettings, RefusalsCarryTheirFix) {
    struct Case {
        const char *set;
        const char *says;
    };
    const Case cases[] = {
        {"Size Variations=50\xC2\xB0", "\"Size Variations\" is in percent; \"50\xC2\xB0\" is in degrees"},
        {"H Max=30%", "\"H Max\" is in degrees; \"30%\" is in percent"},
        {"Aligh with normal=off", "did you mean \"Aligh with normals\"?"},
        {"Number of Clones=1,00", "\"1,00\" is not one (a comma only groups thousands, as in 1,000; decimals take a point)"},
        {"Distribution=1,5", "\"Distribution\" takes a number in percent; \"1,5\" is not one (a comma only groups"},
        {"Number of Clones=1__000", "\"1__000\" is not one"},
        {"Number of Clones=1,000_000", "\"1,000_000\" is not one"},
        {"Numbr of Clones=3", "did you mean \"Number of Clones\"?"},
        {"Seed=3", "did you mean \"Random Seed\"?"},
        {"Density WeightMap=dry", "has no entry \"dry\"; its entries are \"none\" and \"wet\""},
        {"Jitter Cloned points=5%", "takes a plain number, without a unit"},
        {"Y=40", "\"Y\" is greyed out until \"Independent Sizes\" is on (Size axes are linked)"},
        {"Size WeightMap Influence=40",
         "greyed out until \"Size WeightMap\" is set to an entry other than \"none\" (Choose any weightmap first)"},
    };
    for (const Case &c : cases) {
        ProgramRun run = runStrewel({cliFixtures().scene, "--show-panel", "--set", c.set});
        EXPECT_EQ(run.status, 2) << c.set;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.set << " gives\n" << run.err;
    }
}

// --select takes a name in any case; a name no polygon has is answered with the closest names,
// together with every mistake in the settings.
TEST(TypedSettings, SelectNamesIgnoreCaseAndMissesComeWithTheOtherMistakes) {
    std::string dir = scratchDir("cli-select-case");
    ProgramRun exact = runStrewel({cliFixtures().scene, "-o", dir + "/exact.lwo", "--select", "surface:Cliff"});
    ProgramRun lower = runStrewel({cliFixtures().scene, "-o", dir + "/lower.lwo", "--select", "surface:cLIFF"});
    ASSERT_EQ(exact.status, 0) << exact.err;
    ASSERT_EQ(lower.status, 0) << lower.err;
    EXPECT_TRUE(readFile(dir + "/exact.lwo") == readFile(dir + "/lower.lwo"));

    ProgramRun run = runStrewel({cliFixtures().scene, "-o", dir + "/out.lwo", "--select", "surface:Clif", "--select",
                                 "surface:Ground", "--select", "part:Hills", "--set", "Numbr of Clones=3", "--set", "Y=40"});
    EXPECT_EQ(run.status, 2);
    for (const char *says :
         {"strewel: --select surface:Clif picks no foreground polygon: none has the surface \"Clif\"; did you mean "
          "\"Cliff\"? (surfaces: \"Cliff\", \"Ground\"; parts: none)",
          "strewel: --select part:Hills picks no foreground polygon", "strewel: no control labelled \"Numbr of Clones\"",
          "strewel: \"Y\" is greyed out"})
        EXPECT_NE(run.err.find(says), std::string::npos) << says << " in\n" << run.err;
    EXPECT_EQ(run.err.find("surface:Ground"), std::string::npos) << run.err;
    EXPECT_FALSE(fileExists(dir + "/out.lwo"));

    // And with a preset that cannot be read.
    writeFile(dir + "/broken.json", "{\"Random Seed\": }");
    ProgramRun broken = runStrewel({cliFixtures().scene, "-o", dir + "/out.lwo", "--select", "surface:Clif",
                                    "--preset", dir + "/broken.json"});
    EXPECT_EQ(broken.status, 2);
    for (const char *says : {"--select surface:Clif picks no foreground polygon", "broken.json\", line 1, column 17: a value was expected"})
        EXPECT_NE(broken.err.find(says), std::string::npos) << says << " in\n" << broken.err;
}

// A label far longer than any (pasted by mistake) is refused at once, quoted short, without the
// closest-label search: a 4 MB one runs in the memory of any other run.
TEST(TypedSettings, LongLabelsAreRefusedShort) {
    std::string dir = scratchDir("cli-long-label");
    writeFile(dir + "/long.json", "{\"" + std::string(4000000, 'x') + "\": 1}");
    ProgramRun run = runProgram(strewelPath(), {cliFixtures().scene, "--show-panel", "--preset", dir + "/long.json"},
                                dir, uint64_t(200) << 20);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("no control labelled \"" + std::string(60, 'x') +
                           "...\" (4000000 bytes): no label is longer than 256 bytes"),
              std::string::npos)
        << run.err.substr(0, 500);
    EXPECT_LT(run.err.size(), 1000u);

    // Below the bound, a long label still gets its suggestion.
    ProgramRun near = runStrewel({cliFixtures().scene, "--show-panel", "--set", "Random Seed" + std::string(200, ' ') + "x=1"});
    EXPECT_EQ(near.status, 2);
    EXPECT_NE(near.err.find("did you mean \"Random Seed\"?"), std::string::npos) << near.err;
}

// The enable rules see the final values, so the control that enables another may come after it.
TEST(TypedSettings, TheOrderOfSetsDoesNotMatter) {
    // Both lists hold the same six settings. The first gives each value ahead of the switch or
    // popup it goes with, such as Y=40 before Independent Sizes=on, and the second puts the
    // switches and the popup first. A change to one list must be made in the other too, or the
    // outputs will differ for a reason that has nothing to do with order.
    std::vector<std::vector<std::string>> orders = {
        {"--set", "Y=40", "--set", "Independent Sizes=on", "--set", "Max Slope Angle=10", "--set",
         "Slope Angle Limits=on", "--set", "Size WeightMap Influence=80", "--set", "Size WeightMap=wet"},
        {"--set", "Size WeightMap=wet", "--set", "Slope Angle Limits=on", "--set", "Independent Sizes=on", "--set",
         "Size WeightMap Influence=80", "--set", "Y=40", "--set", "Max Slope Angle=10"},
    };
    std::vector<std::string> outputs;
    for (size_t i = 0; i < orders.size(); ++i) {
        // Each order writes into a directory of its own, so both files come from their own run.
        std::string dir = scratchDir("cli-set-order-" + std::to_string(i));
        std::vector<std::string> args = {cliFixtures().scene, "-o", dir + "/out.lwo", "--force"};
        args.insert(args.end(), orders[i].begin(), orders[i].end());
        ProgramRun run = runStrewel(args);
        // This must stop the test on failure, since the comparison after the loop indexes both
        // outputs.
        ASSERT_EQ(run.status, 0) << run.err;
        outputs.push_back(readFile(dir + "/out.lwo"));
    }
    // Comparing inside EXPECT_TRUE keeps the bytes of two binary files out of the failure message,
    // which EXPECT_EQ would print.
    EXPECT_TRUE(outputs[0] == outputs[1]);

    // A control enabled for a moment and greyed again at the end is still refused.
    ProgramRun flicker = runStrewel({cliFixtures().scene, "--show-panel", "--set", "Independent Sizes=on", "--set",
                                     "Y=40", "--set", "Independent Sizes=off"});
    EXPECT_EQ(flicker.status, 2);
    EXPECT_NE(flicker.err.find("\"Y\" is greyed out until \"Independent Sizes\" is on"), std::string::npos)
        << flicker.err;
}

// Every mistake in the settings is listed in one run, and before any about the output.
TEST(TypedSettings, EverySettingMistakeIsReportedBeforeTheOutputIsChecked) {
    // Three of the four settings are wrong, each in a different way: an unknown label, a value
    // that is not a number, and a greyed control. The output folder is missing as well, so this
    // run has both kinds of problem at once.
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", "no-such-folder/out.lwo", "--set", "Numbr of Clones=3",
                                 "--set", "Y=40", "--set", "Size Variations=lots", "--set", "Random Seed=7"});
    EXPECT_EQ(run.status, 2);
    // Each message is searched for on its own, so the order in which they are printed is left
    // open.
    for (const char *says : {"strewel: no control labelled \"Numbr of Clones\"", "strewel: \"Size Variations\" takes a number",
                             "strewel: \"Y\" is greyed out"})
        EXPECT_NE(run.err.find(says), std::string::npos) << says << " in\n" << run.err;
    EXPECT_EQ(run.err.find("no-such-folder"), std::string::npos) << run.err;

    // With the settings right, the output's problem is the one reported.
    ProgramRun fixed = runStrewel({cliFixtures().scene, "-o", "no-such-folder/out.lwo", "--set", "Random Seed=7"});
    // Status 4 sets a problem with the output apart from the 2 given for mistakes in the settings.
    EXPECT_EQ(fixed.status, 4);
    EXPECT_NE(fixed.err.find("no-such-folder"), std::string::npos) << fixed.err;
}

TEST(TypedSettings, ArgumentErrorsSpeakTheUsersLanguage) {
    struct Case {
        std::vector<std::string> args;
        const char *says;
    };
    // "2,0" shows that a list of layers is checked item by item: the 2 is acceptable and the 0
    // still brings the refusal.
    const Case cases[] = {
        {{"--fg", "0"}, "layers are numbered from 1"},
        {{"--bg", "2,0"}, "layers are numbered from 1"},
        {{"--fg", "first"}, "layers are whole numbers as Modeler shows them, from 1; got \"first\""},
        {{"--max-points", "-5"}, "takes a count of points, a whole number from 0 up"},
        {{"--max-points", "1.5"}, "takes a count of points"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {cliFixtures().scene, "-o", "out.lwo"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runStrewel(args);
        EXPECT_EQ(run.status, 2) << c.args[0];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The limit counts all of standard error, not just the sentence looked for, so any other
        // text a refused run prints uses it up too.
        EXPECT_LT(run.err.size(), 300u) << "no dump of a number's whole range\n" << run.err;
    }
}

// A run that adds nothing still succeeds, and says why in one line.
TEST(TypedSettings, ARunThatAddsNothingSaysWhy) {
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *says;
    };
    const Case cases[] = {
        {"zero", {"--set", "Number of Clones=0"}, "\"Number of Clones\" is 0, so no clone was made"},
        {"negative", {"--set", "Number of Clones=-5"}, "\"Number of Clones\" is -5"},
        {"points_only", {"--background", "@pointsOnly", "--bg", "1"}, "the background has 5 points and no polygon"},
    };
    for (const Case &c : cases) {
        std::string dir = scratchDir(std::string("cli-nothing-") + c.name);
        std::vector<std::string> args = {cliFixtures().scene, "-o", dir + "/out.lwo", "--force"};
        for (const std::string &arg : c.args) args.push_back(arg == "@pointsOnly" ? cliFixtures().pointsOnly : arg);
        ProgramRun run = runStrewel(args);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("strewel: warning: nothing was added: " + std::string(c.says)), std::string::npos)
            << c.name << "\n" << run.err;
        // No spacing is worked out for no clones, so the summary shows none (never nan or inf).
        for (const char *word : {"nan", "inf "}) EXPECT_EQ(run.err.find(word), std::string::npos) << run.err;
    }
    for (const char *clones : {"0", "-5"}) {
        ProgramRun run = runStrewel({cliFixtures().scene, "-o", scratchDir("cli-nothing-summary") + "/out.lwo",
                                     "--force", "--set", std::string("Number of Clones=") + clones});
        EXPECT_NE(run.err.find(std::string("strewel: placed no clone: \"Number of Clones\" is ") + clones + "\n"),
                  std::string::npos)
            << run.err;
    }
    ProgramRun added = runStrewel({cliFixtures().scene, "-o", scratchDir("cli-nothing-ran") + "/out.lwo", "--force"});
    EXPECT_EQ(added.err.find("nothing was added"), std::string::npos) << added.err;
}

} // namespace
} // namespace strewel::testing
