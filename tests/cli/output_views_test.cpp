// The program's outputs as other tools take them: one right-handed frame and the same facing in
// the .obj and the .glb of one run, surface colours in the glb's materials, the layers' parents
// and pivots as nested nodes, an OBJ of one group a part and one material run a surface, and the
// source's maps in the source's order on the clones.
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/glb_parse.h"
#include "tests/support/obj_text.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>

namespace strewel::testing {
namespace {

using nlohmann::json;
using Vec = std::array<double, 3>;

Vec cross(const Vec &a, const Vec &b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec minus(const Vec &a, const Vec &b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

// The first position of a mesh and the normal of its first triangle (right-hand rule), as a glb
// has them.
std::pair<Vec, Vec> firstGlbTriangle(const ParsedGlb &glb, size_t mesh) {
    const json &primitive = glb.gltf["meshes"][mesh]["primitives"][0];
    std::vector<float> p = glb.accessor<float>(primitive["attributes"]["POSITION"]);
    std::vector<uint32_t> index = glb.accessor<uint32_t>(primitive["indices"]);
    auto at = [&](uint32_t i) { return Vec{p[3 * i], p[3 * i + 1], p[3 * i + 2]}; };
    Vec a = at(index[0]), b = at(index[1]), c = at(index[2]);
    return {a, cross(minus(b, a), minus(c, a))};
}

// One run written as .obj and as .glb: the same points in the same frame (z negated from the
// object's), and faces that face the same way (the ground's face up in both).
TEST(OutputViews, ObjAndGlbOfOneRunShareTheirFrameAndFacing) {
    std::string dir = scratchDir("cli-views-frame");
    std::vector<std::string> settings = {"--set", "Number of Clones=6"};
    for (const char *out : {"/run.obj", "/run.glb", "/run.lwo"}) {
        std::vector<std::string> args = {cliFixtures().scene, "-o", dir + out};
        args.insert(args.end(), settings.begin(), settings.end());
        ProgramRun run = runStrewel(args);
        ASSERT_EQ(run.status, 0) << run.err;
    }
    Scene lwo;
    std::string error;
    ASSERT_TRUE(readObject(dir + "/run.lwo", lwo, error)) << error;
    const Layer &ground = lwo.layers[0];
    ObjText obj = parseObjText(readFile(dir + "/run.obj"));
    ParsedGlb glb = parseGlbBytes(readFile(dir + "/run.glb"));
    ASSERT_GE(obj.positions.size(), ground.points.size());
    // The .lwo holds single-precision positions, the .obj the run's own.
    for (size_t i = 0; i < ground.points.size(); ++i) {
        EXPECT_EQ(float(obj.positions[i][0]), float(ground.points[i].x));
        EXPECT_EQ(float(obj.positions[i][2]), float(-ground.points[i].z)) << "point " << i;
    }
    // The ground's first face in the .obj and its first triangle in the .glb, against the face's
    // normal in the object (LightWave's: the left-hand rule in its left-handed frame, up here).
    const auto &face = obj.faces.front().corners;
    Vec a = obj.positions[size_t(face[0].first)], b = obj.positions[size_t(face[1].first)],
        c = obj.positions[size_t(face[2].first)];
    Vec objNormal = cross(minus(b, a), minus(c, a));
    auto [glbPoint, glbNormal] = firstGlbTriangle(glb, 0);
    EXPECT_GT(objNormal[1], 0.0);
    EXPECT_GT(glbNormal[1], 0.0);
    // A point of the glb's mesh is a point of the .obj.
    bool found = false;
    for (const Vec &p : obj.positions)
        found = found || (std::abs(p[0] - glbPoint[0]) < 1e-6 && std::abs(p[1] - glbPoint[1]) < 1e-6 &&
                          std::abs(p[2] - glbPoint[2]) < 1e-6);
    EXPECT_TRUE(found);
}

// The rocks' "Granite" is described red (0.9, 0.1, 0.1): its material's base colour is that
// colour decoded from sRGB to linear.
TEST(OutputViews, GlbMaterialsHaveTheSurfaceColours) {
    std::string out = scratchDir("cli-views-colour") + "/red.glb";
    ProgramRun run = runStrewel({cliFixtures().scene, "-o", out, "--background", cliFixtures().rocks, "--set",
                                 "Number of Clones=3"});
    ASSERT_EQ(run.status, 0) << run.err;
    ParsedGlb glb = parseGlbBytes(readFile(out));
    bool granite = false;
    for (const json &material : glb.gltf["materials"]) {
        if (material["name"] != "Granite") continue;
        granite = true;
        const json &factor = material["pbrMetallicRoughness"]["baseColorFactor"];
        EXPECT_NEAR(factor[0].get<double>(), 0.7874122, 1e-6);
        EXPECT_NEAR(factor[1].get<double>(), 0.0100228, 1e-6);
        EXPECT_NEAR(factor[2].get<double>(), 0.0100228, 1e-6);
        EXPECT_EQ(factor[3].get<double>(), 1.0);
    }
    EXPECT_TRUE(granite);
}

// Clones onto the root of a layer hierarchy: the glb nests each layer's node under its parent's,
// standing at its pivot relative to its parent's.
TEST(OutputViews, GlbNestsTheLayersAtTheirPivots) {
    std::string out = scratchDir("cli-views-nodes") + "/nested.glb";
    ProgramRun run = runStrewel({testdataPath("lwo/hierarchy.lwo"), "--fg", "5", "--bg", "2", "-o", out, "--set",
                                 "Number of Clones=4"});
    ASSERT_EQ(run.status, 0) << run.err;
    ParsedGlb glb = parseGlbBytes(readFile(out));
    const json &nodes = glb.gltf["nodes"];
    std::map<std::string, std::string> parentOf;
    std::map<std::string, Vec> translation;
    for (const json &node : nodes) {
        Vec t{0, 0, 0};
        if (node.contains("translation"))
            for (size_t k = 0; k < 3; ++k) t[k] = node["translation"][k].get<double>();
        translation[node["name"]] = t;
        if (node.contains("children"))
            for (const json &child : node["children"]) parentOf[nodes[child.get<size_t>()]["name"]] = node["name"];
    }
    EXPECT_EQ(parentOf, (std::map<std::string, std::string>{{"ChildOfRoot0", "RootOfHierarchy"},
                                                             {"GrandChildOfRoot0", "ChildOfRoot0"},
                                                             {"ChildOfRoot1", "RootOfHierarchy"}}));
    EXPECT_EQ(glb.gltf["scenes"][0]["nodes"].size(), 1u);
    const Vec grandChild = translation["GrandChildOfRoot0"], child = translation["ChildOfRoot1"];
    EXPECT_NEAR(grandChild[0], 0.8, 1e-6);
    EXPECT_NEAR(grandChild[2], -1.35, 1e-6);
    EXPECT_NEAR(child[0], -2.75, 1e-6);
    EXPECT_NEAR(child[2], 0.85, 1e-6);
}

// The example's meadow has grass and path faces interleaved, and rocks cloned onto it: each
// object of the .obj has one material run per surface and no group line (no polygon has a part).
TEST(OutputViews, ObjHasOneMaterialRunPerSurfaceAndNoBareGroup) {
    std::string out = scratchDir("cli-views-obj") + "/meadow.obj";
    ProgramRun run = runStrewel({sourcePath("examples/meadow.lwo"), "-o", out, "--preset",
                                 sourcePath("examples/meadow.json")});
    ASSERT_EQ(run.status, 0) << run.err;
    ObjText obj = parseObjText(readFile(out));
    std::vector<std::vector<std::string>> runs;
    for (const std::string &line : obj.lines) {
        EXPECT_NE(line.substr(0, 1), "g") << line;
        if (line.rfind("o ", 0) == 0) runs.emplace_back();
        if (line.rfind("usemtl ", 0) == 0) runs.back().push_back(line.substr(7));
    }
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], (std::vector<std::string>{"Grass", "Path", "Rock"}));
    EXPECT_EQ(runs[1], (std::vector<std::string>{"Rock"}));
}

// A rock whose maps' first values stand on different points than the maps' order: the first
// point has a value only in the last UV map and the last morph. The clones' maps (in the .lwo)
// and the glb's texture coordinates and morph targets follow the source's order all the same.
TEST(OutputViews, ClonesKeepTheSourcesMapOrder) {
    Scene scene;
    addQuadGrid(scene, 0, 3, 3, 1.0, "Ground");
    Layer &rock = addCube(scene, 1, 0.25, "Rock");
    float uv[2] = {0.25f, 0.75f}, move[3] = {0.0f, -0.1f, 0.0f};
    rock.vmap(LWVMAP_TXUV, "Far side", 2);
    rock.vmap(LWVMAP_TXUV, "Near side", 2);
    rock.vmap(LWVMAP_SPOT, "Pose", 3);
    rock.vmap(LWVMAP_MORF, "Ball-Deflated", 3);
    rock.vmap(LWVMAP_MORF, "Cone-Flatten", 3);
    VMap &first = rock.vmaps[0], &second = rock.vmaps[1], &pose = rock.vmaps[2], &ball = rock.vmaps[3],
         &cone = rock.vmaps[4];
    uint32_t firstBuilt = rock.pointsOf(rock.polygons[0])[0];
    for (uint32_t p = 0; p < rock.points.size(); ++p) {
        bool near = p == firstBuilt;
        (near ? second : first).set(p, uv);
        if (!near) second.set(p, uv);
        (near ? cone : ball).set(p, move);
        const Position &at = rock.points[p];
        float moved[3] = {float(at.x), float(at.y + 1.0), float(at.z)};
        if (!near) pose.set(p, moved);
    }
    std::string dir = scratchDir("cli-views-maps"), input = dir + "/rock.lwo", error;
    ASSERT_TRUE(writeObject(scene, input, error)) << error;
    for (const char *out : {"/out.lwo", "/out.glb"}) {
        ProgramRun run = runStrewel({input, "-o", dir + out, "--set", "Number of Clones=2"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    Scene result;
    ASSERT_TRUE(readObject(dir + "/out.lwo", result, error)) << error;
    std::vector<std::string> made;
    for (const VMap &map : result.layers[0].vmaps) made.push_back(map.name);
    EXPECT_EQ(made, (std::vector<std::string>{"Far side", "Near side", "Pose", "Ball-Deflated", "Cone-Flatten"}));
    ParsedGlb glb = parseGlbBytes(readFile(dir + "/out.glb"));
    const json &ground = glb.gltf["meshes"][0];
    EXPECT_EQ(ground["extras"]["targetNames"], json::array({"Pose", "Ball-Deflated", "Cone-Flatten"}));
    EXPECT_EQ(ground["extras"]["attributeMaps"]["TEXCOORD_0"], "Far side");
    EXPECT_EQ(ground["extras"]["attributeMaps"]["TEXCOORD_1"], "Near side");
}

} // namespace
} // namespace strewel::testing
