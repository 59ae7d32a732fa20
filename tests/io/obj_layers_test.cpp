// OBJ objects and groups as layers, and the forms of text other tools write that the reader takes.
#include "io/lwo/surface_looks.h"
#include "io/object_file.h"
#include "tests/io/obj_scene.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel {
namespace {

using namespace testing;

Scene readText(const std::string &name, const std::string &text) {
    std::string path = scratchDir("obj-layers") + "/" + name + ".obj", error;
    writeBytes(path, text);
    Scene scene;
    EXPECT_TRUE(readObject(path, scene, error)) << name << ": " << error;
    return scene;
}

// Each layer as "name: points/polygons", in order.
std::vector<std::string> layerList(const Scene &scene) {
    std::vector<std::string> out;
    for (const Layer &l : scene.layers)
        out.push_back(l.name + ": " + std::to_string(l.points.size()) + "/" + std::to_string(l.polygons.size()));
    return out;
}

TEST(ObjLayers, ObjectsOrElseGroupsAreLayersInFileOrder) {
    const std::string quad = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";
    struct Case {
        const char *name;
        std::string text;
        std::vector<std::string> layers;
    };
    const Case cases[] = {
        {"no objects or groups", quad + "f 1 2 3 4\n", {": 4/1"}},
        // As Blender writes it: each object lists its own vertices, indexes count over the file.
        {"objects", "o Hill\n" + quad + "f 1 2 3\no Pebble\n" + quad + "f 5 6 7 8\n", {"Hill: 4/1", "Pebble: 4/1"}},
        // Groups name parts inside an object; an object named twice is two layers.
        {"groups inside objects", "o A\n" + quad + "g top\nf 1 2 3\ng side\nf 1 3 4\no A\nv 2 2 2\np -1\n",
         {"A: 4/2", "A: 1/1"}},
        // Every vertex first, then the groups' faces: each group takes the vertices it uses.
        {"groups after the vertices", quad + "g left\nf 1 2 3\ng right\nf 1 3 4\ng left\nl 1 2\n",
         {"left: 3/2", "right: 3/1"}},
        // What comes before the first name is an unnamed layer; a bare "g" goes back to it.
        {"faces before the first group", quad + "f 1 2 3\ng stone\nf 2 3 4\ng\np 4\n", {": 4/2", "stone: 3/1"}},
        // A face may use a vertex another object listed: its layer gets its own copy.
        {"a vertex of another object", "o A\n" + quad + "f 1 2 3\no B\nv 5 5 5\nf 3 4 5\n", {"A: 4/1", "B: 3/1"}},
        // An object with nothing in it makes no layer; vertices no face uses stay as points.
        {"empty object and unused vertices", "o Nothing\no Dots\n" + quad, {"Dots: 4/0"}},
        {"unused vertices of a grouped file", quad + "g only\nf 1 2 3\n", {"only: 4/1"}},
        // Statements indented by blanks are statements all the same.
        {"indented object", "  o Rock\n\t" + quad + " f 1 2 3\n", {"Rock: 4/1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = readText("layers", c.text);
        EXPECT_EQ(layerList(scene), c.layers);
        for (size_t i = 0; i < scene.layers.size(); ++i) EXPECT_EQ(scene.layers[i].number, int(i));
    }
}

// A copied vertex keeps its position, a group keeps naming its polygons' part, and each layer
// has its own UV map over its own points.
TEST(ObjLayers, LayersKeepPositionsPartsAndTheirOwnUvs) {
    Scene scene = readText("parts", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                    "g left\nf 1/1 2/2 3/3\ng right\nf 3/3 4/4 1/1\n");
    ASSERT_EQ(scene.layers.size(), 2u);
    const Layer &right = scene.layers[1];
    ASSERT_EQ(right.points.size(), 3u);
    EXPECT_EQ(right.points[0].x, 1.0); // vertex 3, the first this layer used
    EXPECT_EQ(right.points[0].y, 1.0);
    EXPECT_EQ(scene.tags.at(size_t(right.polygons[0].part)), "right");
    const VMap *uv = right.findVMap(0x54585556, "UV");
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->entryCount(), 3u);
    EXPECT_EQ(uv->get(1)[0], 0.0f); // vertex 4's coordinate (0, 1)
    EXPECT_EQ(uv->get(1)[1], 1.0f);
}

// Text as other tools write it: a byte-order mark, numbers too small for a double, signed indexes.
TEST(ObjReader, TakesWhatOtherToolsWrite) {
    Scene marked = readText("bom", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(marked.layers.size(), 1u);
    EXPECT_EQ(marked.layers[0].points.size(), 3u);
    ASSERT_EQ(marked.layers[0].polygons.size(), 1u);

    Scene tiny = readText("underflow", "v 1e-400 -1e-400 4.9e-324\nv 1 0 0\nv 0 1 0\nf +1 +2 -1\n");
    ASSERT_EQ(tiny.layers.size(), 1u);
    const Layer &l = tiny.layers[0];
    EXPECT_EQ(l.points[0].x, 0.0);
    EXPECT_TRUE(std::signbit(l.points[0].y));
    EXPECT_LT(l.points[0].z, 0.0); // the smallest denormal, as written (z negated into our frame)
    ASSERT_EQ(l.polygons.size(), 1u);
    EXPECT_EQ(std::vector<uint32_t>(l.pointsOf(l.polygons[0]), l.pointsOf(l.polygons[0]) + 3),
              (std::vector<uint32_t>{2, 1, 0})); // the corners the other way round, as z is negated
}

// The materials' colours come from the .mtl beside the file: our own OBJ's colours read back as
// the surfaces' colours they were written from, Blender's Kd as it wrote them; a material file
// named by a path elsewhere is not read.
TEST(ObjMaterials, ColoursComeFromTheMtlBesideTheFile) {
    std::string dir = scratchDir("obj-materials"), path = dir + "/scene.obj", error;
    ASSERT_TRUE(writeObject(objTestScene(), path, error)) << error;
    Scene ours, blender;
    ASSERT_TRUE(readObject(path, ours, error)) << error;
    io::SurfaceLook stone = io::surfaceLook(ours, "Stone");
    ASSERT_TRUE(stone.hasColour);
    EXPECT_EQ(std::vector<float>(stone.colour, stone.colour + 3), (std::vector<float>{0.25f, 0.5f, 1.0f}));
    EXPECT_FALSE(io::surfaceLook(ours, "Moss").hasColour);

    ASSERT_TRUE(readObject(testdataPath("gltf/hill_pebble.obj"), blender, error)) << error;
    io::SurfaceLook moss = io::surfaceLook(blender, "Moss");
    ASSERT_TRUE(moss.hasColour);
    EXPECT_EQ(std::vector<float>(moss.colour, moss.colour + 3), (std::vector<float>{0.2f, 0.5f, 0.1f}));

    std::filesystem::create_directories(dir + "/elsewhere");
    writeBytes(dir + "/elsewhere/far.mtl", "newmtl Leaf\nKd 1 0 0\n");
    writeBytes(dir + "/near.mtl", "newmtl Leaf\nKd 0 1 0\n");
    for (const char *library : {"elsewhere/far.mtl", "../obj-materials/near.mtl", "missing.mtl", "near.mtl"}) {
        std::string leaf = dir + "/leaf.obj";
        writeBytes(leaf, std::string("mtllib ") + library + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl Leaf\nf 1 2 3\n");
        Scene scene;
        ASSERT_TRUE(readObject(leaf, scene, error)) << error;
        EXPECT_EQ(io::surfaceLook(scene, "Leaf").hasColour, library == std::string("near.mtl")) << library;
    }
}

} // namespace
} // namespace strewel
