// glTF binary output: layout, axes and winding, attributes and morph targets.
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/glb_scene.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>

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

TEST(GlbWriter, MeshesAxesWindingAndAttributes) {
    Scene scene = glbTestScene();
    std::string path = scratchDir("glb") + "/scene.glb", error;
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
    Glb glb = parseGlb(readBytes(path));
    const json &g = glb.gltf;
    EXPECT_EQ(g["asset"]["version"], "2.0");
    // The layer of lines only has no faces and so no mesh.
    ASSERT_EQ(g["meshes"].size(), 2u);
    ASSERT_EQ(g["nodes"].size(), 2u);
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
}

} // namespace
} // namespace strewel
