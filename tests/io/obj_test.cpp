// Wavefront OBJ: what the reader makes of each statement, and round trips both ways.
#include "io/obj/obj.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/scene_compare.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace strewel {
namespace {

using namespace testing;

// These tests write OBJ text or in-memory scenes to a scratch directory, read them back with
// readObject and check the layers, polygons, tags and UVs that come out. Hand-written text pins
// down how each statement maps to the scene, while the round trips send a scene through
// writeObject and readObject and compare both ends. UVs are compared through cornerUvs, because
// the same picture can be stored as point values or as corner values. Point and polygon order must
// survive the trip, as the comparisons pair them by index.
const uint32_t kTXUV = 0x54585556, kSMGP = 0x534D4750;

// The UV value each polygon corner shows: its corner value, else its point's value; polygon by
// polygon in `order` (the layer's own order when empty).
std::vector<std::optional<std::pair<float, float>>> cornerUvs(const Layer &l, const VMap *map,
                                                              std::vector<uint32_t> order = {}) {
    std::vector<std::optional<std::pair<float, float>>> out;
    if (order.empty())
        for (uint32_t i = 0; i < l.polygons.size(); ++i) order.push_back(i);
    for (uint32_t i : order) {
        const uint32_t *pts = l.pointsOf(l.polygons[i]);
        for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
            std::optional<std::pair<float, float>> value;
            if (const float *v = map ? map->get(pts[k]) : nullptr) value = std::make_pair(v[0], v[1]);
            for (size_t e = 0; map && e < map->polyEntries.size(); ++e)
                if (map->polyEntries[e].poly == i && map->polyEntries[e].point == pts[k])
                    value = std::make_pair(map->polyValues[2 * e], map->polyValues[2 * e + 1]);
            out.push_back(value);
        }
    }
    return out;
}

TEST(ObjReader, ReadsEveryStatementItUses) {
    const std::string text =
        "# a comment\r\n"
        "mtllib scene.mtl\r\n"
        "o Rock\r\n"
        "v 0 0 0\r\nv 1 0 0 1.0\r\nv 1 1 0 0.5 0.5 0.5\r\nv +0 1 -0\r\n"
        "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 0.5\n"
        "vn 0 0 1\n"
        "g Left side\nusemtl Red rock\ns 3\n"
        "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
        "usemtl Moss\ns off\ng\n"
        "f -4/-5 -2/-1 -1/-2   # a seam at point 3\n"
        "l 1 2 3\n"
        "p 4\n";
    std::string path = scratchDir("obj-read") + "/in.obj", error;
    writeBytes(path, text);
    Scene scene;
    ASSERT_TRUE(readObject(path, scene, error)) << error;
    ASSERT_EQ(scene.layers.size(), 1u);
    const Layer &l = scene.layers[0];
    EXPECT_EQ(l.name, "Rock");
    ASSERT_EQ(l.points.size(), 4u);
    EXPECT_EQ(l.points[2].x, 1.0);
    EXPECT_FALSE(std::signbit(l.points[3].z)); // "-0" in the file's frame, +0 in ours, z negated
    // The quad, the triangle, the polyline as two line polygons, the point.
    ASSERT_EQ(l.polygons.size(), 5u);
    std::vector<uint32_t> counts;
    for (const Polygon &p : l.polygons) counts.push_back(p.pointCount);
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 3, 2, 2, 1}));
    EXPECT_EQ(scene.tags[size_t(l.polygons[0].surface)], "Red rock");
    EXPECT_EQ(scene.tags[size_t(l.polygons[0].part)], "Left side");
    EXPECT_EQ(scene.tags[size_t(l.polygons[1].surface)], "Moss");
    EXPECT_EQ(l.polygons[1].part, -1);
    ASSERT_EQ(l.otherTags.size(), 1u);
    EXPECT_EQ(l.otherTags[0].type, kSMGP);
    EXPECT_EQ(l.otherTags[0].valueOf, (std::vector<int32_t>{3, -1, -1, -1, -1}));
    const VMap *uv = l.findVMap(kTXUV, "UV");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->entryCount(), 4u);
    ASSERT_EQ(uv->polyEntries.size(), 1u); // point 3 (index 2) seen from the triangle
    EXPECT_EQ(uv->polyEntries[0].point, 2u);
    EXPECT_EQ(uv->polyEntries[0].poly, 1u);
    EXPECT_EQ(uv->polyValues, (std::vector<float>{0.5f, 0.5f}));
}

TEST(ObjRoundTrip, SceneToTextAndBack) {
    Scene scene;
    addCube(scene, 0, 0.1 + 1e-12, "Rock");
    addCube(scene, 3, 2.0, "Rock"); // a second layer: an object of its own
    Layer &l = scene.layers[0];
    l.polygons[2].surface = scene.tagIndex("Moss");
    l.polygons[3].part = scene.tagIndex("Bottom");
    l.otherTags.push_back({kSMGP, {1, 1, 2, -1, 7, 7}});
    VMap &uv = l.vmap(kTXUV, "Texture", 2);
    for (uint32_t p = 0; p < 8; ++p) {
        float v[2] = {p * 0.125f, 1.0f / float(p + 1)};
        uv.set(p, v);
    }
    uv.polyEntries = {{7, 2}, {6, 4}};
    uv.polyValues = {0.9f, 0.1f, 0.3f, 0.7f};
    uint32_t line[2] = {0, 7}, dot[1] = {5};
    Polygon poly;
    poly.type = 0x46414345;
    poly.pointCount = 2;
    poly.surface = scene.findTag("Rock");
    l.addPolygon(poly, line);
    poly.pointCount = 1;
    l.addPolygon(poly, dot);

    std::string path = scratchDir("obj-roundtrip") + "/out.obj", error;
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
    Scene again;
    ASSERT_TRUE(readObject(path, again, error)) << error;
    // Each layer an object, read back as a layer; points bit for bit (z is negated in the file
    // and again by the reader) and faces with their corners as they were.
    ASSERT_EQ(again.layers.size(), 2u);
    const Layer &m = again.layers[0];
    ASSERT_EQ(m.points.size(), 8u);
    ASSERT_EQ(m.polygons.size(), 8u);
    EXPECT_EQ(again.layers[1].polygons.size(), 6u);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(std::memcmp(&m.points[i], &l.points[i], sizeof(Position)), 0);
    // The polygons of no part first, each surface's together: Rock 0, 1, 4, 5 and the line and
    // the point, Moss 2, then the part's face 3.
    const std::vector<uint32_t> written = {0, 1, 4, 5, 6, 7, 2, 3};
    EXPECT_EQ(io::objPolygonOrder(scene, l), written);
    for (size_t j = 0; j < 8; ++j) {
        uint32_t i = written[j];
        const Polygon &p = l.polygons[i], &q = m.polygons[j];
        EXPECT_EQ(q.pointCount, p.pointCount);
        EXPECT_TRUE(std::equal(l.pointsOf(p), l.pointsOf(p) + p.pointCount, m.pointsOf(q)));
        EXPECT_EQ(again.tags[size_t(q.surface)], scene.tags[size_t(p.surface)]);
        EXPECT_EQ(q.part < 0 ? "" : again.tags[size_t(q.part)], p.part < 0 ? "" : scene.tags[size_t(p.part)]);
        EXPECT_EQ(m.otherTags[0].valueOf[j], i < 6 ? l.otherTags[0].valueOf[i] : -1);
    }
    // The second layer's indexes, offset by the first's points in the file, are its own again.
    EXPECT_EQ(again.layers[1].name, "Layer_4");
    EXPECT_EQ(again.layers[1].points.size(), 8u);
    EXPECT_EQ(again.layers[1].polyPoints, scene.layers[1].polyPoints);
    // Faces keep their corner UVs, seams included; line and point polygons carry none.
    std::vector<uint32_t> faces = {0, 1, 4, 5, 2, 3};
    auto before = cornerUvs(l, &uv, faces), after = cornerUvs(m, m.findVMap(kTXUV, "UV"), {0, 1, 2, 3, 6, 7});
    EXPECT_EQ(before, after);

    // Text to scene to text to scene gives the same scene.
    std::string path2 = scratchDir("obj-roundtrip2") + "/out.obj";
    Scene third;
    ASSERT_TRUE(writeObject(again, path2, error)) << error;
    ASSERT_TRUE(readObject(path2, third, error)) << error;
    EXPECT_EQ(sceneDifference(again, third), "");
}

// The same object as LightWave and as OBJ describes the same geometry.
TEST(ObjRoundTrip, LightWaveSampleThroughObj) {
    Scene lwo, obj;
    std::string error, path = scratchDir("obj-from-lwo") + "/torch.obj";
    ASSERT_TRUE(readObject(testdataPath("lwo/torch.lwo"), lwo, error)) << error;
    ASSERT_TRUE(writeObject(lwo, path, error)) << error;
    ASSERT_TRUE(readObject(path, obj, error)) << error;
    const Layer &a = lwo.layers[0], &b = obj.layers[0];
    ASSERT_EQ(a.points.size(), b.points.size());
    ASSERT_EQ(a.polygons.size(), b.polygons.size());
    for (size_t i = 0; i < a.points.size(); ++i) EXPECT_EQ(std::memcmp(&a.points[i], &b.points[i], sizeof(Position)), 0);
    // The OBJ lists the polygons part by part and surface by surface.
    std::vector<uint32_t> written = io::objPolygonOrder(lwo, a);
    for (size_t j = 0; j < written.size(); ++j) {
        const Polygon &p = a.polygons[written[j]], &q = b.polygons[j];
        ASSERT_EQ(p.pointCount, q.pointCount);
        EXPECT_TRUE(std::equal(a.pointsOf(p), a.pointsOf(p) + p.pointCount, b.pointsOf(q)));
        EXPECT_EQ(lwo.tags[size_t(p.surface)], obj.tags[size_t(q.surface)]);
        EXPECT_EQ(lwo.tags[size_t(p.part)], obj.tags[size_t(q.part)]);
    }
    EXPECT_EQ(cornerUvs(a, &a.vmaps[0], written), cornerUvs(b, b.findVMap(kTXUV, "UV")));
}

} // namespace
} // namespace strewel

namespace strewel {
namespace {

// Line ends as different tools write them: LF, CRLF, or a lone CR; a file mixing them too.
TEST(ObjReader, AcceptsEveryLineEnd) {
    const std::string lines[] = {"# three points and a face", "v 0 0 0", "v 1 0 0", "v 0 1 0", "usemtl Leaf", "f 1 2 3"};
    std::string dir = testing::scratchDir("obj-line-ends");
    for (const char *end : {"\n", "\r\n", "\r", "mixed"}) {
        SCOPED_TRACE(std::string(end) == "mixed" ? "mixed" : std::to_string(std::strlen(end)) + " byte end");
        std::string text;
        for (size_t i = 0; i < std::size(lines); ++i)
            text += lines[i] + (std::string(end) == "mixed" ? (i % 3 == 0 ? "\r" : i % 3 == 1 ? "\r\n" : "\n") : end);
        std::string path = dir + "/leaf.obj", error;
        testing::writeBytes(path, text);
        Scene scene;
        ASSERT_TRUE(readObject(path, scene, error)) << error;
        ASSERT_EQ(scene.layers.size(), 1u);
        EXPECT_EQ(scene.layers[0].points.size(), 3u);
        ASSERT_EQ(scene.layers[0].polygons.size(), 1u);
        EXPECT_EQ(scene.tags.at(size_t(scene.layers[0].polygons[0].surface)), "Leaf");
    }
}

} // namespace
} // namespace strewel
