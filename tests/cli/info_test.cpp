// strewel info: what an object holds, for every format the program reads, as text and as JSON.
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace strewel::testing {
namespace {

// Runs the program's info command on fixture files and on objects written here, then checks the
// exit status and what was printed. The first test compares lines of the text report with exact
// strings and reads bounding boxes from the JSON form. The second walks a table of files, finds
// one layer of each in the JSON and checks a polygon count and a vertex map type there. JSON is
// parsed only after a zero status is asserted, so a failed run shows its error text instead of a
// parse exception.
TEST(Info, ListsLayersMapsSurfacesAndParts) {
    ProgramRun run = runStrewel({"info", cliFixtures().scene});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char *line : {"Layer 1, pivot (0, 0, 0): 121 points, 100 polygons (100 face)\n",
                             "  bounds (0, 0, 0) to (10, 0, 10), size 10 x 0 x 10\n",
                             "  bounds (-0.2, -0.2, -0.2) to (0.2, 0.2, 0.2), size 0.4 x 0.4 x 0.4\n",
                             "  vertex map WGHT \"wet\", dimension 1, 121 points\n",
                             "Layer 2, pivot (0, 0, 0): 8 points, 6 polygons (6 face)\n",
                             "Surfaces: \"Cliff\" 15 polygons, \"Ground\" 85 polygons, \"Rock\" 6 polygons\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "in\n" << run.out;

    // The same box in the JSON form, and none for a layer without points.
    ProgramRun json = runStrewel({"info", cliFixtures().scene, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    nlohmann::json doc = nlohmann::json::parse(json.out);
    // 10 survives single precision exactly, so this corner is compared for equality; 0.2 and 0.4
    // do not, so the checks below allow 1e-7.
    EXPECT_EQ(doc["layers"][0]["bounds"]["max"], nlohmann::json({10.0, 0.0, 10.0}));
    // LWO holds single-precision coordinates.
    EXPECT_NEAR(doc["layers"][1]["bounds"]["min"][2].get<double>(), -0.2, 1e-7);
    EXPECT_NEAR(doc["layers"][1]["bounds"]["size"][1].get<double>(), 0.4, 1e-7);
    Scene empty;
    empty.layer(0);
    addCube(empty, 1, 1.0);
    std::string error, path = scratchDir("cli-info-bounds") + "/empty-layer.lwo";
    ASSERT_TRUE(writeObject(empty, path, error)) << error;
    ProgramRun emptyRun = runStrewel({"info", path, "--json"});
    ASSERT_EQ(emptyRun.status, 0) << emptyRun.err;
    EXPECT_TRUE(nlohmann::json::parse(emptyRun.out)["layers"][0]["bounds"].is_null()) << emptyRun.out;
}

// Every format the program reads, and the kinds of polygon and map each sample holds.
TEST(Info, DescribesEveryReadableFormatAsJson) {
    std::string dir = scratchDir("cli-info");
    // One polygon of two points, one of a single point and one triangle: the first two must come
    // back from the OBJ as one "line" and one "point".
    Scene lines;
    addPolygon(lines, 0, {{0, 0, 0}, {1, 0, 0}});
    addPolygon(lines, 0, {{2, 0, 0}});
    addPolygon(lines, 0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    std::string error;
    ASSERT_TRUE(writeObject(lines, dir + "/lines.obj", error)) << error;

    struct Case {
        std::string file;
        // Counted from 1 as info prints it: index 0 in the scene helpers is layer 1 here.
        int layer;
        const char *kind;
        uint64_t count;
        const char *mapType; // one vertex map type the layer has, or null
    };
    const Case cases[] = {
        {dir + "/lines.obj", 1, "line", 1, nullptr},
        {dir + "/lines.obj", 1, "point", 1, nullptr},
        {cliFixtures().scene, 1, "face", 100, "WGHT"},
        {testdataPath("lwo/Cube10-Morphs.lwo"), 1, "face", 6, "MORF"},
        {testdataPath("lwo/Cube12-AbsoluteMorph.lwo"), 1, "face", 6, "SPOT"},
    };
    for (const Case &c : cases) {
        ProgramRun run = runStrewel({"info", c.file, "--json"});
        ASSERT_EQ(run.status, 0) << c.file << "\n" << run.err;
        nlohmann::json doc = nlohmann::json::parse(run.out);
        // Points into doc, so it is valid only within this pass of the loop; it stays null when no
        // layer has the wanted number.
        const nlohmann::json *layer = nullptr;
        for (const auto &l : doc["layers"])
            if (l["layer"] == c.layer) layer = &l;
        ASSERT_NE(layer, nullptr) << run.out;
        // A kind the layer lacks reads as 0 and fails the comparison, where a plain lookup with
        // at() would throw.
        EXPECT_EQ((*layer)["polygonKinds"].value(c.kind, uint64_t(0)), c.count) << c.file << "\n" << run.out;
        if (c.mapType) {
            bool found = false;
            for (const auto &m : (*layer)["vertexMaps"]) found |= m["type"] == c.mapType && m["points"] > 0;
            EXPECT_TRUE(found) << c.mapType << " in " << run.out;
        }
    }

    // The comma, the lower case and the trailing space keep the search from matching the file's
    // own name, which contains "Parented".
    ProgramRun parented = runStrewel({"info", testdataPath("lwo/Cube03-ParentedLayers-PivotPoints.lwo")});
    ASSERT_EQ(parented.status, 0) << parented.err;
    EXPECT_NE(parented.out.find(", parent "), std::string::npos) << parented.out;

    // An input that cannot be found ends with status 3, apart from the 2 that instances_test.cpp
    // expects for refused options.
    ProgramRun missing = runStrewel({"info", dir + "/no-such.lwo"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.err.find("no-such.lwo"), std::string::npos) << missing.err;
}

} // namespace
} // namespace strewel::testing
