// --placement and --min-distance through the program, as a user runs them: the even placement on
// every kind of object read, its summary, its refusals, a full ground, the clones that stay put
// when more are asked, presets, instances, the thread count, and the classic placement's new
// warnings (its output is checked byte for byte by the layout contract and the reference tests).
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace strewel::testing {
namespace {

// Builds small scenes, writes them as object files, runs the program on them and checks its
// messages and the geometry it wrote. Data goes from a Scene through written to a file, through
// runStrewel to a result, and through readBack into a Scene again where points have to be
// compared. The checks on geometry count on the result's layout: the ground's own points come
// first in layer 0, then the clones in blocks of 8 points, the size of the cube. Messages tell the
// two rules apart, since the even one announces itself as "even placement:".
std::string written(const Scene &scene, const std::string &path) {
    std::string error;
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    return path;
}

// The check is an EXPECT because gtest's ASSERT needs a function that returns void. After a failed
// read the test is marked as failed and goes on with the scene as readObject left it.
Scene readBack(const std::string &path) {
    Scene scene;
    std::string error;
    EXPECT_TRUE(readObject(path, scene, error)) << error;
    return scene;
}

// Layer 1: an n x n ground of unit quads; layer 2: a cube with a morph map, so clones carry
// per-clone morph names when asked.
std::string groundWithRock(const std::string &dir, int n, const std::string &name = "ground.lwo") {
    Scene scene;
    // The grid has (n + 1) x (n + 1) points, and the tests subtract that number to find the
    // clones: 121 points for n = 10, 61 x 61 = 3,721 for n = 60.
    addQuadGrid(scene, 0, n, n, 1.0);
    Layer &rock = addCube(scene, 1, 0.05);
    VMap &morph = rock.vmap(LWVMAP_MORF, "squash", 3);
    for (uint32_t p = 0; p < rock.points.size(); ++p) {
        // Odd points move down by 0.01 and even points get zeros, so all 8 points have an entry in
        // the map, not just those that move.
        float m[3] = {0.0f, -0.01f * float(p % 2), 0.0f};
        morph.set(p, m);
    }
    return written(scene, dir + "/" + name);
}

TEST(EvenPlacementProgram, PlacesTheCountOnEveryObjectKindAndSaysHow) {
    std::string dir = scratchDir("cli-even-kinds");
    Scene scene, ground, rock;
    addQuadGrid(scene, 0, 12, 12, 1.0);
    addCube(scene, 1, 0.05);
    addQuadGrid(ground, 0, 12, 12, 1.0);
    addCube(rock, 0, 0.05);
    // The background stays an .lwo in both rounds; the .obj round reads it through --background,
    // so the two kinds of file are mixed in one run.
    std::string rocks = written(rock, dir + "/rock.lwo");
    for (const char *ext : {".lwo", ".obj"}) {
        SCOPED_TRACE(ext);
        bool obj = std::string(ext) == ".obj";
        // An OBJ holds one layer: its background comes from a file of its own.
        std::string in = written(obj ? ground : scene, dir + "/in" + ext);
        std::string out = dir + "/out" + ext;
        std::vector<std::string> args = {in, "-o", out, "--force", "--placement", "even", "--set", "Number of Clones=90"};
        if (obj) args.insert(args.end(), {"--background", rocks});
        ProgramRun run = runStrewel(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // No --min-distance is given, so the spacing comes from the ground and the count. The
        // ground is 12 x 12 = 144 units of area, and 1.01193 equals 0.8 x sqrt(144 / 90).
        EXPECT_NE(run.err.find("even placement: placed 90 of 90 clones; spacing 1.01193 asked"), std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("smallest distance between two clones"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("candidates too close to a clone"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("after relaxing"), std::string::npos) << "the classic summary is not the even one's";
        // 90 x 8 = 720 points and 90 x 6 = 540 polygons, so the clones reported as placed were
        // also built.
        EXPECT_NE(run.err.find("added 720 points and 540 polygons"), std::string::npos) << run.err;
    }
}

TEST(EvenPlacementProgram, RefusesWhatItCannotDo) {
    const CliFixtures &f = cliFixtures();
    std::string out = scratchDir("cli-even-refusals") + "/out.lwo";
    struct Case {
        std::vector<std::string> args;
        const char *message;
    };
    // The first two rows show that classic refuses a distance both as the default and when named.
    // "nan" compares false with every number, and 1e999 is too large for a double, so neither is
    // caught by a plain test for zero or less.
    const Case cases[] = {
        {{"--min-distance", "1"}, "--min-distance needs --placement even"},
        {{"--placement", "classic", "--min-distance", "1"}, "--min-distance needs --placement even"},
        {{"--placement", "diagonal"}, "--placement is classic or even, not \"diagonal\""},
        {{"--placement", "even", "--min-distance", "0"}, "--min-distance takes a distance above 0"},
        {{"--placement", "even", "--min-distance", "-2"}, "--min-distance takes a distance above 0"},
        {{"--placement", "even", "--min-distance", "nan"}, "--min-distance takes a distance above 0"},
        {{"--placement", "even", "--min-distance", "1e999"}, "--min-distance takes a distance above 0"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {f.scene, "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runStrewel(args);
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // The cases share one output path, and nothing may appear there: the options are refused
        // before a result is written.
        EXPECT_FALSE(fileExists(out));
    }
    ProgramRun help = runStrewel({"--help"});
    EXPECT_NE(help.out.find("--placement KIND"), std::string::npos);
    EXPECT_NE(help.out.find("--min-distance D"), std::string::npos);
}

// The tries limit weighs the classic rule's clones x (Iterations + 1): the even placement does not
// read Iterations, so the largest count is no reason to refuse it.
TEST(EvenPlacementProgram, TheTriesLimitIsTheClassicRulesOnly) {
    std::string dir = scratchDir("cli-even-tries");
    // 2147483647 is the largest 32-bit signed number, so Iterations + 1 already needs a wider
    // type. The product is 50 x 2,147,483,648 = 107,374,182,400 tries.
    std::vector<std::string> args = {cliFixtures().scene, "-o", dir + "/out.lwo", "--force", "--set",
                                     "Iterations=2147483647", "--set", "Number of Clones=50"};
    ProgramRun classic = runStrewel(args);
    EXPECT_EQ(classic.status, 2) << classic.err;
    EXPECT_NE(classic.err.find("raise --max-tries"), std::string::npos) << classic.err;
    // Added to the very arguments that were just refused, so the placement is the one difference
    // between the two runs.
    args.insert(args.end(), {"--placement", "even"});
    ProgramRun even = runStrewel(args);
    EXPECT_EQ(even.status, 0) << even.err;
    EXPECT_NE(even.err.find("placed 50 of 50 clones"), std::string::npos) << even.err;
    // The panel has to say so as well: the same options now print the form, with a note that the
    // limit does not count here.
    args.push_back("--show-panel");
    EXPECT_NE(runStrewel(args).out.find("--max-tries does not apply"), std::string::npos);
}

TEST(EvenPlacementProgram, AFullGroundPlacesWhatFitsAndWarns) {
    std::string dir = scratchDir("cli-even-full");
    std::string in = groundWithRock(dir, 10);
    ProgramRun run = runStrewel({in, "-o", dir + "/out.lwo", "--placement", "even", "--min-distance", "2", "--set",
                                 "Number of Clones=500"});
    // Placing fewer clones than asked is a warning, not an error, so the status stays 0 and the
    // file is written.
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("clones fit at --min-distance 2; the ground is full"), std::string::npos) << run.err;
    // The ground's 11 x 11 = 121 points are taken off, and the rest is divided by the cube's 8.
    size_t placed = (readBack(dir + "/out.lwo").findLayer(0)->points.size() - 121) / 8;
    // For every spot to lie within 2 of a clone, discs of 12.6 units of area have to cover the 100
    // units, which takes at least 8 of them. The bound of 15 asks for a closer filling than that.
    EXPECT_GT(placed, 15u);
    EXPECT_LT(placed, 35u); // 100 units of area at distance 2: under 29 even in the densest packing, plus edges
    // The number in the message is held against the clones counted in the file. It stays below
    // 1,000, so to_string matches the program's way of printing without a comma.
    EXPECT_NE(run.err.find("placed " + std::to_string(placed) + " of 500 clones"), std::string::npos) << run.err;
}

TEST(EvenPlacementProgram, PolygonsWithoutAreaGetNoClonesAndSaySo) {
    std::string dir = scratchDir("cli-even-no-area");
    Scene scene;
    // A polygon of two points and one whose three points lie in a row: both can be read and
    // selected, but neither has area. The run must end with a warning and not search for spots
    // without end.
    addPolygon(scene, 0, {{0, 0, 0}, {1, 0, 0}}, "Edge");
    addPolygon(scene, 0, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, "Line"); // three points in a row
    addCube(scene, 1, 0.1);
    std::string in = written(scene, dir + "/in.lwo");
    ProgramRun run = runStrewel({in, "-o", dir + "/out.lwo", "--placement", "even"});
    // The 30 in the warning is the count the panel opens with, as none is set here.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("warning: only 0 of 30 clones placed: the selected polygons have no area to draw on"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("nothing was added"), std::string::npos) << run.err;
}

// Asking 1 % more clones keeps the clones where they were: position, turn, size, jitter and morph
// suffix, every point and morph value of each clone; at a fixed distance and at the spacing from
// the count.
TEST(EvenPlacementProgram, OnePercentMoreClonesKeepTheClonesAsTheyWere) {
    std::string dir = scratchDir("cli-even-stable");
    std::string in = groundWithRock(dir, 60);
    // With --min-distance both runs use one spacing. Without it the spacing depends on the count
    // and so differs a little between 2000 and 2020 clones, which is the harder case for keeping
    // clones in place.
    for (bool atDistance : {true, false}) {
    SCOPED_TRACE(atDistance ? "--min-distance 0.7" : "the spacing from the count");
    auto runWith = [&](int clones, const std::string &out) {
        // Sizes, turns, jitter and morph maps are all switched on, so a clone that drew other
        // random values in the longer run would differ in its points or morphs even if it stood on
        // the same spot.
        std::vector<std::string> args = {in, "-o", out, "--force", "--placement", "even", "--set",
                                         "Number of Clones=" + std::to_string(clones), "--set", "Size Variations=40",
                                         "--set", "Jitter Cloned points=0.2", "--set", "Auto morph maps=5", "--set",
                                         "H Max=180", "--set", "Random Seed=12"};
        if (atDistance) args.insert(args.end(), {"--min-distance", "0.7"});
        ProgramRun run = runStrewel(args);
        EXPECT_EQ(run.status, 0) << run.err;
        return readBack(out);
    };
    Scene fewer = runWith(2000, dir + "/fewer.lwo"), more = runWith(2020, dir + "/more.lwo");
    const Layer &a = *fewer.findLayer(0), &b = *more.findLayer(0);
    // Clone k owns the points from 3,721 + 8k up to the next block: clone 0 has 3,721 to 3,728,
    // clone 1 starts at 3,729.
    const size_t ground = 61 * 61, per = 8;
    // These two are ASSERT because the loop below indexes both layers by the expected sizes; with
    // fewer points it would read past their end.
    ASSERT_EQ(a.points.size(), ground + 2000 * per);
    ASSERT_EQ(b.points.size(), ground + 2020 * per);
    // Each clone's morph values, by point, from whichever map took them.
    auto morphsOf = [](const Layer &layer, size_t point) {
        std::string text;
        for (const VMap &map : layer.vmaps) {
            if (map.type != LWVMAP_MORF) continue;
            for (size_t e = 0; e < map.entryCount(); ++e)
                if (map.entryPoint(e) == point) {
                    // The map's name is part of the text, so a clone that moved to another morph
                    // suffix counts as changed even if its values are equal.
                    text += map.name + ":";
                    // The raw bytes of the three floats are appended, which makes the comparison
                    // exact to the bit, with no rounding through text.
                    text.append(reinterpret_cast<const char *>(map.entryValues(e)), sizeof(float) * 3);
                }
        }
        return text;
    };
    size_t kept = 0;
    // Clone k is compared with clone k of the other run, so a clone has to keep its place in the
    // build order as well as its shape to count as kept.
    for (size_t k = 0; k < 2000; ++k) {
        bool same = true;
        // The loop stops at a clone's first difference. The positions are compared first because
        // morphsOf walks through all entries of the morph maps for one point.
        for (size_t p = ground + k * per; p < ground + (k + 1) * per && same; ++p)
            same = std::memcmp(&a.points[p], &b.points[p], sizeof(Position)) == 0 && morphsOf(a, p) == morphsOf(b, p);
        kept += same;
    }
    // 1980 of 2000 is 99 %, so at most 20 clones may change, as many as were added.
    EXPECT_GE(kept, 1980u) << "of 2000 clones, kept exactly";
    }
}

TEST(EvenPlacementProgram, PresetsCarryThePlacement) {
    std::string dir = scratchDir("cli-even-presets");
    const CliFixtures &f = cliFixtures();
    struct Case {
        const char *name;
        const char *preset;
        int status;
        const char *said;
    };
    // Values may be quoted text or plain numbers. The second row sets no count and gets the
    // scene's 30. "strewel: placed" marks the classic rule, because the even summary has its own
    // words in front of "placed".
    const Case cases[] = {
        {"even", R"({"Number of Clones": "40", "placement": "even"})", 0, "even placement: placed 40 of 40 clones"},
        {"even at a distance", R"({"placement": "even", "min distance": 0.5})", 0, "even placement: placed 30 of 30"},
        {"none", R"({"Number of Clones": "40"})", 0, "strewel: placed 40 of 40 clones"},
        {"unknown kind", R"({"placement": "random"})", 2, "entry \"placement\": \"classic\" or \"even\""},
        {"distance without even", R"({"min distance": 1})", 2, "\"min distance\" needs \"placement\": \"even\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir + "/p.json", c.preset);
        ProgramRun run = runStrewel({f.scene, "-o", dir + "/out.lwo", "--force", "--preset", dir + "/p.json"});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // Saved with the panel's values; loaded again, it is even; --placement classic overrides it.
    ProgramRun save = runStrewel({f.scene, "-o", dir + "/out.lwo", "--force", "--placement", "even", "--min-distance",
                                  "0.25", "--set", "Number of Clones=20", "--save-preset", dir + "/saved.json"});
    // The rest of the test reads the saved preset, so a failed save ends it here.
    ASSERT_EQ(save.status, 0) << save.err;
    std::string saved = readFile(dir + "/saved.json");
    EXPECT_NE(saved.find("\"placement\": \"even\""), std::string::npos) << saved;
    // The distance is saved as a plain number, unlike the panel's values, which are saved as
    // quoted text.
    EXPECT_NE(saved.find("\"min distance\": 0.25"), std::string::npos) << saved;
    ProgramRun load = runStrewel({f.scene, "-o", dir + "/out.lwo", "--force", "--preset", dir + "/saved.json"});
    EXPECT_NE(load.err.find("even placement: placed 20 of 20"), std::string::npos) << load.err;
    // The preset also holds a distance of 0.25, which classic refuses when it is typed as an
    // option. Here --placement classic has to set aside both saved entries, so the run succeeds
    // instead of asking for even.
    ProgramRun over = runStrewel(
        {f.scene, "-o", dir + "/out.lwo", "--force", "--preset", dir + "/saved.json", "--placement", "classic"});
    EXPECT_EQ(over.status, 0) << over.err;
    EXPECT_NE(over.err.find("strewel: placed 20 of 20 clones"), std::string::npos) << over.err;
}

// The density map weights the polygons in the draw: a polygon whose weight is -80 % or below
// (where the classic test rejects every candidate) never gets a clone, and the count still holds.
TEST(EvenPlacementProgram, TheDensityMapSteersTheDraw) {
    std::string dir = scratchDir("cli-even-density");
    Scene scene;
    Layer &ground = addQuadGrid(scene, 0, 20, 10, 1.0);
    VMap &dense = ground.vmap(LWVMAP_WGHT, "dense", 1);
    for (uint32_t p = 0; p < ground.points.size(); ++p) {
        // 10.5 lies between two columns of grid points: those up to x = 10 get 0.2, those from x =
        // 11 on get -1. This leaves 10 full columns of polygons, one mixed column between 10 and
        // 11, and 9 columns at -1 throughout.
        float w = ground.points[p].x < 10.5 ? 0.2f : -1.0f;
        dense.set(p, &w);
    }
    addCube(scene, 1, 0.01);
    std::string in = written(scene, dir + "/in.lwo");
    ProgramRun run = runStrewel({in, "-o", dir + "/out.lwo", "--placement", "even", "--set", "Number of Clones=1500",
                                 "--set", "Density WeightMap=dense", "--set", "Aligh with normals=off"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The full 1,500 must be reached although nearly half the ground is closed: the draw avoids
    // those polygons and loses no clones to them.
    EXPECT_NE(run.err.find("placed 1,500 of 1,500 clones"), std::string::npos) << run.err;
    // 9 columns of 10 polygons make the 90. The mixed column, with a mean of -0.4, is above -80 %
    // and still takes part.
    EXPECT_NE(run.err.find("90 polygons of no density weight never drawn"), std::string::npos) << run.err;
    const Layer &out = *readBack(dir + "/out.lwo").findLayer(0);
    size_t inBorder = 0;
    for (size_t p = 21 * 11; p < out.points.size(); p += 8) {
        EXPECT_LE(out.points[p].x, 11.02) << "a clone where the map says none";
        inBorder += out.points[p].x > 10.02;
    }
    // The column between weights 0.2 and -1 (mean -0.4) gets a ninth of the density of the full
    // columns, which get four times the weight 0's: about 1500 / 91 clones there at most.
    EXPECT_LT(inBorder, 40u);
}

TEST(EvenPlacementProgram, InstancesAndTheInstanceTable) {
    std::string dir = scratchDir("cli-even-instances");
    const CliFixtures &f = cliFixtures();
    ProgramRun run = runStrewel({f.scene, "-o", dir + "/out.glb", "--placement", "even", "--instances",
                                 "--instances-table", dir + "/t.csv", "--set", "Number of Clones=75"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The 75 clones are split between instances and built geometry, and none may be left in the
    // second group.
    EXPECT_NE(run.err.find("placed 75 of 75 clones (75 as instances, 0 built)"), std::string::npos) << run.err;
    std::string table = readFile(dir + "/t.csv");
    // 75 + 2 = 77. Line breaks are counted, so the last clone's line has to end with one too.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 77) << "the frame, a header and one line per clone";
}

TEST(EvenPlacementProgram, TheSameBytesOnOneThreadAndWithHelpers) {
    std::string dir = scratchDir("cli-even-threads");
    std::string in = groundWithRock(dir, 30);
    std::vector<std::string> outputs;
    // The null pointer stands for no thread setting at all. The cast gives both list entries the
    // type const char *, without which the list's type could not be deduced.
    for (const char *threads : {"1", static_cast<const char *>(nullptr)}) {
        ThreadsSetting setting(threads);
        std::string out = dir + (threads ? "/one.lwo" : "/many.lwo");
        // Jitter and morph maps are switched on so that the comparison covers the values made per
        // clone, not just the positions.
        ProgramRun run = runStrewel({in, "-o", out, "--placement", "even", "--set", "Number of Clones=3000", "--set",
                                     "Jitter Cloned points=0.1", "--set", "Auto morph maps=2"});
        // ASSERT keeps the comparison after the loop from indexing an output that was not added.
        ASSERT_EQ(run.status, 0) << run.err;
        outputs.push_back(readFile(out));
    }
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

TEST(ClassicPlacementWarnings, SayWhenTheRuleShows) {
    std::string dir = scratchDir("cli-classic-warnings");
    Scene fine;
    // 182 x 182 = 33,124 quads is 356 more than the 32,768 the classic rule can reach, enough to
    // bring up the warning.
    addQuadGrid(fine, 0, 182, 182, 1.0); // 33,124 quads
    addCube(fine, 1, 0.05);
    std::string fineGround = written(fine, dir + "/fine.lwo");
    // 8 x 8 = 64 quads is far below that number, so the cases on this ground stay clear of the
    // warning about rows.
    std::string small = groundWithRock(dir, 8);
    struct Case {
        const char *name;
        std::string in;
        std::vector<std::string> sets;
        const char *warning; // null: no placement warning
    };
    const Case cases[] = {
        {"ordinary", small, {"Number of Clones=20"}, nullptr},
        {"fine ground", fineGround, {"Number of Clones=50"},
         "warning: only 32,768 of 33,124 target polygons can receive clones with the classic placement; clones form "
         "rows. --placement even reaches them all"},
        {"no tries", small, {"Number of Clones=20", "Iterations=0"},
         "warning: 20 of 20 clones were taken untested after every try failed"},
        {"sizes past 100 %", small, {"Number of Clones=60", "Size Variations=180"},
         "a negative size from a Size Variation above 100 %, so they are turned inside out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {c.in, "-o", dir + "/out.lwo", "--force"};
        // A case lists plain "label=value" texts, and each gets its own --set in front.
        for (const std::string &s : c.sets) args.insert(args.end(), {"--set", s});
        ProgramRun run = runStrewel(args);
        // The warnings leave the status at 0: the classic result is still written, and the message
        // is advice.
        EXPECT_EQ(run.status, 0) << run.err;
        // A case with a text must show that warning. The ordinary case must show no warning of any
        // kind, so a new one that appears in a plain run fails here.
        if (c.warning)
            EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err.find("strewel: warning:"), std::string::npos) << run.err;
    }
}

} // namespace
} // namespace strewel::testing
