// glTF binary output: layout, axes and winding, attributes and morph targets.
#include "host/api/types.h"
#include "io/byte_cursor.h"
#include "io/gltf/glb.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/glb_scene.h"
#include "tests/io/obj_scene.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>

namespace strewel {
namespace {

using namespace testing;
using nlohmann::json;

struct Glb {
    json gltf;
    std::string bin;

    template <class T> std::vector<T> accessor(size_t index) const {
        const json &a = gltf["accessors"][index];
        const json &v = gltf["bufferViews"][a["bufferView"].get<size_t>()];
        size_t components = a["type"] == "VEC3" ? 3 : a["type"] == "VEC2" ? 2 : 1;
        std::vector<T> out(a["count"].get<size_t>() * components);
        std::memcpy(out.data(), bin.data() + v["byteOffset"].get<size_t>(), out.size() * sizeof(T));
        return out;
    }
};

uint32_t le32(const std::string &b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

Glb parseGlb(const std::string &bytes) {
    Glb glb;
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(le32(bytes, 4), 2u);
    EXPECT_EQ(le32(bytes, 8), bytes.size());
    uint32_t jsonLength = le32(bytes, 12);
    EXPECT_EQ(le32(bytes, 16), 0x4E4F534Au);
    EXPECT_EQ(jsonLength % 4, 0u);
    glb.gltf = json::parse(bytes.substr(20, jsonLength));
    size_t bin = 20 + jsonLength;
    if (bin < bytes.size()) {
        EXPECT_EQ(le32(bytes, bin + 4), 0x004E4942u);
        glb.bin = bytes.substr(bin + 8, le32(bytes, bin));
    }
    return glb;
}

// The scene written as a file (in a scratch folder of this name) and parsed back.
Glb writtenGlb(const Scene &scene, const std::string &folder) {
    std::string path = scratchDir(folder) + "/scene.glb", error;
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    return parseGlb(readBytes(path));
}

TEST(GlbWriter, MeshesAxesWindingAndAttributes) {
    Scene scene = glbTestScene();
    Glb glb = writtenGlb(scene, "glb");
    const json &g = glb.gltf;
    EXPECT_EQ(g["asset"]["version"], "2.0");
    ASSERT_EQ(g["meshes"].size(), 3u);
    ASSERT_EQ(g["nodes"].size(), 3u);
    EXPECT_EQ(g["nodes"][0]["name"], "Boulder");
    EXPECT_EQ(g["meshes"][1]["primitives"].size(), 2u); // one per surface
    EXPECT_EQ(g["materials"][size_t(g["meshes"][1]["primitives"][1]["material"])]["name"], "Moss");

    const json &cube = g["meshes"][0];
    EXPECT_EQ(cube["extras"]["targetNames"], json::array({"Tall", "Spot"}));
    const json &prim = cube["primitives"][0];
    auto pos = glb.accessor<float>(prim["attributes"]["POSITION"]);
    auto nrm = glb.accessor<float>(prim["attributes"]["NORMAL"]);
    auto uv = glb.accessor<float>(prim["attributes"]["TEXCOORD_0"]);
    auto idx = glb.accessor<uint32_t>(prim["indices"]);
    auto tall = glb.accessor<float>(prim["targets"][0]["POSITION"]);
    auto spot = glb.accessor<float>(prim["targets"][1]["POSITION"]);
    // The cube's faces meet at right angles: its corners do not share vertices.
    ASSERT_EQ(pos.size(), 24u * 3);
    ASSERT_EQ(idx.size(), 36u);

    // The flat grid shades smoothly: corners of a point share one vertex within a surface.
    const json &grid = g["meshes"][1]["primitives"];
    EXPECT_EQ(g["accessors"][size_t(grid[0]["attributes"]["POSITION"])]["count"], 8);
    EXPECT_EQ(g["accessors"][size_t(grid[1]["attributes"]["POSITION"])]["count"], 4);
    auto gridNormals = glb.accessor<float>(grid[0]["attributes"]["NORMAL"]);
    for (size_t v = 0; v < gridNormals.size(); v += 3) EXPECT_EQ(gridNormals[v + 1], 1.0f);

    const Layer &l = scene.layers[0];
    const uint32_t *corners = l.pointsOf(l.polygons[0]);
    const Position &p0 = l.points[corners[0]];
    EXPECT_EQ(pos[0], float(p0.x));
    EXPECT_EQ(pos[1], float(p0.y));
    EXPECT_EQ(pos[2], float(-p0.z));
    // Each triangle, taken counter-clockwise as glTF does, faces along its normal: outward.
    for (size_t t = 0; t < idx.size(); t += 3) {
        const float *a = &pos[3 * idx[t]], *b = &pos[3 * idx[t + 1]], *c = &pos[3 * idx[t + 2]];
        float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float *stored = &nrm[3 * idx[t]];
        EXPECT_GT(n[0] * stored[0] + n[1] * stored[1] + n[2] * stored[2], 0.0f);
        float centre[3] = {a[0] + b[0] + c[0], a[1] + b[1] + c[1], a[2] + b[2] + c[2]};
        EXPECT_GT(centre[0] * stored[0] + centre[1] * stored[1] + centre[2] * stored[2], 0.0f);
    }
    // Texture v runs downward in glTF; a seam value replaces the point's value on its polygon.
    const VMap &map = *l.findVMap(0x54585556, "Texture");
    EXPECT_EQ(uv[0], map.get(corners[0])[0]);
    EXPECT_EQ(uv[1], 1.0f - map.get(corners[0])[1]);
    EXPECT_EQ(uv[2 * 1 + 1], 1.0f - 0.75f);
    // Morphs are displacements: the relative map as it is, the absolute one minus the base.
    EXPECT_EQ(tall[1], 0.5f);
    EXPECT_EQ(tall[2], -0.25f);
    EXPECT_EQ(spot[0], float(3.0 - p0.x));
    EXPECT_EQ(spot[3], 0.0f);
}

// Every UV map is a TEXCOORD_n in the layer's order, every weight map a custom attribute with the
// same name in every layer; the mesh names the map behind each.
TEST(GlbWriter, EveryUvMapAndWeightMapIsAnAttribute) {
    Scene scene = glbTestScene();
    Glb glb = writtenGlb(scene, "glb-maps");
    const json &g = glb.gltf;
    const json &cube = g["meshes"][0];
    EXPECT_EQ(cube["extras"]["attributeMaps"],
              json({{"TEXCOORD_0", "Texture"}, {"TEXCOORD_1", "Detail"}, {"_MOSS", "moss"}, {"_MOSS_2", "MOSS"}}));
    EXPECT_EQ(g["meshes"][2]["extras"]["attributeMaps"], json({{"TEXCOORD_0", "Texture"}, {"_MOSS", "moss"}}));
    EXPECT_FALSE(g["meshes"][1].contains("extras")); // the grid has no maps

    const Layer &l = scene.layers[0];
    const json &attributes = cube["primitives"][0]["attributes"];
    auto pos = glb.accessor<float>(attributes["POSITION"]);
    struct Channel {
        const char *attribute;
        const char *map;
        uint32_t type;
        bool flipped;
    };
    const Channel channels[] = {{"TEXCOORD_0", "Texture", 0x54585556, true},
                                {"TEXCOORD_1", "Detail", 0x54585556, true},
                                {"_MOSS", "moss", 0x57474854, false},
                                {"_MOSS_2", "MOSS", 0x57474854, false}};
    for (const Channel &c : channels) {
        SCOPED_TRACE(c.attribute);
        ASSERT_TRUE(attributes.contains(c.attribute));
        const json &accessor = g["accessors"][size_t(attributes[c.attribute])];
        EXPECT_EQ(accessor["componentType"], 5126);
        const VMap &map = *l.findVMap(c.type, c.map);
        size_t width = size_t(map.dimension);
        EXPECT_EQ(accessor["type"], width == 2 ? "VEC2" : "SCALAR");
        auto values = glb.accessor<float>(attributes[c.attribute]);
        ASSERT_EQ(values.size(), width * pos.size() / 3);
        // Each vertex holds its point's value (found by position), or 0 where the map has none;
        // the cube's first polygon has a seam value in "Texture", so its vertices are skipped there.
        for (size_t v = 0; v < pos.size() / 3; ++v) {
            uint32_t point = 0;
            while (point < l.points.size() && !(float(l.points[point].x) == pos[3 * v] &&
                                                float(l.points[point].y) == pos[3 * v + 1] &&
                                                float(-l.points[point].z) == pos[3 * v + 2]))
                ++point;
            ASSERT_LT(point, l.points.size());
            bool onSeam = std::string(c.map) == "Texture" && values[2 * v + 1] == 1.0f - 0.75f;
            if (onSeam) continue;
            const float *own = map.get(point);
            for (size_t k = 0; k < width; ++k) {
                float expected = own ? own[k] : 0.0f;
                if (c.flipped && k == 1) expected = 1.0f - expected;
                EXPECT_EQ(values[width * v + k], expected) << "vertex " << v << " point " << point;
            }
        }
    }
}

// Two-point polygons are LINES, one-point polygons POINTS, and the points no polygon uses one more
// POINTS primitive without a material; none has normals, all have the mesh's morph targets.
TEST(GlbWriter, LinesPointsAndUnusedPoints) {
    Scene scene = glbTestScene();
    Glb glb = writtenGlb(scene, "glb-lines");
    const json &mesh = glb.gltf["meshes"][2];
    struct Row {
        int mode;
        bool material;
        std::vector<float> xs; // the x of each element's point, in element order
    };
    const Row rows[] = {{1, true, {0, 1}}, {0, true, {2}}, {0, false, {3}}};
    ASSERT_EQ(mesh["primitives"].size(), std::size(rows));
    for (size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(r);
        const json &prim = mesh["primitives"][r];
        EXPECT_EQ(prim["mode"], rows[r].mode);
        EXPECT_EQ(prim.contains("material"), rows[r].material);
        EXPECT_FALSE(prim["attributes"].contains("NORMAL"));
        auto pos = glb.accessor<float>(prim["attributes"]["POSITION"]);
        auto idx = glb.accessor<uint32_t>(prim["indices"]);
        ASSERT_EQ(idx.size(), rows[r].xs.size());
        for (size_t e = 0; e < idx.size(); ++e) EXPECT_EQ(pos[3 * idx[e]], rows[r].xs[e]);
        ASSERT_EQ(prim["targets"].size(), 1u);
        auto lift = glb.accessor<float>(prim["targets"][0]["POSITION"]);
        for (size_t v = 0; v < lift.size(); v += 3) EXPECT_EQ(lift[v + 1], 1.0f);
        auto moss = glb.accessor<float>(prim["attributes"]["_MOSS"]);
        for (float w : moss) EXPECT_EQ(w, 0.5f);
    }
}

// A primitive holds its surface's faces in the layer's order, whether they lie in long blocks
// or are scattered among another surface's. A strip of quads, each quad's points its own and
// at x = 10 * its index, so each triangle tells which quad it came from.
// The surface of each quad of a strip: a few quads whose groups are runs or lists, then a long
// strip whose first part alternates (so that its groups give up on runs as they go) and whose
// end is one long run of each.
std::vector<std::string> shortStrip() {
    return {"Long", "Long", "Long", "Long", "Long", "Long", "Odd", "Long", "Odd", "Long", "Odd", "Odd"};
}
std::vector<std::string> longStrip() {
    std::vector<std::string> surfaces;
    for (int q = 0; q < 12000; ++q) surfaces.push_back(q % 2 ? "Odd" : "Long");
    surfaces.insert(surfaces.end(), 6000, "Long");
    surfaces.insert(surfaces.end(), 3000, "Block");
    surfaces.insert(surfaces.end(), 6000, "Odd");
    return surfaces;
}

TEST(GlbWriter, PrimitivesKeepTheirFacesInLayerOrderWhereverTheyLie) {
    for (const std::vector<std::string> &surfaceOf : {shortStrip(), longStrip()}) {
        SCOPED_TRACE(std::to_string(surfaceOf.size()) + " quads");
        Scene scene;
        Layer &strip = scene.layer(0);
        for (size_t q = 0; q < surfaceOf.size(); ++q) {
            double x = 10.0 * double(q);
            uint32_t pts[4] = {strip.addPoint({x, 0, 0}), strip.addPoint({x, 0, 1}), strip.addPoint({x + 1, 0, 1}),
                               strip.addPoint({x + 1, 0, 0})};
            Polygon quad;
            quad.type = LWPOLTYPE_FACE;
            quad.pointCount = 4;
            quad.surface = scene.tagIndex(surfaceOf[q]);
            strip.addPolygon(quad, pts);
        }
        Glb glb = writtenGlb(scene, "glb-scattered-faces");
        const json &prims = glb.gltf["meshes"][0]["primitives"];
        ASSERT_EQ(prims.size(), scene.tags.size());
        for (const json &prim : prims) {
            std::string surface = glb.gltf["materials"][prim["material"].get<size_t>()]["name"];
            SCOPED_TRACE(surface);
            std::vector<float> expected; // the first corner's x of each triangle: its quad's 10 * index
            for (size_t q = 0; q < surfaceOf.size(); ++q)
                if (surface == surfaceOf[q]) expected.insert(expected.end(), 2, 10.0f * float(q));
            auto pos = glb.accessor<float>(prim["attributes"]["POSITION"]);
            auto idx = glb.accessor<uint32_t>(prim["indices"]);
            ASSERT_EQ(idx.size(), 3 * expected.size());
            for (size_t t = 0; t < expected.size(); ++t)
                ASSERT_EQ(pos[3 * idx[3 * t]], expected[t]) << "triangle " << t;
        }
    }
}

// A surface's described colour is sRGB, the base colour factor linear; a surface described
// without one has LightWave's default grey, 200 of 255.
TEST(GlbWriter, MaterialsCarryTheSurfaceColourAsLinear) {
    Scene scene = objTestScene();
    Glb glb = writtenGlb(scene, "glb-colours");
    std::map<std::string, std::vector<double>> expected = {{"Stone", {0.0508761, 0.2140411, 1.0, 1.0}},
                                                           {"Moss", {0.5775804, 0.5775804, 0.5775804, 1.0}},
                                                           {"Bare", {0.5775804, 0.5775804, 0.5775804, 1.0}}};
    size_t checked = 0;
    for (const json &material : glb.gltf["materials"]) {
        auto found = expected.find(material["name"]);
        if (found == expected.end()) continue;
        ++checked;
        std::vector<double> factor = material["pbrMetallicRoughness"]["baseColorFactor"];
        ASSERT_EQ(factor.size(), 4u);
        for (size_t c = 0; c < 4; ++c) EXPECT_NEAR(factor[c], found->second[c], 1e-6) << found->first << " " << c;
    }
    EXPECT_EQ(checked, expected.size());
}

// Each layer's node stands at its pivot under its parent layer's node, and its mesh's points are
// taken from the pivot, so that every point stands where the object has it (z negated).
TEST(GlbWriter, LayerNodesNestAtTheirPivots) {
    struct Case {
        const char *file;
        std::vector<std::pair<std::string, std::string>> parentOf; // node name -> parent name ("" for a top node)
    };
    const Case cases[] = {
        {"lwo/hierarchy.lwo",
         {{"RootOfHierarchy", ""}, {"ChildOfRoot0", "RootOfHierarchy"}, {"GrandChildOfRoot0", "ChildOfRoot0"},
          {"ChildOfRoot1", "RootOfHierarchy"}}},
        {"lwo/Cube03-ParentedLayers-PivotPoints.lwo", {{"Cube_1", ""}, {"Cube_2", "Cube_1"}, {"Cube_3", "Cube_2"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        Scene scene;
        std::string error;
        ASSERT_TRUE(readObject(testdataPath(c.file), scene, error)) << error;
        Glb glb = writtenGlb(scene, "glb-nodes");
        const json &nodes = glb.gltf["nodes"];
        std::map<std::string, size_t> byName;
        std::map<size_t, size_t> parent;
        for (size_t n = 0; n < nodes.size(); ++n) {
            byName[nodes[n]["name"]] = n;
            if (nodes[n].contains("children"))
                for (const json &child : nodes[n]["children"]) parent[child.get<size_t>()] = n;
        }
        ASSERT_EQ(byName.size(), c.parentOf.size());
        for (const auto &[name, parentName] : c.parentOf) {
            ASSERT_TRUE(byName.count(name)) << name;
            size_t n = byName[name];
            if (parentName.empty()) {
                EXPECT_EQ(parent.count(n), 0u) << name;
                EXPECT_NE(std::find(glb.gltf["scenes"][0]["nodes"].begin(), glb.gltf["scenes"][0]["nodes"].end(), n),
                          glb.gltf["scenes"][0]["nodes"].end());
            } else {
                ASSERT_TRUE(parent.count(n)) << name;
                EXPECT_EQ(nodes[parent[n]]["name"], parentName) << name;
            }
        }
        for (const Layer &l : scene.layers) {
            SCOPED_TRACE(l.name);
            size_t n = byName[l.name];
            double world[3] = {0, 0, 0};
            for (size_t at = n;; at = parent[at]) {
                if (nodes[at].contains("translation"))
                    for (size_t k = 0; k < 3; ++k) world[k] += nodes[at]["translation"][k].get<double>();
                if (!parent.count(at)) break;
            }
            EXPECT_NEAR(world[0], l.pivot.x, 1e-6);
            EXPECT_NEAR(world[1], l.pivot.y, 1e-6);
            EXPECT_NEAR(world[2], -l.pivot.z, 1e-6);
            const json &position = glb.gltf["accessors"][glb.gltf["meshes"][nodes[n]["mesh"].get<size_t>()]["primitives"][0]["attributes"]["POSITION"].get<size_t>()];
            double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
            for (const Position &p : l.points) {
                double at[3] = {p.x, p.y, -p.z};
                for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], at[k]), hi[k] = std::max(hi[k], at[k]);
            }
            for (size_t k = 0; k < 3; ++k) {
                EXPECT_NEAR(position["min"][k].get<double>() + world[k], lo[k], 1e-5);
                EXPECT_NEAR(position["max"][k].get<double>() + world[k], hi[k], 1e-5);
            }
        }
    }
}

// Parents that cannot nest: a loop of two layers, a layer its own parent, a parent no layer has.
// Each layer's node stands once in the tree: the loop's layers, and the one its own parent, at
// the top; a layer with nothing to draw has a node where a layer below it draws.
TEST(GlbWriter, ParentsThatCannotNestLeaveLayersAtTheTop) {
    Scene scene;
    for (int n = 0; n < 4; ++n) addCube(scene, n, 0.5, "Rock");
    scene.layer(4).name = "Empty parent";
    scene.layers[0].parent = 1; // 0 and 1: a loop
    scene.layers[1].parent = 0;
    scene.layers[2].parent = 2; // itself
    scene.layers[3].parent = 4; // a layer with nothing to draw
    scene.layers[3].pivot = {1, 2, 3};
    scene.layers[4].pivot = {1, 0, 0};
    Glb glb = writtenGlb(scene, "glb-loops");
    const json &nodes = glb.gltf["nodes"];
    ASSERT_EQ(nodes.size(), 5u);
    std::vector<int> seen(nodes.size(), 0);
    std::function<void(size_t)> walk = [&](size_t n) {
        ++seen[n];
        if (nodes[n].contains("children"))
            for (const json &child : nodes[n]["children"]) walk(child.get<size_t>());
    };
    for (const json &root : glb.gltf["scenes"][0]["nodes"]) walk(root.get<size_t>());
    EXPECT_EQ(seen, std::vector<int>(nodes.size(), 1));
    const json &empty = nodes[4];
    EXPECT_EQ(empty["name"], "Empty parent");
    EXPECT_FALSE(empty.contains("mesh"));
    EXPECT_EQ(empty["children"], json::array({3}));
    // The child stands at its pivot from its parent's: (1, 2, 3) - (1, 0, 0), z negated.
    EXPECT_EQ(empty["translation"][0].get<double>(), 1.0);
    EXPECT_EQ(nodes[3]["translation"][0].get<double>(), 0.0);
    EXPECT_EQ(nodes[3]["translation"][1].get<double>(), 2.0);
    EXPECT_EQ(nodes[3]["translation"][2].get<double>(), -3.0);
}

TEST(GlbWriter, WeightAttributeNames) {
    struct Case {
        std::vector<std::string> maps;
        std::vector<std::string> attributes;
    };
    const Case cases[] = {
        {{"moss"}, {"_MOSS"}},
        {{"moss 2", "Höhe", "a-b.c"}, {"_MOSS_2", "_H__HE", "_A_B_C"}}, // "ö" is two bytes
        {{""}, {"_WEIGHT"}},
        {{"moss", "MOSS", "Moss", "moss_2"}, {"_MOSS", "_MOSS_2", "_MOSS_3", "_MOSS_2_2"}},
        {{"_x"}, {"__X"}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> taken, got;
        for (const std::string &m : c.maps) got.push_back(io::glbWeightAttribute(m, taken));
        EXPECT_EQ(got, c.attributes);
        EXPECT_EQ(taken, c.attributes);
    }
}

TEST(GlbWriter, EmptySceneAndRefusals) {
    std::string dir = scratchDir("glb-empty"), error;
    Scene empty;
    ASSERT_TRUE(writeObject(empty, dir + "/empty.glb", error)) << error;
    Glb glb = parseGlb(readBytes(dir + "/empty.glb"));
    EXPECT_FALSE(glb.gltf.contains("meshes"));

    Scene bad;
    addCube(bad, 0, 1.0);
    bad.layers[0].points[0].x = 1e300; // beyond single precision
    EXPECT_FALSE(writeObject(bad, dir + "/bad.glb", error));
    EXPECT_NE(error.find("not a finite single-precision position"), std::string::npos) << error;

    // Every value of an absolute morph is finite, but one displacement (the morph's position
    // less the point's) is past single precision: refused, naming the layer as Modeler numbers it.
    Scene far;
    addCube(far, 0, 1.0);
    far.layers[0].points[3].x = -3e38;
    float beyond[3] = {3e38f, 0, 0};
    far.layers[0].vmap(io::id4("SPOT"), "far", 3).set(3, beyond);
    EXPECT_FALSE(writeObject(far, dir + "/far.glb", error));
    EXPECT_NE(error.find("layer 1: morph 'far' has a value that is not finite"), std::string::npos) << error;

    // Each pivot and every point from its pivot fit single precision, but the child's node stands
    // past it from its parent's: refused, not written as a file no reader takes back.
    Scene apart;
    addCube(apart, 0, 1.0);
    addCube(apart, 1, 1.0);
    apart.layers[0].pivot.x = -3e38;
    apart.layers[1].pivot.x = 3e38;
    apart.layers[1].parent = 0;
    apart.layers[1].hasParent = true;
    EXPECT_FALSE(writeObject(apart, dir + "/apart.glb", error));
    EXPECT_NE(error.find("layer 2: pivot is not a finite single-precision position"), std::string::npos) << error;
}

} // namespace
} // namespace strewel
