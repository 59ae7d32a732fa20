// The panel from the command line: --show-panel, values in the panel's units, presets, the budget.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <regex>

namespace strewel::testing {
namespace {

// Runs the whole program with command-line arguments and judges it by exit status, printed text
// and files, so the panel is tested as a user sees it. Presets, --set and --press change the
// panel's values first; the program then prints the form, saves the values or weighs the estimate
// against the points limit before it builds clones. The runs share one fixture scene, which opens
// with 30 clones of a cube of 8 points and 6 polygons, and the expected figures follow from those
// numbers. Tests that write files use a scratch directory of their own, so a missing output file
// means that the run wrote none.
TEST(ShowPanel, PrintsTheFormAsItOpensAndWritesNothing) {
    std::string dir = scratchDir("cli-show-panel");
    ProgramRun run = runStrewel({cliFixtures().scene, "--show-panel", "-o", dir + "/result.lwo"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The -o path is accepted together with --show-panel, yet the run ends without creating the
    // file.
    EXPECT_FALSE(fileExists(dir + "/result.lwo"));
    // rfind with position 0 can match at the very start alone, so this is a "starts with" test:
    // the title must come before anything else on the output.
    EXPECT_EQ(run.out.rfind("Strewel 1.5\n", 0), 0u) << run.out;

    struct Expected {
        const char *label;
        const char *has;
    };
    // A row pairs a label with a fragment of its line. The checks in the loop are EXPECT, so one
    // wrong row does not hide the rows after it.
    for (const Expected &e : std::initializer_list<Expected>{
             {"About", "[button]"},
             {"Number of Clones", "30"},
             {"Size Variations", "25 %"},
             {"Y", "greyed: Size axes are linked"},
             {"Size WeightMap", "entries: 0 \"none\" 1 \"wet\""},
             {"Size WeightMap Influence", "greyed: Choose any weightmap first"},
             {"Dependence Power", "greyed: Control is disabled. Select 'Size Depends on Poly Area' first"},
             {"H Max", "9.999"},
             {"Aligh with normals", ""},
             {"Max Slope Angle", "greyed: Slope Angle is Disabled"},
             {"Distribution", "80 %"},
             {"Random Seed", "25"},
         }) {
        std::string line = panelLine(run.out, e.label);
        EXPECT_NE(line, "") << e.label << " missing in\n" << run.out;
        EXPECT_NE(line.find(e.has), std::string::npos) << line;
    }
    // The degree sign is looked for apart from the 9.999 in the table, which leaves the spacing
    // between number and unit free.
    EXPECT_NE(panelLine(run.out, "H Max").find("°"), std::string::npos);
    EXPECT_EQ(panelLine(run.out, "Number of Clones").find("greyed"), std::string::npos);
    // 30 x 8 = 240 points and 30 x 6 = 180 polygons. No --max-points is given, so the limit shown
    // is the default one.
    EXPECT_NE(run.out.find("Estimate: 30 clones x 8 points and 6 polygons: 240 points, 180 polygons, about 0.0 MB; "
                           "within the limit of 20,000,000 points"),
              std::string::npos)
        << run.out;
}

TEST(ShowPanel, ValuesAreSetInThePanelsUnits) {
    // A choice can be set by its name or by its entry number: the size map is given as "wet", the
    // density map as 1, and both mean the same map. Y is greyed while the size axes are linked, so
    // Independent Sizes=1 goes ahead of it.
    ProgramRun run = runStrewel({cliFixtures().scene, "--show-panel", "--set", "Size Variations=40", "--set",
                                 "H Max=15", "--set", "Independent Sizes=1", "--set", "Y=12.5", "--set",
                                 "Size WeightMap=wet", "--set", "Density WeightMap=1", "--set",
                                 "Number of Clones=500"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(panelLine(run.out, "Size Variations").find("40 %"), std::string::npos) << run.out;
    EXPECT_NE(panelLine(run.out, "H Max").find("15"), std::string::npos) << run.out;
    EXPECT_NE(panelLine(run.out, "Y").find("12.5 %"), std::string::npos) << run.out;
    EXPECT_EQ(panelLine(run.out, "Y").find("greyed"), std::string::npos) << run.out;
    // Choosing a size map is what opens its influence; the panel as it opens has this control
    // greyed with "Choose any weightmap first".
    EXPECT_EQ(panelLine(run.out, "Size WeightMap Influence").find("greyed"), std::string::npos) << run.out;
    // A switch may be printed as 1 or as on. The $ ties the match to the end of the line, so a 1
    // elsewhere in it does not count.
    EXPECT_TRUE(std::regex_search(panelLine(run.out, "Independent Sizes"), std::regex(" (1|on)$"))) << run.out;
    // The name "wet" also stands in the list of entries, whatever is chosen. Asking for it right
    // before "(entries" makes sure that it is the current value.
    EXPECT_NE(panelLine(run.out, "Density WeightMap").find("wet   (entries"), std::string::npos) << run.out;
    // 500 x 8 = 4,000 and 500 x 6 = 3,000: the estimate follows the count just set, not the
    // scene's 30.
    EXPECT_NE(run.out.find("Estimate: 500 clones x 8 points and 6 polygons: 4,000 points, 3,000 polygons"),
              std::string::npos)
        << run.out;
}

TEST(ShowPanel, ButtonsAndSetsApplyInTheOrderGiven) {
    // The same two changes in both orders. Here the button comes last and wipes the 15; in the
    // next run the 15 is set on top of the zeroed angles and stays.
    ProgramRun zeroLast = runStrewel({cliFixtures().scene, "--show-panel", "--set", "H Max=15", "--press",
                                      "Zero Angles"});
    ProgramRun zeroFirst = runStrewel({cliFixtures().scene, "--show-panel", "--press", "Zero Angles", "--set",
                                       "H Max=15"});
    ASSERT_EQ(zeroLast.status, 0) << zeroLast.err;
    ASSERT_EQ(zeroFirst.status, 0) << zeroFirst.err;
    EXPECT_NE(panelLine(zeroLast.out, "H Max").find(" 0"), std::string::npos) << zeroLast.out;
    EXPECT_NE(panelLine(zeroFirst.out, "H Max").find("15"), std::string::npos) << zeroFirst.out;
    // P Max is not set by hand, so its 0 shows that the button did act in this run and that the
    // later --set replaced H Max alone.
    EXPECT_NE(panelLine(zeroFirst.out, "P Max").find(" 0"), std::string::npos) << zeroFirst.out;
}

TEST(Presets, SavedValuesLoadBackToTheSameRun) {
    std::string dir = scratchDir("cli-presets");
    std::vector<std::string> settings = {"--set", "Number of Clones=40", "--set", "Size Variations=35",
                                         "--set", "Random rotation H Min=-30", "--set", "H Max=45",
                                         "--set", "Density WeightMap=wet", "--set", "Random Seed=9"};
    std::vector<std::string> first = {cliFixtures().scene, "-o", dir + "/first.lwo", "--save-preset",
                                      dir + "/mine.json"};
    // The settings land behind --save-preset on the command line, and the preset still has to hold
    // them: it is written from the final values, not from those known when the option is read.
    first.insert(first.end(), settings.begin(), settings.end());
    ProgramRun saved = runStrewel(first);
    ASSERT_EQ(saved.status, 0) << saved.err;
    std::string preset = readFile(dir + "/mine.json");
    // Numbers are saved as quoted text, and a map by its name instead of its entry number.
    EXPECT_NE(preset.find("\"Number of Clones\": \"40\""), std::string::npos) << preset;
    EXPECT_NE(preset.find("\"Density WeightMap\": \"wet\""), std::string::npos) << preset;
    // The quotes are part of the search, so a longer label with a Y in it would not match.
    EXPECT_EQ(preset.find("\"Y\""), std::string::npos) << preset;
    EXPECT_EQ(preset.find("\"P Max\""), std::string::npos) << "untouched values are left out\n" << preset;

    ProgramRun loaded = runStrewel({cliFixtures().scene, "-o", dir + "/second.lwo", "--preset", dir + "/mine.json"});
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // The second run gets its values from the preset alone. Comparing inside EXPECT_TRUE keeps a
    // mismatch from printing two binary files into the test log.
    EXPECT_TRUE(readFile(dir + "/first.lwo") == readFile(dir + "/second.lwo"));

    // A --set after the preset wins over it.
    ProgramRun shown = runStrewel({cliFixtures().scene, "--show-panel", "--preset", dir + "/mine.json", "--set",
                                   "Number of Clones=7"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(panelLine(shown.out, "Number of Clones").find("7"), std::string::npos) << shown.out;
    // The --set replaces one value of the preset; the others, such as this 35 %, stay.
    EXPECT_NE(panelLine(shown.out, "Size Variations").find("35 %"), std::string::npos) << shown.out;
}

TEST(Presets, BrokenPresetIsAUsageErrorNamingTheFile) {
    std::string dir = scratchDir("cli-bad-preset");
    struct Broken {
        const char *text;
        const char *says;
    };
    // Each mistake with its line (and, for the file's form, the column where reading stopped) and
    // in words, never the JSON library's own text.
    for (const Broken &b : std::initializer_list<Broken>{
             {"{\"Number of Clones\": ", "line 1, column 22: the preset ends too early"},
             {"[1, 2]", "must be a JSON object of \"label\": value pairs"},
             {"{\"Number of Clones\": [3]}", "line 1: the value of \"Number of Clones\" is neither text nor a number"},
             {"{\"Sheep\": \"3\"}", "line 1: no control labelled \"Sheep\""},
             {"{\"Size Variations\": \"40 deg\"}", "line 1: \"Size Variations\" is in percent"},
             {"{\n  \"Random Seed\": 3,\n  \"Size Variations\" \"40\"\n}",
              "line 3, column 24: a ':' was expected after the label; the line reads: \"Size Variations\" \"40\""},
             {"{\n  \"Random Seed\": 3\n  \"Size Variations\": 40\n}",
              "line 3, column 19: a ',' or the closing '}' was expected after the value"},
             {"{\n  \"Random Seed\": 3,\n}", "line 3, column 1: a label in double quotes was expected"},
             {"{\"Random Seed\": tru}", "line 1, column 20: a value must be a number, text in double quotes"},
             {"{\"Random Seed\": 1e400}", "line 1, column 21: the number is too large"},
             {"{\"Random Seed\": 3}}", "line 1, column 19: the preset goes on after its closing '}'"},
             {"{\n\"Random Seed\": 3,\n\n\"Sheep\": 1,\n\"Size Variations\": \"lots\"}",
              "line 4: no control labelled \"Sheep\""},
         }) {
        // bad.json is rewritten for each row, while out.lwo must stay absent through all of them,
        // so a single run that writes it fails the check below.
        writeFile(dir + "/bad.json", b.text);
        ProgramRun run = runStrewel({cliFixtures().scene, "-o", dir + "/out.lwo", "--preset", dir + "/bad.json"});
        EXPECT_EQ(run.status, 2) << b.text;
        EXPECT_NE(run.err.find("preset \"" + dir + "/bad.json\""), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(b.says), std::string::npos) << run.err;
        // nlohmann::json puts this tag into the text of its exceptions, so finding it would mean
        // that such a text was passed on to the user.
        EXPECT_EQ(run.err.find("json.exception"), std::string::npos) << run.err;
        EXPECT_FALSE(fileExists(dir + "/out.lwo"));
    }
}

// A preset of many entries is read in one pass, and each is placed on its own line.
TEST(Presets, ManyEntriesLoadInOnePass) {
    std::string dir = scratchDir("cli-many-preset");
    std::string text = "{\n";
    const int entries = 50000;
    for (int i = 0; i < entries; ++i) text += "  \"Random Seed\": " + std::to_string(i) + ",\n";
    text += "  \"Sheep\": 1\n}\n";
    writeFile(dir + "/many.json", text);
    ProgramRun run = runStrewel({cliFixtures().scene, "--show-panel", "--preset", dir + "/many.json"});
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("line " + std::to_string(entries + 2) + ": no control labelled \"Sheep\""),
              std::string::npos)
        << run.err;
}

TEST(Budget, RefusesAboveTheLimitAndRunsAtIt) {
    std::string dir = scratchDir("cli-budget");
    // 1000 clones of the 8-point cube add 8,000 points.
    ProgramRun atLimit = runStrewel({cliFixtures().scene, "-o", dir + "/at.lwo", "--set", "Number of Clones=1000",
                                     "--max-points", "8000"});
    EXPECT_EQ(atLimit.status, 0) << atLimit.err;
    // The limit itself is allowed, as the run before shows; one point less than the 8,000 needed
    // is refused.
    ProgramRun over = runStrewel({cliFixtures().scene, "-o", dir + "/over.lwo", "--set", "Number of Clones=1000",
                                  "--max-points", "7999"});
    EXPECT_EQ(over.status, 2);
    // The refusal gives the same kind of estimate as the panel, so the user can see which count to
    // lower.
    EXPECT_NE(over.err.find("refused: 1,000 clones x 8 points and 6 polygons: 8,000 points, 6,000 polygons"),
              std::string::npos)
        << over.err;
    EXPECT_NE(over.err.find("raise --max-points"), std::string::npos) << over.err;
    EXPECT_FALSE(fileExists(dir + "/over.lwo"));
    // The default limit of 20 million.
    ProgramRun huge = runStrewel({cliFixtures().scene, "-o", dir + "/huge.lwo", "--set",
                                  "Number of Clones=2500001"});
    // 2,500,000 clones would need exactly 20,000,000 points; one clone more makes it 20,000,008.
    EXPECT_EQ(huge.status, 2);
    EXPECT_NE(huge.err.find("above the limit of 20,000,000 points"), std::string::npos) << huge.err;
}

} // namespace
} // namespace strewel::testing
