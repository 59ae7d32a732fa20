// The glTF reader: a file Blender wrote, our own glb read back, and where a .gltf's buffers may
// come from.
#include "io/gltf/glb.h"
#include "io/gltf/gltf.h"
#include "io/lwo/surface_looks.h"
#include "io/object_file.h"
#include "tests/io/glb_scene.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <tuple>

namespace strewel {
namespace {

using namespace testing;

const uint32_t kTXUV = 0x54585556, kWGHT = 0x57474854, kMORF = 0x4D4F5246, kSPOT = 0x53504F54;

Position centroid(const Layer &l) {
    Position c;
    for (const Position &p : l.points) {
        c.x += p.x / double(l.points.size());
        c.y += p.y / double(l.points.size());
        c.z += p.z / double(l.points.size());
    }
    return c;
}

// hill_pebble.glb and .obj (MANIFEST.md): a hill grid and, under a moved and turned empty, a
// pebble. Both files land alike in our frame: each node with a mesh (each object) a layer, placed
// by its world transform, z negated, fronts kept.
TEST(BlenderFiles, GlbAndObjLandTheSameInOurFrame) {
    for (const char *file : {"gltf/hill_pebble.glb", "gltf/hill_pebble.obj"}) {
        SCOPED_TRACE(file);
        Scene scene;
        std::string error;
        ASSERT_TRUE(readObject(testdataPath(file), scene, error)) << error;
        ASSERT_EQ(scene.layers.size(), 2u);
        const Layer &hill = scene.layers[0], &pebble = scene.layers[1];
        EXPECT_EQ(hill.name, "Hill");
        EXPECT_EQ(pebble.name, "Pebble");
        // The glb gives each quad's corners vertices of their own; welded, the grid is 13 x 13.
        EXPECT_EQ(hill.points.size(), 169u);
        EXPECT_EQ(pebble.points.size(), 34u); // 8 around each of 4 rings, and the poles

        // The hill rises to 1.2 in the middle and spans -4..4; its faces look up (+y).
        double top = 0;
        for (const Position &p : hill.points) top = std::max(top, p.y);
        EXPECT_NEAR(top, 1.2, 1e-6);
        for (const Polygon &poly : hill.polygons) EXPECT_GT(polygonNormal(hill, poly)[1], 0.0);

        // The pebble sits at (0.5, 0.25, 0) in its parent's frame: the parent at (1, 0.5, -2) turned
        // 30 degrees about +y puts it at (1 + 0.5 cos 30, 0.75, -2 - 0.5 sin 30); our z is negated.
        Position c = centroid(pebble);
        EXPECT_NEAR(c.x, 1 + 0.5 * std::cos(M_PI / 6), 1e-6);
        EXPECT_NEAR(c.y, 0.75, 1e-6);
        EXPECT_NEAR(c.z, 2 + 0.5 * std::sin(M_PI / 6), 1e-6);
        // Its faces look outward from its centre.
        for (const Polygon &poly : pebble.polygons) {
            const Position &a = pebble.points[pebble.pointsOf(poly)[0]];
            auto n = polygonNormal(pebble, poly);
            EXPECT_GT(n[0] * (a.x - c.x) + n[1] * (a.y - c.y) + n[2] * (a.z - c.z), 0.0);
        }

        // The UVs (the glb's v flipped back): the hill's grid UVs run 0..1 in both directions.
        const VMap *uv = hill.findVMap(kTXUV, "UV");
        ASSERT_NE(uv, nullptr);
        EXPECT_EQ(uv->entryCount(), 169u);
        for (uint32_t p = 0; p < hill.points.size(); ++p) {
            const float *v = uv->get(p);
            ASSERT_NE(v, nullptr);
            EXPECT_NEAR(v[0], (hill.points[p].x + 4) / 8, 1e-5);
            EXPECT_NEAR(v[1], (hill.points[p].z + 4) / 8, 1e-5);
        }
        ASSERT_GE(hill.polygons[0].surface, 0);
        EXPECT_EQ(scene.tags[size_t(hill.polygons[0].surface)], "Moss");
        EXPECT_EQ(scene.tags[size_t(pebble.polygons[0].surface)], "Stone");
    }
}

// What only the glb holds: triangles, the morph target and the materials' colours.
TEST(GltfReader, ReadsBlendersTrianglesMorphAndColours) {
    Scene scene;
    std::string error;
    ASSERT_TRUE(readObject(testdataPath("gltf/hill_pebble.glb"), scene, error)) << error;
    ASSERT_EQ(scene.layers.size(), 2u);
    const Layer &hill = scene.layers[0], &pebble = scene.layers[1];
    EXPECT_EQ(hill.polygons.size(), 288u);
    EXPECT_EQ(pebble.polygons.size(), 64u);

    // The morph "flat" squashes the pebble towards its middle along y only (Blender's z).
    Position c = centroid(pebble);
    const VMap *flat = pebble.findVMap(kMORF, "flat");
    ASSERT_NE(flat, nullptr);
    EXPECT_GT(flat->entryCount(), 0u);
    for (uint32_t p = 0; p < pebble.points.size(); ++p)
        if (const float *d = flat->get(p)) {
            EXPECT_NEAR(d[0], 0, 1e-6);
            EXPECT_NEAR(d[2], 0, 1e-6);
            EXPECT_LT(d[1] * (pebble.points[p].y - c.y), 0) << "point " << p;
        }

    // Materials are surfaces with their base colour, linear in glTF, sRGB here.
    io::SurfaceLook moss = io::surfaceLook(scene, "Moss");
    ASSERT_TRUE(moss.hasColour);
    EXPECT_NEAR(moss.colour[0], 0.4845, 1e-3);
    EXPECT_NEAR(moss.colour[1], 0.7354, 1e-3);
    EXPECT_NEAR(moss.colour[2], 0.3492, 1e-3);
}

// The UV value a polygon's corner shows: its corner value, else its point's.
std::vector<float> cornerValue(const Layer &l, const VMap &map, uint32_t poly, uint32_t point) {
    for (size_t e = 0; e < map.polyEntries.size(); ++e)
        if (map.polyEntries[e].poly == poly && map.polyEntries[e].point == point)
            return std::vector<float>(map.polyValues.begin() + long(e) * map.dimension,
                                      map.polyValues.begin() + long(e + 1) * map.dimension);
    const float *v = map.get(point);
    (void)l;
    return v ? std::vector<float>(v, v + map.dimension) : std::vector<float>();
}

// Our own glb read back is the scene it was written from: the same points (in single
// precision), each face as the fan of triangles it was written as, the same surfaces, UV values
// (seams included), weights and morphs (an absolute one as the displacement it gives).
TEST(GltfReader, OurOwnGlbReadsBackAsItWasWritten) {
    Scene source = glbTestScene();
    std::vector<uint8_t> glb;
    std::string error;
    ASSERT_TRUE(io::encodeGlb(source, glb, error)) << error;
    Scene back;
    ASSERT_TRUE(io::readGltf(glb.data(), glb.size(), true, "back.glb", back, error)) << error;
    ASSERT_EQ(back.layers.size(), source.layers.size());
    EXPECT_EQ(back.layers[0].name, "Boulder");
    EXPECT_EQ(back.layers[1].name, "Layer 2");

    for (size_t li = 0; li < source.layers.size(); ++li) {
        SCOPED_TRACE("layer " + std::to_string(li));
        const Layer &s = source.layers[li], &b = back.layers[li];
        // Every point comes back once, found by its position.
        ASSERT_EQ(b.points.size(), s.points.size());
        std::map<std::tuple<float, float, float>, uint32_t> sourcePoint;
        for (uint32_t p = 0; p < s.points.size(); ++p)
            sourcePoint[{float(s.points[p].x), float(s.points[p].y), float(s.points[p].z)}] = p;
        std::vector<uint32_t> toSource(b.points.size());
        for (uint32_t p = 0; p < b.points.size(); ++p) {
            auto found = sourcePoint.find({float(b.points[p].x), float(b.points[p].y), float(b.points[p].z)});
            ASSERT_NE(found, sourcePoint.end()) << "point " << p;
            toSource[p] = found->second;
        }
        // Polygons in their order, a face of n corners as n - 2 triangles fanned from its first.
        uint32_t next = 0;
        for (uint32_t pi = 0; pi < s.polygons.size(); ++pi) {
            const Polygon &poly = s.polygons[pi];
            const uint32_t *pts = s.pointsOf(poly);
            uint32_t pieces = poly.pointCount >= 3 ? poly.pointCount - 2 : 1;
            for (uint32_t k = 0; k < pieces; ++k, ++next) {
                ASSERT_LT(next, b.polygons.size());
                const Polygon &t = b.polygons[next];
                std::vector<uint32_t> want = poly.pointCount >= 3 ? std::vector<uint32_t>{pts[0], pts[k + 1], pts[k + 2]}
                                                                  : std::vector<uint32_t>(pts, pts + poly.pointCount);
                std::vector<uint32_t> got;
                for (uint32_t c = 0; c < t.pointCount; ++c) got.push_back(toSource[b.pointsOf(t)[c]]);
                EXPECT_EQ(got, want) << "polygon " << pi;
                // A polygon without a surface is written with the material "Default".
                EXPECT_EQ(back.tags.at(size_t(t.surface)), poly.surface >= 0 ? source.tags.at(size_t(poly.surface)) : "Default");
                for (const VMap &m : s.vmaps) {
                    if (m.type != kTXUV && m.type != kWGHT) continue;
                    const VMap *read = b.findVMap(m.type, m.name);
                    ASSERT_NE(read, nullptr) << m.name;
                    for (uint32_t c = 0; c < t.pointCount; ++c) {
                        std::vector<float> was = cornerValue(s, m, pi, want[c]);
                        if (was.empty()) continue; // written as 0: glTF gives every vertex a value
                        EXPECT_EQ(cornerValue(b, *read, next, b.pointsOf(t)[c]), was) << m.name << " polygon " << pi;
                    }
                }
            }
        }
        // A point no polygon uses comes back as a one-point polygon, the only way glTF holds it.
        EXPECT_EQ(b.polygons.size() - next, li == 2 ? 1u : 0u);
        for (const VMap &m : s.vmaps) {
            if (m.type != kMORF && m.type != kSPOT) continue;
            const VMap *read = b.findVMap(kMORF, m.name);
            ASSERT_NE(read, nullptr) << m.name;
            for (uint32_t p = 0; p < b.points.size(); ++p) {
                const float *was = m.get(toSource[p]), *now = read->get(p);
                const Position &at = s.points[toSource[p]];
                float moved[3] = {0, 0, 0};
                if (was && m.type == kMORF) std::copy(was, was + 3, moved);
                if (was && m.type == kSPOT)
                    for (int k = 0; k < 3; ++k) moved[k] = float(double(was[k]) - (&at.x)[k]);
                for (int k = 0; k < 3; ++k) EXPECT_EQ(now ? now[k] : 0.0f, moved[k]) << m.name << " point " << p;
            }
        }
    }
}

// Layers written as nodes at their pivots, under their parents' nodes, come back where they were:
// the world transforms put every point back in place.
TEST(GltfReader, ParentedLayersComeBackInPlace) {
    for (const char *file : {"lwo/Cube03-ParentedLayers-PivotPoints.lwo", "lwo/hierarchy.lwo"}) {
        SCOPED_TRACE(file);
        Scene source, back;
        std::string error;
        ASSERT_TRUE(readObject(testdataPath(file), source, error)) << error;
        std::vector<uint8_t> glb;
        ASSERT_TRUE(io::encodeGlb(source, glb, error)) << error;
        ASSERT_TRUE(io::readGltf(glb.data(), glb.size(), true, "parents.glb", back, error)) << error;
        std::vector<const Layer *> drawn;
        for (const Layer &l : source.layers)
            if (!l.polygons.empty()) drawn.push_back(&l);
        ASSERT_EQ(back.layers.size(), drawn.size());
        for (size_t i = 0; i < drawn.size(); ++i) {
            std::vector<Position> a = drawn[i]->points, b = back.layers[i].points;
            ASSERT_EQ(a.size(), b.size()) << drawn[i]->name;
            auto less = [](const Position &p, const Position &q) { return std::tie(p.x, p.y, p.z) < std::tie(q.x, q.y, q.z); };
            std::sort(a.begin(), a.end(), less);
            std::sort(b.begin(), b.end(), less);
            for (size_t k = 0; k < a.size(); ++k) {
                EXPECT_NEAR(a[k].x, b[k].x, 1e-6) << drawn[i]->name;
                EXPECT_NEAR(a[k].y, b[k].y, 1e-6) << drawn[i]->name;
                EXPECT_NEAR(a[k].z, b[k].z, 1e-6) << drawn[i]->name;
            }
        }
    }
}

// The reader's weld (an open-addressed table of hashed keys) against its literal form, a map from
// each key (position and displacement) to the point made for it, over vertices drawn at random
// from a few thousand positions, some with another displacement than their position's first.
TEST(GltfReader, WeldsAsTheLiteralMapDoes) {
    std::mt19937 random(29);
    const size_t vertices = 30000;
    std::vector<float> positions, lift;
    for (size_t v = 0; v < vertices; ++v) {
        uint32_t at = random() % 3000;
        for (float c : {float(at % 50), float(at / 50), 0.5f}) positions.push_back(c);
        for (float c : {0.0f, random() % 8 == 0 ? 1.0f : 0.0f, 0.0f}) lift.push_back(c);
    }
    std::string bin(reinterpret_cast<const char *>(positions.data()), positions.size() * 4);
    bin.append(reinterpret_cast<const char *>(lift.data()), lift.size() * 4);
    std::string json = R"({"asset":{"version":"2.0"},"nodes":[{"name":"W","mesh":0}],"meshes":[{"primitives":[)"
                       R"({"attributes":{"POSITION":0},"targets":[{"POSITION":1}]}]}],"accessors":[)"
                       R"({"bufferView":0,"componentType":5126,"count":30000,"type":"VEC3"},)"
                       R"({"bufferView":1,"componentType":5126,"count":30000,"type":"VEC3"}],"bufferViews":[)"
                       R"({"buffer":0,"byteLength":360000},{"buffer":0,"byteOffset":360000,"byteLength":360000}],)"
                       R"("buffers":[{"byteLength":720000}]})";
    while (json.size() % 4) json += ' ';
    auto le4 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string glb = "glTF" + le4(2) + le4(uint32_t(28 + json.size() + bin.size())) + le4(uint32_t(json.size())) + "JSON" +
                      json + le4(uint32_t(bin.size())) + std::string("BIN\0", 4) + bin;
    Scene scene;
    std::string error;
    ASSERT_TRUE(io::readGltf(reinterpret_cast<const uint8_t *>(glb.data()), glb.size(), true, "weld.glb", scene, error))
        << error;

    // Points are made as the corners first use them: each triangle's second and third corners
    // swapped for our frame.
    std::map<std::vector<float>, uint32_t> literal;
    std::vector<std::vector<float>> made;
    for (size_t corner = 0; corner < vertices; ++corner) {
        size_t v = corner % 3 == 0 ? corner : corner % 3 == 1 ? corner + 1 : corner - 1;
        std::vector<float> key(positions.begin() + long(3 * v), positions.begin() + long(3 * v + 3));
        key.insert(key.end(), lift.begin() + long(3 * v), lift.begin() + long(3 * v + 3));
        if (literal.emplace(key, uint32_t(made.size())).second) made.push_back(key);
    }
    ASSERT_EQ(scene.layers.size(), 1u);
    const Layer &l = scene.layers[0];
    ASSERT_EQ(l.points.size(), made.size());
    const VMap *morph = l.findVMap(kMORF, "Morph 1");
    ASSERT_NE(morph, nullptr);
    for (uint32_t p = 0; p < l.points.size(); ++p) {
        EXPECT_EQ(l.points[p].x, made[p][0]);
        EXPECT_EQ(l.points[p].y, made[p][1]);
        EXPECT_EQ(l.points[p].z, -made[p][2]);
        const float *d = morph->get(p);
        EXPECT_EQ(d ? d[1] : 0.0f, made[p][4]) << "point " << p;
    }
    // Each triangle's corners are its vertices' points.
    auto pointOf = [&](size_t v) {
        std::vector<float> key(positions.begin() + long(3 * v), positions.begin() + long(3 * v + 3));
        key.insert(key.end(), lift.begin() + long(3 * v), lift.begin() + long(3 * v + 3));
        return literal.at(key);
    };
    ASSERT_EQ(l.polygons.size(), vertices / 3);
    for (size_t t = 0; t < vertices / 3; ++t) {
        const uint32_t *c = l.pointsOf(l.polygons[t]);
        ASSERT_EQ(std::vector<uint32_t>(c, c + 3), (std::vector<uint32_t>{pointOf(3 * t), pointOf(3 * t + 2), pointOf(3 * t + 1)}))
            << "triangle " << t;
    }
}

// Instances come back as the geometry they stand for: one copy of the source per transform.
TEST(GltfReader, InstancesAreTheCopiesTheyStandFor) {
    Scene source;
    Layer &rock = addCube(source, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms(3);
    for (size_t i = 0; i < transforms.size(); ++i) {
        transforms[i].translation[0] = 10.0 * double(i);
        transforms[i].scale[0] = transforms[i].scale[1] = transforms[i].scale[2] = 2;
    }
    io::GlbInstances instances{&rock, "Clones", transforms.data(), transforms.size()};
    std::vector<uint8_t> glb;
    std::string error;
    ASSERT_TRUE(io::encodeGlb(source, glb, error, &instances)) << error;
    Scene back;
    ASSERT_TRUE(io::readGltf(glb.data(), glb.size(), true, "instances.glb", back, error)) << error;
    // The source's own layer, then the instances' nodes (batches by area), their copies in order.
    ASSERT_GE(back.layers.size(), 2u);
    std::vector<Position> copies;
    size_t polygons = 0;
    for (size_t l = 1; l < back.layers.size(); ++l) {
        EXPECT_EQ(back.layers[l].name.rfind("Clones", 0), 0u) << back.layers[l].name;
        copies.insert(copies.end(), back.layers[l].points.begin(), back.layers[l].points.end());
        polygons += back.layers[l].polygons.size();
    }
    ASSERT_EQ(copies.size(), 3u * 8u);
    EXPECT_EQ(polygons, 3u * 12u);
    std::vector<std::pair<double, double>> spans;
    for (size_t i = 0; i < 3; ++i) {
        double lo = 1e9, hi = -1e9;
        for (size_t p = i * 8; p < (i + 1) * 8; ++p) {
            lo = std::min(lo, copies[p].x);
            hi = std::max(hi, copies[p].x);
        }
        spans.push_back({lo, hi});
    }
    std::sort(spans.begin(), spans.end());
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(spans[i].first, 10.0 * double(i) - 1.0) << "instance " << i;
        EXPECT_DOUBLE_EQ(spans[i].second, 10.0 * double(i) + 1.0) << "instance " << i;
    }
}

// A .gltf's buffers are read from files beside it, and from nowhere else: not a folder below or
// above, not an absolute path, not the working folder.
TEST(GltfReader, BuffersComeOnlyFromBesideTheFile) {
    std::string dir = scratchDir("gltf-beside");
    std::filesystem::create_directories(dir + "/sub");
    // One triangle: three float positions.
    std::string bin;
    for (float f : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) bin.append(reinterpret_cast<const char *>(&f), 4);
    // Images are never read, wherever they point.
    auto gltf = [&](const std::string &uri) {
        return R"({"asset":{"version":"2.0"},"nodes":[{"name":"T","mesh":0}],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
               R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"}],)"
               R"("images":[{"uri":"../../secret.png"},{"uri":"tri.bin"},{"uri":"data:image/png;base64,iVBORw0KGgo="}],)"
               R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":")" +
               uri + R"("}]})";
    };
    writeBytes(dir + "/tri.bin", bin);
    writeBytes(dir + "/sub/tri.bin", bin);
    std::string cwdOnly = "strewel-gltf-cwd-only.bin";
    writeBytes(cwdOnly, bin);
    struct Case {
        std::string uri;
        bool read;
        std::string message;
    };
    const Case cases[] = {
        {"tri.bin", true, ""},
        {"tri%2Ebin", true, ""}, // a URI's escapes are decoded
        {"sub/tri.bin", false, "a buffer names 'sub/tri.bin', not a file beside the glTF file"},
        {"../gltf-beside/tri.bin", false, "not a file beside the glTF file"},
        {"%2E%2E/gltf-beside/tri.bin", false, "a buffer names '../gltf-beside/tri.bin'"},
        {dir + "/tri.bin", false, "not a file beside the glTF file"},
        {cwdOnly, false, "File not found"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.uri);
        std::string path = dir + "/scene.gltf", error;
        writeBytes(path, gltf(c.uri));
        Scene scene;
        bool read = readObject(path, scene, error);
        EXPECT_EQ(read, c.read) << error;
        if (c.read) {
            ASSERT_EQ(scene.layers.size(), 1u);
            EXPECT_EQ(scene.layers[0].polygons.size(), 1u);
        } else {
            EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
        }
    }
    std::filesystem::remove(cwdOnly);
}

} // namespace
} // namespace strewel
