// The program's instanced outputs against its baked one: every instance in the glb and every
// line of the table rebuilds its clone of the baked run from the source, and formats that
// cannot hold instances are refused before anything runs.
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/glb_parse.h"
#include "tests/support/scenes.h"

#include "io/object_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace strewel::testing {
namespace {

using nlohmann::json;

// Runs the program with the same settings but different outputs and checks that the results
// describe the same clones. glbInstances and csvRows turn the glb and the table into lists of Trs,
// which hold a translation, a quaternion in x, y, z, w order and a scale; applyTrs and mirrored
// then carry the source's points through them to be compared with the baked points. Clones are
// matched by position in the list alone, so the outputs must keep one common order. The remaining
// tests cover clones that cannot be instances, option combinations that are refused, and the JSON
// table against the CSV.
struct Trs {
    double t[3], q[4], s[3];
};

// Scales, then rotates, then translates, the order glTF gives these three. The matrix is the one
// for a unit quaternion and nothing is normalised here, so q must have length 1. For example, with
// s (2, 1, 1), q (0, 0.7071, 0, 0.7071) and t (0, 0, 5), the point (1, 0, 0) becomes (2, 0, 0),
// then (0, 0, -2), then (0, 0, 3).
Position applyTrs(const Trs &x, const Position &p) {
    double a = x.q[0], b = x.q[1], c = x.q[2], w = x.q[3];
    double r[3][3] = {{1 - 2 * (b * b + c * c), 2 * (a * b - c * w), 2 * (a * c + b * w)},
                      {2 * (a * b + c * w), 1 - 2 * (a * a + c * c), 2 * (b * c - a * w)},
                      {2 * (a * c - b * w), 2 * (b * c + a * w), 1 - 2 * (a * a + b * b)}};
    double s[3] = {p.x * x.s[0], p.y * x.s[1], p.z * x.s[2]};
    return {r[0][0] * s[0] + r[0][1] * s[1] + r[0][2] * s[2] + x.t[0],
            r[1][0] * s[0] + r[1][1] * s[1] + r[1][2] * s[2] + x.t[1],
            r[2][0] * s[0] + r[2][1] * s[1] + r[2][2] * s[2] + x.t[2]};
}

// Goes between the object's frame and the outputs' right-handed one. It is its own inverse, so the
// same call serves both ways.
Position mirrored(const Position &p) { return {p.x, p.y, -p.z}; }

double distance(const Position &a, const Position &b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// The source's points in the order a clone builds them: layer by layer.
std::vector<Position> sourceInBuildOrder(const Scene &source) {
    // The order matters because the comparison pairs entry i of this list with point i of each
    // clone.
    std::vector<Position> order;
    for (const Layer &layer : source.layers) {
        std::vector<Position> own = pointsInBuildOrder(layer);
        order.insert(order.end(), own.begin(), own.end());
    }
    return order;
}

std::vector<Trs> glbInstances(const std::string &path) {
    ParsedGlb glb = parseGlbBytes(readFile(path));
    std::vector<Trs> out;
    for (const json &node : glb.gltf["nodes"]) {
        // Nodes without extensions carry no instances. A node that has any is taken to have the
        // instancing one, since the lookups below do not check.
        if (!node.contains("extensions")) continue;
        const json &a = node["extensions"]["EXT_mesh_gpu_instancing"]["attributes"];
        std::vector<float> t = glb.accessor<float>(a["TRANSLATION"]), q = glb.accessor<float>(a["ROTATION"]),
                           s = glb.accessor<float>(a["SCALE"]);
        // Translation and scale take three floats an instance and rotation four: instance 2 reads
        // t and s from 6 to 8 and q from 8 to 11.
        for (size_t i = 0; i < t.size() / 3; ++i)
            out.push_back({{t[3 * i], t[3 * i + 1], t[3 * i + 2]},
                           {q[4 * i], q[4 * i + 1], q[4 * i + 2], q[4 * i + 3]},
                           {s[3 * i], s[3 * i + 1], s[3 * i + 2]}});
    }
    return out;
}

// One line of the table: the transform, and the index of a ground polygon, counted from 0.
struct TableRow {
    Trs trs;
    long polygon;
};

// Checks the two heading lines, then reads one row a line. The checks are EXPECT because gtest's
// ASSERT cannot be used in a function that returns a value; a wrong heading is reported and
// reading goes on.
std::vector<TableRow> csvRows(const std::string &path) {
    std::istringstream in(readFile(path));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "# frame: right-handed, y up, as glTF's and the .obj and .glb outputs' (the LightWave object's z "
                    "negated)");
    std::getline(in, line);
    EXPECT_EQ(line, "x,y,z,qx,qy,qz,qw,sx,sy,sz,polygon");
    std::vector<TableRow> rows;
    while (std::getline(in, line)) {
        double v[10];
        // Stays -1 when the line ends early, which the callers' range check on polygon then
        // catches.
        long polygon = -1;
        EXPECT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%ld", &v[0], &v[1], &v[2], &v[3],
                              &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &polygon),
                  11)
            << line;
        // Follows the heading's columns: 0 to 2 are the position, 3 to 6 the quaternion, 7 to 9
        // the scale.
        rows.push_back({{{v[0], v[1], v[2]}, {v[3], v[4], v[5], v[6]}, {v[7], v[8], v[9]}}, polygon});
    }
    return rows;
}

// Turns on H and P together with unequal sizes make the comparison strict: rotation and uneven
// scale do not commute, so a wrong order, a swapped axis or a reversed turn would move points.
const std::vector<std::string> kTurnsAndSizes = {
    "--set", "Number of Clones=20", "--set", "Random rotation H Min=-180", "--set", "H Max=180",
    "--set", "P Min=-60",           "--set", "P Max=45",                   "--set", "Independent Sizes=on",
    "--set", "Y=60",                "--set", "Z=10"};

// Takes args by value, so the settings are appended to a copy and one settings list can serve
// several runs.
ProgramRun strewel(std::vector<std::string> args, const std::vector<std::string> &settings) {
    args.insert(args.end(), settings.begin(), settings.end());
    return runStrewel(args);
}

// With a two-layer background from another file, so the instanced source is both layers as one.
TEST(Instances, GlbAndTableRebuildTheBakedClones) {
    std::string dir = scratchDir("cli-instances");
    std::string baked = dir + "/baked.lwo", glb = dir + "/instanced.glb", lwo = dir + "/ground.lwo",
                table = dir + "/instances.csv";
    const std::vector<std::string> background = {"--background", cliFixtures().rocks};
    std::vector<std::string> settings = kTurnsAndSizes;
    settings.insert(settings.end(), background.begin(), background.end());

    // The three runs differ only in their outputs. The settings, and the seed with them, are the
    // same, so clone k has to be the same clone in each.
    ProgramRun bakedRun = strewel({cliFixtures().scene, "-o", baked}, settings);
    ASSERT_EQ(bakedRun.status, 0) << bakedRun.err;
    ProgramRun glbRun = strewel({cliFixtures().scene, "-o", glb, "--instances"}, settings);
    ASSERT_EQ(glbRun.status, 0) << glbRun.err;
    EXPECT_NE(glbRun.err.find("placed 20 of 20 clones (20 as instances, 0 built)"), std::string::npos) << glbRun.err;
    ProgramRun tableRun = strewel({cliFixtures().scene, "-o", lwo, "--instances-table", table}, settings);
    ASSERT_EQ(tableRun.status, 0) << tableRun.err;
    EXPECT_EQ(layerCounts(lwo, 1).points, 121u); // the ground alone: every clone is in the table

    Scene bakedScene, rocks;
    std::string error;
    ASSERT_TRUE(readObject(baked, bakedScene, error)) << error;
    ASSERT_TRUE(readObject(cliFixtures().rocks, rocks, error)) << error;
    std::vector<Position> source = sourceInBuildOrder(rocks);
    // The block arithmetic below rests on this count: 121 ground points and 20 clones of 11 make
    // 341.
    ASSERT_EQ(source.size(), 11u);
    const Layer &ground = *bakedScene.findLayer(0);
    ASSERT_EQ(ground.points.size(), 121u + 20u * source.size());

    std::vector<Trs> instances = glbInstances(glb);
    std::vector<TableRow> rows = csvRows(table);
    ASSERT_EQ(instances.size(), 20u);
    ASSERT_EQ(rows.size(), 20u);
    for (size_t k = 0; k < 20; ++k) {
        // Clones follow the ground's own points in blocks of 11: clone 0 starts at 121, clone 1 at
        // 132 and clone 19 at 330.
        const Position *clone = &ground.points[121 + k * source.size()];
        Position origin = mirrored({rows[k].trs.t[0], rows[k].trs.t[1], rows[k].trs.t[2]});
        // The clone's farthest reach from its origin, which makes the tolerance relative: a clone
        // reaching 0.5 may be off by 5e-6. The assertion below rules out a clone collapsed to a
        // point, which would leave no tolerance at all.
        double size = 0.0;
        for (size_t i = 0; i < source.size(); ++i) size = std::max(size, distance(clone[i], origin));
        ASSERT_GT(size, 0.0);
        // The ground has 100 polygons, so valid indices run from 0 to 99.
        EXPECT_GE(rows[k].polygon, 0);
        EXPECT_LT(rows[k].polygon, 100);
        // Source points are in the object's frame, so each is mirrored into the outputs' frame,
        // transformed there and mirrored back before it meets the baked point.
        for (size_t i = 0; i < source.size(); ++i) {
            // The glb's and the table's frame has z negated, whatever the output. Both hold floats.
            EXPECT_LE(distance(mirrored(applyTrs(instances[k], mirrored(source[i]))), clone[i]), 1e-5 * size)
                << "glb instance " << k << " point " << i;
            EXPECT_LE(distance(mirrored(applyTrs(rows[k].trs, mirrored(source[i]))), clone[i]), 1e-5 * size)
                << "table line " << k << " point " << i;
        }
    }
}

// Jitter moves points one by one: no clone is an instance, the glb holds them all as geometry.
TEST(Instances, JitteredClonesAreBuilt) {
    std::string out = scratchDir("cli-instances-jitter") + "/jitter.glb";
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", out, "--instances", "--set", "Number of Clones=8", "--set",
                                 "Jitter Cloned points=0.2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("(0 as instances, 8 built)"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("added 64 points"), std::string::npos) << run.err;
    ParsedGlb glb = parseGlbBytes(readFile(out));
    // glTF requires every extension in use to be listed under this key, so its absence shows that
    // no node is instanced.
    EXPECT_FALSE(glb.gltf.contains("extensionsUsed"));
}

// Each row is a combination the program must turn down: an output format without instances, a
// table with the wrong ending, or one path given two jobs. Refusal means status 2 and a message
// giving the reason.
TEST(Instances, FormatsThatCannotHoldThemAreRefused) {
    std::string dir = scratchDir("cli-instances-refused");
    struct Case {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"-o", dir + "/a.lwo", "--instances"}, "needs a .glb output: LWO"},
        {{"-o", dir + "/a.obj", "--instances"}, "needs a .glb output: OBJ"},
        {{"-o", dir + "/a.obj", "--instances-table", dir + "/t.csv"},
         "--instances-table writes the instances beside an .lwo or .glb output; -o \"" + dir + "/a.obj\" is OBJ"},
        {{"-o", dir + "/a.lwo", "--instances-table", dir + "/t.txt"}, ".csv or .json"},
        {{"-o", dir + "/a.glb", "--instances-table", dir + "/t.json", "--save-preset", dir + "/t.json"},
         "a file of its own"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {cliFixtures().scene};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramRun run = runStrewel(args);
        EXPECT_EQ(run.status, 2) << c.says << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // The rows share one directory, so a single look after the loop finds a file left by any of
    // them.
    for (const char *name : {"a.lwo", "a.obj", "a.glb", "t.csv", "t.txt", "t.json"}) EXPECT_FALSE(fileExists(dir + "/" + name)) << name;
}

// The JSON table: one object a clone, with the same numbers as the CSV, and its frame named. The
// frame is the same whatever the output: the tables beside an .lwo and a .glb are the same bytes.
TEST(Instances, JsonTableHoldsTheSameLinesInTheSameFrame) {
    std::string dir = scratchDir("cli-instances-json");
    std::string csv = dir + "/t.csv", csvOfGlb = dir + "/g.csv", jsonPath = dir + "/t.json";
    ProgramRun a = strewel({cliFixtures().scene, "-o", dir + "/a.lwo", "--instances-table", csv}, kTurnsAndSizes);
    ProgramRun b = strewel({cliFixtures().scene, "-o", dir + "/b.glb", "--instances-table", jsonPath}, kTurnsAndSizes);
    ProgramRun c = strewel({cliFixtures().scene, "-o", dir + "/c.glb", "--instances-table", csvOfGlb}, kTurnsAndSizes);
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    // Compares the tables written beside an .lwo and a .glb. The loop below then sets the JSON
    // from a .glb run against the CSV from the .lwo run, so it crosses both table format and
    // output format.
    EXPECT_EQ(readFile(csv), readFile(csvOfGlb));
    std::vector<TableRow> rows = csvRows(csv);
    json table = json::parse(readFile(jsonPath));
    EXPECT_EQ(table["frame"], "right-handed, y up, as glTF's and the .obj and .glb outputs' (the LightWave object's z "
                              "negated)");
    const json &lines = table["instances"];
    // Has to stop the test on a mismatch, because the loop indexes the JSON array by the CSV's row
    // count.
    ASSERT_EQ(lines.size(), rows.size());
    for (size_t k = 0; k < rows.size(); ++k) {
        EXPECT_EQ(lines[k]["polygon"].get<long>(), rows[k].polygon);
        // Equality is exact, with no tolerance: both tables must write each number so that it
        // reads back as the same double.
        for (size_t d = 0; d < 3; ++d) {
            EXPECT_EQ(lines[k]["position"][d].get<double>(), rows[k].trs.t[d]);
            EXPECT_EQ(lines[k]["scale"][d].get<double>(), rows[k].trs.s[d]);
        }
        for (size_t d = 0; d < 4; ++d) EXPECT_EQ(lines[k]["quaternion"][d].get<double>(), rows[k].trs.q[d]);
    }
}

} // namespace
} // namespace strewel::testing
