// Instanced glb output: the source mesh once, one node with EXT_mesh_gpu_instancing whose
// per-instance arrays hold the transforms (in views with no vertex target), and nothing of it
// when there are no instances.
#include "io/gltf/glb.h"
#include "tests/io/glb_scene.h"
#include "tests/support/glb_parse.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace strewel {
namespace {

using namespace testing;
using nlohmann::json;

// Builds a transform whose rotation is a quaternion in x, y, z, w order. For an angle of 0.5 the
// half angle is 0.25, which gives y = 0.247 and w = 0.969. An angle of 0 gives exactly 0, 0, 0, 1,
// the identity, which the test of left-out defaults relies on.
io::InstanceTrs trs(double tx, double ty, double tz, double angle, double sx, double sy, double sz) {
    io::InstanceTrs t;
    t.translation[0] = tx, t.translation[1] = ty, t.translation[2] = tz;
    // A turn about Y by `angle`.
    t.rotation[0] = 0, t.rotation[1] = std::sin(angle / 2), t.rotation[2] = 0, t.rotation[3] = std::cos(angle / 2);
    t.scale[0] = sx, t.scale[1] = sy, t.scale[2] = sz;
    return t;
}

// Instances of `source` at these transforms (which must outlive them).
io::GlbInstances instancesOf(const Layer &source, const std::vector<io::InstanceTrs> &transforms) {
    io::GlbInstances instances;
    instances.source = &source;
    instances.transforms = transforms.data();
    instances.count = transforms.size();
    return instances;
}

// The result of one encoding. When ok is false, glb stays empty and error is what to print, so
// tests assert ok before they look into glb.
struct Written {
    ParsedGlb glb;
    bool ok = false;
    std::string error;
};

// Encodes in memory and parses the bytes back, so the tests judge what a reader would find in the
// file. A null instances pointer asks for the scene alone.
Written encode(const Scene &scene, const io::GlbInstances *instances) {
    Written w;
    std::vector<uint8_t> bytes;
    w.ok = io::encodeGlb(scene, bytes, w.error, instances);
    if (w.ok) w.glb = parseGlbBytes(std::string(bytes.begin(), bytes.end()));
    return w;
}

TEST(GlbInstances, OneNodeDrawsTheSourceAtEveryTransform) {
    Scene scene;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    Scene sourceScene;
    Layer &source = addCube(sourceScene, 0, 0.5, "Rock");
    source.name = "ignored";
    std::vector<io::InstanceTrs> transforms = {trs(1, 2, 3, 0.5, 1, 1, 1), trs(-4, 0, 0.25, 2.0, 0.5, 2, 1.5),
                                               trs(0, 0, 0, 0, -1, -1, -1)};
    io::GlbInstances instances = instancesOf(source, transforms);

    Written w = encode(scene, &instances);
    ASSERT_TRUE(w.ok) << w.error;
    const json &g = w.glb.gltf;
    ASSERT_EQ(g["extensionsUsed"], json::array({"EXT_mesh_gpu_instancing"}));
    // A reader without the extension refuses the file rather than show one copy at the origin.
    EXPECT_EQ(g["extensionsRequired"], json::array({"EXT_mesh_gpu_instancing"}));
    ASSERT_EQ(g["nodes"].size(), 2u);
    ASSERT_EQ(g["meshes"].size(), 2u);
    EXPECT_EQ(g["scenes"][0]["nodes"], json::array({0, 1}));
    const json &node = g["nodes"][1];
    EXPECT_EQ(node["name"], "Clones (3 instances)"); // for a reader that shows names but draws one copy
    EXPECT_EQ(node["mesh"], 1);
    EXPECT_EQ(g["meshes"][1]["name"], "Clones");
    const json &attributes = node["extensions"]["EXT_mesh_gpu_instancing"]["attributes"];
    ASSERT_TRUE(attributes.contains("TRANSLATION") && attributes.contains("ROTATION") && attributes.contains("SCALE"));

    struct Attribute {
        const char *name;
        const char *type;
        size_t components;
    } expected[] = {{"TRANSLATION", "VEC3", 3}, {"ROTATION", "VEC4", 4}, {"SCALE", "VEC3", 3}};
    for (const Attribute &a : expected) {
        SCOPED_TRACE(a.name);
        size_t index = attributes[a.name];
        const json &accessor = g["accessors"][index];
        EXPECT_EQ(accessor["count"], transforms.size());
        EXPECT_EQ(accessor["type"], a.type);
        EXPECT_EQ(accessor["componentType"], 5126);
        EXPECT_FALSE(g["bufferViews"][accessor["bufferView"].get<size_t>()].contains("target"));
        std::vector<float> values = w.glb.accessor<float>(index);
        ASSERT_EQ(values.size(), transforms.size() * a.components);
        for (size_t i = 0; i < transforms.size(); ++i) {
            const double *want = a.components == 4 ? transforms[i].rotation
                                 : std::string(a.name) == "SCALE" ? transforms[i].scale
                                                                   : transforms[i].translation;
            for (size_t k = 0; k < a.components; ++k)
                EXPECT_NEAR(values[i * a.components + k], want[k], 1e-6) << "instance " << i;
        }
    }
    std::vector<float> rotations = w.glb.accessor<float>(attributes["ROTATION"]);
    for (size_t i = 0; i < transforms.size(); ++i) {
        const float *q = &rotations[4 * i];
        EXPECT_NEAR(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3], 1.0f, 1e-6f);
    }

    // The source mesh is the cube as a layer would be written: 6 quads, z negated.
    const json &primitive = g["meshes"][1]["primitives"][0];
    EXPECT_EQ(g["accessors"][primitive["indices"].get<size_t>()]["count"], 36);
    EXPECT_EQ(g["accessors"][primitive["attributes"]["POSITION"].get<size_t>()]["max"], json::array({0.5, 0.5, 0.5}));
}

// Many instances go in batches by where they stand: one instancing node a batch of at most 4,096,
// the children of one "Clones" node, each batch a rectangle of the ground apart from the others,
// every instance in one of them. A crowded corner is cut as finely as it needs.
TEST(GlbInstances, ManyInstancesAreBatchedByArea) {
    Scene scene;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    Scene sourceScene;
    Layer &source = addCube(sourceScene, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms;
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 100; ++j) transforms.push_back(trs(i * 2.0, 0.5, j * 1.0, 0.1 * i, 1, 1, 1));
    for (int k = 0; k < 6000; ++k) transforms.push_back(trs(3.0 + 0.001 * k, 0, 4.0 + 0.0007 * (k % 13), 0, 1, 1, 1));
    io::GlbInstances instances = instancesOf(source, transforms);

    Written w = encode(scene, &instances);
    ASSERT_TRUE(w.ok) << w.error;
    const json &g = w.glb.gltf;
    ASSERT_EQ(g["scenes"][0]["nodes"].size(), 2u);
    const json &clones = g["nodes"][g["scenes"][0]["nodes"][1].get<size_t>()];
    EXPECT_EQ(clones["name"], "Clones");
    EXPECT_FALSE(clones.contains("mesh"));
    const size_t total = transforms.size();
    ASSERT_GE(clones["children"].size(), (total + 4095) / 4096);
    std::multiset<std::pair<float, float>> seen;
    struct Box {
        float lo[2], hi[2];
    };
    std::vector<Box> boxes;
    for (const json &child : clones["children"]) {
        const json &node = g["nodes"][child.get<size_t>()];
        EXPECT_EQ(node["mesh"], 1);
        std::vector<float> t = w.glb.accessor<float>(node["extensions"]["EXT_mesh_gpu_instancing"]["attributes"]["TRANSLATION"]);
        ASSERT_LE(t.size() / 3, 4096u);
        ASSERT_GT(t.size(), 0u);
        Box box{{t[0], t[2]}, {t[0], t[2]}};
        for (size_t i = 0; i < t.size(); i += 3) {
            seen.insert({t[i], t[i + 2]});
            for (int k = 0; k < 2; ++k) {
                box.lo[k] = std::min(box.lo[k], t[i + 2 * size_t(k)]);
                box.hi[k] = std::max(box.hi[k], t[i + 2 * size_t(k)]);
            }
        }
        boxes.push_back(box);
    }
    std::multiset<std::pair<float, float>> expected;
    for (const io::InstanceTrs &t : transforms) expected.insert({float(t.translation[0]), float(t.translation[2])});
    EXPECT_TRUE(seen == expected);
    // Batches meet at most along a line of instances: no two overlap with room inside both.
    for (size_t a = 0; a < boxes.size(); ++a)
        for (size_t b = a + 1; b < boxes.size(); ++b) {
            bool apart = false;
            for (int k = 0; k < 2; ++k)
                apart = apart || boxes[a].hi[k] <= boxes[b].lo[k] || boxes[b].hi[k] <= boxes[a].lo[k];
            EXPECT_TRUE(apart) << "batches " << a << " and " << b;
        }
}

// No instance, or a source with nothing to draw: the file is the plain scene, byte for byte.
TEST(GlbInstances, NothingToInstanceWritesThePlainScene) {
    Scene scene, bare;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    // The source is a layer of the encoded scene itself. It is drawn as an ordinary mesh in both
    // files, and naming it as a source must not add another copy.
    Layer &source = addCube(scene, 1, 0.5);
    bare.layer(0).addPoint({1, 2, 3}); // a point in no polygon
    std::vector<io::InstanceTrs> one = {trs(1, 0, 0, 0, 1, 1, 1)};

    // withNone is used for both rounds of the loop, so the second comparison also needs encodeGlb
    // to replace what the vector held instead of appending to it.
    std::vector<uint8_t> plain, withNone;
    std::string error;
    ASSERT_TRUE(io::encodeGlb(scene, plain, error)) << error;
    // Has a source but leaves transforms and count at their defaults. The faceless one below is
    // the reverse case: one transform, but a source without polygons.
    io::GlbInstances none;
    none.source = &source;
    io::GlbInstances faceless;
    faceless.source = &bare.layers[0];
    faceless.transforms = one.data();
    faceless.count = one.size();
    for (const io::GlbInstances *instances : {&none, &faceless}) {
        ASSERT_TRUE(io::encodeGlb(scene, withNone, error, instances)) << error;
        EXPECT_EQ(withNone, plain);
    }
}

// Every corner a mesh draws, in the order its primitives list them: the bytes of each of its
// vertex's attributes and morph displacements, with the primitive's material and mode. Two
// meshes with the same list draw the same, however they are cut into primitives.
std::vector<std::string> drawnCorners(const ParsedGlb &glb, const json &mesh) {
    // Vertex numbers are left out of the strings on purpose. Splitting a mesh renumbers its
    // vertices, and the lists must still compare equal.
    std::vector<std::string> corners;
    for (const json &primitive : mesh["primitives"]) {
        const json &indices = glb.gltf["accessors"][primitive["indices"].get<size_t>()];
        std::vector<uint32_t> elements;
        // The two files may store indices in different widths. Both are widened to 32 bits so that
        // the rest of the function treats them alike.
        if (indices["componentType"] == 5123) {
            std::vector<uint16_t> shorts = glb.accessor<uint16_t>(primitive["indices"]);
            elements.assign(shorts.begin(), shorts.end());
        } else {
            elements = glb.accessor<uint32_t>(primitive["indices"]);
        }
        // Attributes are gathered in the order of the JSON object's sorted keys, and morph targets
        // follow in list order, so two files with the same attributes yield strings in the same
        // layout.
        std::vector<std::pair<std::string, std::vector<float>>> arrays;
        for (const auto &[name, index] : primitive["attributes"].items())
            arrays.push_back({name, glb.accessor<float>(index)});
        for (const json &target : primitive.value("targets", json::array()))
            arrays.push_back({"target", glb.accessor<float>(target["POSITION"])});
        size_t vertices = glb.gltf["accessors"][primitive["attributes"]["POSITION"].get<size_t>()]["count"];
        // A primitive without a material gets -1, which no material index can equal, so a lost
        // material shows as a difference.
        std::string head = primitive.value("material", json(-1)).dump() + " " + primitive["mode"].dump();
        for (uint32_t e : elements) {
            std::string corner = head;
            for (const auto &[name, values] : arrays) {
                // The component count follows from the array's length: 24 floats over 8 vertices
                // make a width of 3, thus 12 bytes per corner. The bytes are compared exactly, so
                // even 0 and -0 count as different.
                size_t width = values.size() / vertices;
                corner += " " + name + ":" + std::string(reinterpret_cast<const char *>(&values[e * width]), width * 4);
            }
            corners.push_back(corner);
        }
    }
    return corners;
}

struct LayoutCase {
    std::string name;
    std::function<void(Scene &)> make;
    bool splits; // the first layer's mesh needs more than one primitive
    // GoogleTest finds this by argument-dependent lookup and prints the name where it would
    // otherwise dump the parameter's bytes.
    friend void PrintTo(const LayoutCase &c, std::ostream *os) { *os << c.name; }
};

// A ground of 260 x 260 quads: 68,121 points, more than one primitive of 16-bit indices holds.
void bigGround(Scene &scene) { addQuadGrid(scene, 0, 260, 260, 0.1); }

// The same ground with a UV map, a weight map and a morph over every point.
void bigGroundWithMaps(Scene &scene) {
    // The last argument of each vmap call is the number of values per point and must match the
    // arrays passed to set below.
    Layer &l = addQuadGrid(scene, 0, 260, 260, 0.1);
    l.vmap(0x54585556, "Texture", 2);
    l.vmap(0x57474854, "wet", 1);
    l.vmap(0x4D4F5246, "Rise", 3);
    for (uint32_t p = 0; p < l.points.size(); ++p) {
        // A row of 260 quads has 261 points, so p % 261 is the column and p / 261 the row: point
        // 262 gets u = v = 1/260. The weights repeat after 7 points and the rises after 5, so the
        // pair repeats only after 35, and a vertex given a neighbour's values is noticed.
        float uv[2] = {float(p % 261) / 260.0f, float(p / 261) / 260.0f}, wet[1] = {float(p % 7) / 7.0f},
              rise[3] = {0, float(p % 5) * 0.01f, 0};
        // The lookup result is used without a null check: type and name must be those given to
        // vmap above.
        l.findVMap(0x54585556, "Texture")->set(p, uv);
        l.findVMap(0x57474854, "wet")->set(p, wet);
        l.findVMap(0x4D4F5246, "Rise")->set(p, rise);
    }
}

// 70,000 points that no polygon uses, beside one triangle.
void manyLonePoints(Scene &scene) {
    // With the triangle's corners the layer has 70,003 points, more than 16-bit indices can
    // number, though its polygon uses just three.
    addPolygon(scene, 0, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
    for (int i = 0; i < 70000; ++i) scene.layer(0).addPoint({double(i % 300), double(i / 300), 0.5});
}

class InstancedLayout : public ::testing::TestWithParam<LayoutCase> {};

// A file with instances holds its indices in 16 bits, its groups split into primitives of at most
// 65,535 vertices (never the index 65535), and draws every corner as the file without them does.
TEST_P(InstancedLayout, SixteenBitPiecesDrawWhatOnePrimitiveDraws) {
    Scene scene;
    GetParam().make(scene);
    Scene rocks;
    Layer &source = addCube(rocks, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms = {trs(1, 0, 0, 0.5, 1, 1, 1), trs(2, 0, 0, 1.0, 2, 2, 2)};
    io::GlbInstances instances = instancesOf(source, transforms);
    Written plain = encode(scene, nullptr), instanced = encode(scene, &instances);
    ASSERT_TRUE(plain.ok && instanced.ok) << plain.error << instanced.error;
    const json &p = plain.glb.gltf, &g = instanced.glb.gltf;
    ASSERT_EQ(g["meshes"].size(), p["meshes"].size() + 1);
    EXPECT_EQ(g["meshes"][0]["primitives"].size() > p["meshes"][0]["primitives"].size(), GetParam().splits);
    for (size_t m = 0; m < g["meshes"].size(); ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        for (const json &primitive : g["meshes"][m]["primitives"]) {
            const json &indices = g["accessors"][primitive["indices"].get<size_t>()];
            EXPECT_EQ(indices["componentType"], 5123);
            EXPECT_LE(g["accessors"][primitive["attributes"]["POSITION"].get<size_t>()]["count"], 65535);
            std::vector<uint16_t> elements = instanced.glb.accessor<uint16_t>(primitive["indices"]);
            EXPECT_EQ(std::set<uint16_t>(elements.begin(), elements.end()).count(65535), 0u);
            EXPECT_EQ(g["bufferViews"][indices["bufferView"].get<size_t>()]["byteOffset"].get<size_t>() % 4, 0u);
        }
        if (m < p["meshes"].size()) {
            EXPECT_EQ(g["meshes"][m]["name"], p["meshes"][m]["name"]);
            EXPECT_EQ(g["meshes"][m].value("extras", json()), p["meshes"][m].value("extras", json()));
            EXPECT_EQ(drawnCorners(instanced.glb, g["meshes"][m]), drawnCorners(plain.glb, p["meshes"][m]));
        }
    }
}

// GoogleTest accepts just letters, digits and underscores in parameter names, so the readable
// names with spaces go through testNameOf.
INSTANTIATE_TEST_SUITE_P(Scenes, InstancedLayout,
                         ::testing::Values(LayoutCase{"test scene", [](Scene &s) { s = glbTestScene(); }, false},
                                           LayoutCase{"big ground", bigGround, true},
                                           LayoutCase{"big ground with maps", bigGroundWithMaps, true},
                                           LayoutCase{"many lone points", manyLonePoints, true}),
                         [](const auto &info) { return testNameOf(info.param.name); });

// A rotation or scale that no instance changes from the extension's default is left out; the
// translation is always there.
TEST(GlbInstances, DefaultRotationAndScaleAreLeftOut) {
    struct Case {
        const char *name;
        std::vector<io::InstanceTrs> transforms;
        std::set<std::string> attributes;
    } cases[] = {
        {"moved only", {trs(1, 0, 0, 0, 1, 1, 1), trs(0, 2, 0, 0, 1, 1, 1)}, {"TRANSLATION"}},
        {"turned", {trs(1, 0, 0, 0, 1, 1, 1), trs(0, 2, 0, 0.5, 1, 1, 1)}, {"TRANSLATION", "ROTATION"}},
        {"scaled", {trs(1, 0, 0, 0, 1, 1, 1), trs(0, 2, 0, 0, 1, 1, 0.5)}, {"TRANSLATION", "SCALE"}},
        {"mirrored", {trs(1, 0, 0, 0, -1, 1, 1)}, {"TRANSLATION", "SCALE"}},
        {"at the origin", {trs(0, 0, 0, 0, 1, 1, 1)}, {"TRANSLATION"}},
    };
    Scene scene, rocks;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    Layer &source = addCube(rocks, 0, 0.5, "Rock");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        io::GlbInstances instances = instancesOf(source, c.transforms);
        Written w = encode(scene, &instances);
        ASSERT_TRUE(w.ok) << w.error;
        const json &attributes = w.glb.gltf["nodes"][1]["extensions"]["EXT_mesh_gpu_instancing"]["attributes"];
        std::set<std::string> names;
        for (const auto &[name, index] : attributes.items()) names.insert(name);
        EXPECT_EQ(names, c.attributes);
        std::vector<float> translations = w.glb.accessor<float>(attributes["TRANSLATION"]);
        for (size_t i = 0; i < c.transforms.size(); ++i)
            for (int k = 0; k < 3; ++k) EXPECT_EQ(translations[3 * i + size_t(k)], float(c.transforms[i].translation[k]));
    }
}

} // namespace
} // namespace strewel
