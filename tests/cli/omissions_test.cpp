// The summary names what the output format could not carry, and how much; never silently.
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

namespace strewel::testing {
namespace {

// Checks the notes the command prints about data its output cannot hold. A generated object
// carries one or more of each awkward kind of polygon and point map; it is written to disk once,
// then run through the program for .obj, .glb and .lwo output, with and without helper threads. A
// second test takes a sample object as background and compares built clones with instances. Both
// look for exact note texts in the error stream, so the counts and map names in the scene and in
// the expected notes must change together.
std::string richScene() {
    Scene scene;
    Layer &ground = addQuadGrid(scene, 0, 4, 4, 1.0, "Ground");
    // One polygon gets a part name, hence "the part names of 1 polygon" in the glb case.
    ground.polygons[0].part = scene.tagIndex("Hill");
    addPolygon(scene, 0, {{0, 1, 0}, {1, 1, 0}}); // a line
    addPolygon(scene, 0, {{0, 2, 0}});             // a point
    // The only curve: the OBJ case expects it as lines through its points, the glb case expects it
    // left out.
    addPolygon(scene, 0, {{0, 3, 0}, {1, 3, 0}, {2, 3, 1}}, "Default", LWPOLTYPE_CURV);
    addPolygon(scene, 0, {{0, 4, 0}, {1, 4, 0}, {1, 5, 0}, {0, 5, 0}}, "Default", LWPOLTYPE_PTCH);
    Layer &rock = addCube(scene, 1, 0.2, "Rock");
    // Two UV maps on the same layer, "uv" added first: OBJ holds one, so the note must name
    // "detail" alone, while glb must not mention UV maps at all.
    for (const char *name : {"uv", "detail"}) {
        VMap &uv = rock.vmap(LWVMAP_TXUV, name, 2);
        float u[2] = {0.5f, 0.5f};
        for (uint32_t p = 0; p < rock.points.size(); ++p) uv.set(p, u);
    }
    // The same three numbers serve as an offset in the relative morph (MORF) and as a position in
    // the absolute one (SPOT); OBJ counts both as morph maps.
    float m[3] = {0.0f, 0.1f, 0.0f}, w = 0.5f;
    rock.vmap(LWVMAP_MORF, "squash", 3).set(0, m);
    rock.vmap(LWVMAP_SPOT, "pose", 3).set(1, m);
    rock.vmap(LWVMAP_WGHT, "moss", 1).set(2, &w);
    // A subpatch weight map. OBJ counts it with "moss" as 2 weight maps; glb carries "moss" and
    // reports this one alone.
    rock.vmap(LWVMAP_MNVW, "crease", 1).set(3, &w);
    float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
    // Set on a single point, which is where "1 point" in the .lwo case comes from.
    rock.vmap(FOUR_LETTER_ID('R', 'G', 'B', 'A'), "paint", 4).set(4, colour);
    // Dimension 0: belonging to the map is all that a point records in it.
    rock.vmap(FOUR_LETTER_ID('P', 'I', 'C', 'K'), "chosen", 0).set(5, &w);
    std::string file = scratchDir("cli-omissions-scene") + "/rich.lwo";
    std::string error;
    // ASSERT macros need a function returning void, so a failed write is recorded here and the
    // path is returned all the same.
    if (!writeObject(scene, file, error)) ADD_FAILURE() << error;
    return file;
}

TEST(FormatOmissions, TheSummaryNamesWhatTheFormatLeftOut) {
    struct Case {
        const char *output;
        std::vector<std::string> notes;
        std::vector<std::string> absent; // what the format now carries must not be claimed as left out
    };
    // Names within a note stand in alphabetical order, not in the order richScene adds them:
    // "squash" is added before "pose", yet "pose" is expected first.
    const Case cases[] = {
        {"out.obj",
         {"note: OBJ has no morphs: 2 morph maps not written (\"pose\", \"squash\")",
          "note: OBJ has no weight maps: 2 weight maps not written (\"crease\", \"moss\")",
          "note: OBJ holds one UV map: 1 other UV map not written (\"detail\")",
          "note: OBJ has no curves or bones: 1 curve or bone written as lines through their points",
          "note: OBJ has no subdivision patches: 1 patch written as plain faces",
          "note: OBJ has no vertex colour maps: 1 vertex colour map not written (\"paint\")",
          "note: OBJ has no selection set maps: 1 selection set map not written (\"chosen\")"},
         {}},
        {"out.glb",
         {"note: glb keeps faces, lines and points: 1 curve, bone or metaball not written",
          "note: glb has no parts: the part names of 1 polygon not written",
          "note: glb has no subpatch weights: 1 subpatch weight map not written (\"crease\")",
          "note: glb has no vertex colour maps: 1 vertex colour map not written (\"paint\")",
          "note: glb has no selection set maps: 1 selection set map not written (\"chosen\")"},
         {"UV map", "\"moss\"", "morph", "subdivision patches"}},
        // LightWave keeps everything, but the clones carry only what the command copies.
        {"out.lwo",
         {"note: background colour map 'paint' (RGBA, 1 point) not copied onto clones",
          "note: background selection set map 'chosen' (PICK, 1 point) not copied onto clones"},
         {"not written"}},
    };
    std::string input = richScene();
    // The notes are worked out beside the write, or after it on one thread: the same either way.
    for (bool oneThread : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(oneThread ? "one thread" : "helpers");
            ThreadsSetting threads(oneThread ? "1" : nullptr);
            std::string out = scratchDir("cli-omissions-out") + "/" + c.output;
            // Both passes use the same output names, so --force lets the second replace what the
            // first wrote.
            ProgramRun run = runStrewel({input, "-o", out, "--force"});
            EXPECT_EQ(run.status, 0) << run.err;
            for (const std::string &note : c.notes) EXPECT_NE(run.err.find(note), std::string::npos) << note << " in\n" << run.err;
            for (const std::string &text : c.absent) EXPECT_EQ(run.err.find(text), std::string::npos) << text << " in\n" << run.err;
            if (c.notes.empty()) {
                EXPECT_EQ(run.err.find("note:"), std::string::npos) << run.err;
            }
        }
    }
}

// A background whose colour maps and per-polygon UV values the clones cannot carry: built clones
// are told of both, with counts; instances draw the source itself, per-polygon values and all,
// and the summary says what the glb's source leaves out and what a reader must know to draw it.
TEST(FormatOmissions, TheSummaryNamesWhatClonesCouldNotCarry) {
    const std::string dir = scratchDir("cli-omissions-clones");
    // Holds no output, so that each run below can add its own -o to a fresh copy.
    const std::vector<std::string> common = {cliFixtures().scene, "--background", testdataPath("lwo/box_2vc_1unused.lwo"),
                                             "--set", "Number of Clones=3", "--force"};
    const std::string colours[] = {
        "note: background colour map 'Vertex Color 0' (RGBA, 218 points) not copied onto clones",
        "note: background colour map 'Vertex Color_Unused' (RGBA, 218 points) not copied onto clones"};
    const std::string corners[] = {"note: 9 per-polygon UV values of 'testUV0' not copied onto clones",
                                   "note: 128 per-polygon UV values of 'testUV1' not copied onto clones"};

    std::vector<std::string> built = common;
    built.insert(built.end(), {"-o", dir + "/built.lwo"});
    ProgramRun run = runStrewel(built);
    ASSERT_EQ(run.status, 0) << run.err;
    for (const std::string &note : colours) EXPECT_NE(run.err.find(note), std::string::npos) << note << " in\n" << run.err;
    for (const std::string &note : corners) EXPECT_NE(run.err.find(note), std::string::npos) << note << " in\n" << run.err;

    std::vector<std::string> instanced = common;
    instanced.insert(instanced.end(), {"-o", dir + "/instanced.glb", "--instances"});
    // From here on run.err belongs to the instanced run; the built run's notes are gone.
    run = runStrewel(instanced);
    ASSERT_EQ(run.status, 0) << run.err;
    // Instances draw the source instead of copying it, so no note may speak of clones missing
    // something.
    EXPECT_EQ(run.err.find("not copied onto clones"), std::string::npos) << run.err;
    // The two colour maps that took one note each in the built run share one here, counted and
    // named together.
    EXPECT_NE(run.err.find("note: the instances' source: glb has no vertex colour maps: 2 vertex colour maps not "
                           "written (\"Vertex Color 0\", \"Vertex Color_Unused\")"),
              std::string::npos)
        << run.err;
    // The 3 is the "Number of Clones" set in the common arguments.
    EXPECT_NE(run.err.find("note: the glb draws its 3 instances in batches of at most 4,096 by area with "
                           "EXT_mesh_gpu_instancing, which it lists as required: a reader without that extension "
                           "refuses the file"),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace strewel::testing
