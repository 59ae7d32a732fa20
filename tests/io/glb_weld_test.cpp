// Welding corners into glb vertices, against the rule written out plainly: walking a primitive's
// polygons in order, a corner takes the vertex made earlier for the same point, normal and map
// values (bit for bit), or else a new one at the end. The writer keeps only the vertices whose
// points still have corners to come; these meshes have thousands of vertices, some shared by
// polygons far apart, and more polygons than one slice of the shading tables holds (past which
// the writer lets vertices go), so that what it lets go and what it keeps both matter.
#include "io/gltf/corner_normals.h"
#include "io/gltf/glb.h"
#include "tests/io/io_test_util.h"
#include "tests/support/glb_parse.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace strewel {
namespace {

using namespace testing;
using nlohmann::json;

const uint32_t kTXUV = 0x54585556;

// A bumpy grid of nx x nz quads with a UV map on every point, a seam of per-polygon values down
// one column, and creases where the bumps are steep.
Scene bumpyGrid(int nx, int nz) {
    Scene scene;
    Layer &l = addQuadGrid(scene, 0, nx, nz, 0.5);
    for (size_t i = 0; i < l.points.size(); ++i) l.points[i].y = (i % 37 == 0 ? 4.0 : 0.3) * std::sin(double(i) * 1.3);
    VMap &uv = l.vmap(kTXUV, "UV", 2);
    for (uint32_t p = 0; p < l.points.size(); ++p) {
        float value[2] = {float(p % uint32_t(nz + 1)) / float(nz), float(p / uint32_t(nz + 1)) / float(nx)};
        uv.set(p, value);
    }
    for (uint32_t i = 50; i < l.polygons.size(); i += uint32_t(nz)) {
        uv.polyEntries.push_back({l.pointsOf(l.polygons[i])[0], i});
        uv.polyValues.insert(uv.polyValues.end(), {0.25f, 0.75f});
    }
    return scene;
}

// More polygons than two slices of the shading tables, walked row by row.
Scene largeGrid() { return bumpyGrid(380, 360); }

// The polygons of a smaller grid in a shuffled order: a point's corners lie far apart in the walk.
Scene shuffledGrid() {
    Scene scene = bumpyGrid(110, 100);
    shufflePolygons(scene.layer(0), 11);
    return scene;
}

// One primitive as the plain rule makes it: positions, normals and UVs a vertex (in glTF's
// frame), and the triangles' indices.
struct Expected {
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;
};

Expected weldPlainly(const Layer &l) {
    std::vector<bool> faces(l.polygons.size(), true);
    io::CornerNormals shading(l, faces);
    const VMap &uv = *l.findVMap(kTXUV, "UV");
    std::map<std::pair<uint32_t, uint32_t>, size_t> seam; // (polygon, point) -> entry
    for (size_t e = 0; e < uv.polyEntries.size(); ++e) seam[{uv.polyEntries[e].poly, uv.polyEntries[e].point}] = e;
    std::map<std::vector<uint32_t>, uint32_t> vertexOf; // (point, normal bits, uv bits) -> vertex
    Expected out;
    for (uint32_t i = 0; i < l.polygons.size(); ++i) {
        const uint32_t *pts = l.pointsOf(l.polygons[i]);
        std::vector<uint32_t> corner;
        for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
            io::Normal3f n = shading.at(i, k);
            float normal[3] = {n.x, n.y, -n.z};
            auto found = seam.find({i, pts[k]});
            const float *value = found != seam.end() ? &uv.polyValues[2 * found->second] : uv.get(pts[k]);
            float texture[2] = {value[0], 1.0f - value[1]};
            std::vector<uint32_t> key(6);
            key[0] = pts[k];
            std::memcpy(&key[1], normal, sizeof normal);
            std::memcpy(&key[4], texture, sizeof texture);
            auto [at, made] = vertexOf.emplace(key, uint32_t(vertexOf.size()));
            if (made) {
                const Position &p = l.points[pts[k]];
                out.positions.insert(out.positions.end(), {float(p.x), float(p.y), float(-p.z)});
                out.normals.insert(out.normals.end(), normal, normal + 3);
                out.uvs.insert(out.uvs.end(), texture, texture + 2);
            }
            corner.push_back(at->second);
        }
        for (size_t k = 1; k + 1 < corner.size(); ++k) out.indices.insert(out.indices.end(), {corner[0], corner[k + 1], corner[k]});
    }
    return out;
}

struct WeldCase {
    std::string name;
    std::function<Scene()> make;
    friend void PrintTo(const WeldCase &c, std::ostream *os) { *os << c.name; }
};

class GlbWeld : public ::testing::TestWithParam<WeldCase> {};

TEST(GlbWeld, LargeGridSpansSeveralSlices) {
    EXPECT_GT(largeGrid().layers[0].polygons.size(), 2 * size_t(io::CornerNormals::kSlicePolygons));
}

TEST_P(GlbWeld, VerticesAreThePlainRules) {
    Scene scene = GetParam().make();
    Expected expected = weldPlainly(scene.layers[0]);
    std::string path = scratchDir("glb-weld") + "/weld.glb", error;
    ASSERT_TRUE(io::writeGlbFile(scene, path, error)) << error;
    ParsedGlb glb = parseGlbBytes(readBytes(path));
    const json &primitive = glb.gltf["meshes"][0]["primitives"][0];
    ASSERT_EQ(glb.gltf["meshes"][0]["primitives"].size(), 1u);
    EXPECT_EQ(glb.accessor<float>(primitive["attributes"]["POSITION"]), expected.positions);
    EXPECT_EQ(glb.accessor<float>(primitive["attributes"]["NORMAL"]), expected.normals);
    EXPECT_EQ(glb.accessor<float>(primitive["attributes"]["TEXCOORD_0"]), expected.uvs);
    EXPECT_EQ(glb.accessor<uint32_t>(primitive["indices"]), expected.indices);
}

INSTANTIATE_TEST_SUITE_P(Meshes, GlbWeld,
                         ::testing::Values(WeldCase{"large grid", largeGrid}, WeldCase{"shuffled grid", shuffledGrid}),
                         [](const auto &info) { return testNameOf(info.param.name); });

} // namespace
} // namespace strewel
