// A run whose result the output's format cannot hold is refused before any work, with the
// limit named and a way out; the same run to a format that holds it goes ahead.
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel::testing {
namespace {

void write(const Scene &scene, const std::string &path) {
    std::string error;
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
}

// A rock of 1,000 triangles over 546 points (a 25 x 20 grid of split quads).
std::string thousandTriangleRock(const std::string &dir) {
    Scene rock;
    Layer &l = rock.layer(0);
    for (int z = 0; z <= 20; ++z)
        for (int x = 0; x <= 25; ++x) l.addPoint({x * 0.01, std::sin(x + z) * 0.01, z * 0.01});
    int32_t surface = rock.tagIndex("Stone");
    for (uint32_t z = 0; z < 20; ++z)
        for (uint32_t x = 0; x < 25; ++x) {
            uint32_t a = z * 26 + x, b = a + 1, c = a + 26, d = c + 1;
            for (const std::vector<uint32_t> &tri : {std::vector<uint32_t>{a, c, b}, std::vector<uint32_t>{b, c, d}}) {
                Polygon poly;
                poly.type = 0x46414345u;
                poly.pointCount = 3;
                poly.surface = surface;
                l.addPolygon(poly, tri.data());
            }
        }
    std::string path = dir + "/rock.lwo";
    write(rock, path);
    return path;
}

// One face of 1,500 corners: more than an LWO polygon can list.
std::string hugeFace(const std::string &dir) {
    Scene scene;
    std::vector<Position> ring;
    for (int i = 0; i < 1500; ++i) ring.push_back({std::cos(i * 0.004), 0.0, std::sin(i * 0.004)});
    addPolygon(scene, 0, ring, "Disc");
    std::string path = dir + "/disc.obj";
    write(scene, path);
    return path;
}

// A rock of 70,000 triangles, each with its own material: surface indexes past 16 bits.
std::string manyMaterials(const std::string &dir) {
    std::string text;
    for (int i = 0; i < 70000; ++i) {
        double x = i % 300, z = i / 300;
        text += "v " + std::to_string(x) + " 0 " + std::to_string(z) + "\nv " + std::to_string(x + 1) + " 0 " +
                std::to_string(z) + "\nv " + std::to_string(x) + " 0 " + std::to_string(z + 1) + "\n";
        text += "usemtl m" + std::to_string(i) + "\nf -3 -1 -2\n";
    }
    std::string path = dir + "/materials.obj";
    writeFile(path, text);
    return path;
}

struct LimitCase {
    const char *name;
    std::vector<std::string> args; // after the scene fixture and -o OUTPUT
    const char *extension;
    int status;
    const char *stderrHas;
};

// "@rock", "@disc" and "@materials" name the objects above, written for the case.
const LimitCase kLimitCases[] = {
    {"polygons past the index width", {"--background", "@rock", "--set", "Number of Clones=17000"}, ".lwo", 4,
     "17,000,100 polygons, more than the 16,777,216 an LWO layer can index; lower \"Number of Clones\" or write .glb"},
    {"huge face to lwo", {"--background", "@disc"}, ".lwo", 4, "has 1500 points, more than 1023; nothing was run"},
    {"huge face to obj", {"--background", "@disc"}, ".obj", 0, "added"},
    {"tag past 16 bits to lwo", {"--background", "@materials"}, ".lwo", 4,
     "would name tag 65,537, past the 65,536 names an LWO polygon tag can refer to; nothing was run"},
};

class FormatLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(FormatLimits, RefusedBeforeTheRunWhenTheFormatCannotHoldTheResult) {
    const LimitCase &c = GetParam();
    std::string dir = scratchDir(std::string("cli-limits-") + c.name);
    std::string out = dir + "/result" + c.extension;
    std::vector<std::string> args = {cliFixtures().scene, "-o", out};
    for (const std::string &arg : c.args)
        args.push_back(arg == "@rock" ? thousandTriangleRock(dir)
                       : arg == "@disc" ? hugeFace(dir)
                       : arg == "@materials" ? manyMaterials(dir)
                                             : arg);

    ProgramRun run = runStrewel(args, dir);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    EXPECT_EQ(fileExists(out), c.status == 0);
    if (c.status != 0) {
        EXPECT_EQ(run.err.find("Please wait"), std::string::npos) << "the run was started";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto &info) { return testNameOf(info.param.name); });

} // namespace
} // namespace strewel::testing
