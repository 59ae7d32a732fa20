// Instanced glb output: the source mesh once, one node with EXT_mesh_gpu_instancing whose
// per-instance arrays hold the transforms (in views with no vertex target), and nothing of it
// when there are no instances.
#include "io/gltf/glb.h"
#include "tests/support/glb_parse.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace strewel {
namespace {

using namespace testing;
using nlohmann::json;

io::InstanceTrs trs(double tx, double ty, double tz, double angle, double sx, double sy, double sz) {
    io::InstanceTrs t;
    t.translation[0] = tx, t.translation[1] = ty, t.translation[2] = tz;
    // A turn about Y by `angle`.
    t.rotation[0] = 0, t.rotation[1] = std::sin(angle / 2), t.rotation[2] = 0, t.rotation[3] = std::cos(angle / 2);
    t.scale[0] = sx, t.scale[1] = sy, t.scale[2] = sz;
    return t;
}

struct Written {
    ParsedGlb glb;
    bool ok = false;
    std::string error;
};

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
    io::GlbInstances instances;
    instances.source = &source;
    instances.transforms = transforms.data();
    instances.count = transforms.size();

    Written w = encode(scene, &instances);
    ASSERT_TRUE(w.ok) << w.error;
    const json &g = w.glb.gltf;
    ASSERT_EQ(g["extensionsUsed"], json::array({"EXT_mesh_gpu_instancing"}));
    EXPECT_FALSE(g.contains("extensionsRequired")); // a reader without it still shows one copy
    ASSERT_EQ(g["nodes"].size(), 2u);
    ASSERT_EQ(g["meshes"].size(), 2u);
    EXPECT_EQ(g["scenes"][0]["nodes"], json::array({0, 1}));
    const json &node = g["nodes"][1];
    EXPECT_EQ(node["name"], "Clones");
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

// No instance, or a source with nothing to draw: the file is the plain scene, byte for byte.
TEST(GlbInstances, NothingToInstanceWritesThePlainScene) {
    Scene scene, bare;
    addQuadGrid(scene, 0, 2, 2, 1.0);
    Layer &source = addCube(scene, 1, 0.5);
    bare.layer(0).addPoint({1, 2, 3}); // a point in no polygon
    std::vector<io::InstanceTrs> one = {trs(1, 0, 0, 0, 1, 1, 1)};

    std::vector<uint8_t> plain, withNone;
    std::string error;
    ASSERT_TRUE(io::encodeGlb(scene, plain, error)) << error;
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

} // namespace
} // namespace strewel
