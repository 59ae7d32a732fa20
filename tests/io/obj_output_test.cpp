// OBJ output: an object per layer, groups and materials per surface, the .mtl beside it, normals
// where faces are smoothed or a normal map gives them, and the two files written as one.
#include "io/obj/obj.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/obj_scene.h"
#include "tests/support/obj_text.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>

namespace strewel {
namespace {

using namespace testing;

TEST(ObjOutput, ObjectsGroupsMaterialsAndTheirFile) {
    Scene scene = objTestScene();
    std::string dir = scratchDir("obj-output"), path = dir + "/scene.obj", error;
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
    ObjText obj = parseObjText(readBytes(path));
    EXPECT_EQ(obj.lines[1], "mtllib scene.mtl");
    EXPECT_EQ(obj.objects, (std::vector<std::string>{"Boulder", "Layer_2", "Layer_3"}));
    // Each object restates its material; the line of layer 3 has a surface of its own. No polygon
    // has a part, so there is no group line at all (a bare "g" is what some readers warn about).
    EXPECT_EQ(obj.materials, (std::vector<std::string>{"Stone", "Moss", "Bare", "Default"}));
    EXPECT_TRUE(obj.groups.empty());
    EXPECT_EQ(readBytes(dir + "/scene.mtl"), "# Strewel materials\n"
                                             "\nnewmtl Stone\nKd 0.25 0.5 1\n"
                                             "\nnewmtl Moss\n"
                                             "\nnewmtl Bare\n"
                                             "\nnewmtl Default\n");
    // The output reads back as it was: an object a layer, no polygon with a part.
    Scene again;
    ASSERT_TRUE(readObject(path, again, error)) << error;
    ASSERT_EQ(again.layers.size(), 3u);
    const size_t polygons[] = {6, 4, 7};
    for (size_t l = 0; l < 3; ++l) {
        ASSERT_EQ(again.layers[l].polygons.size(), polygons[l]);
        for (const Polygon &poly : again.layers[l].polygons) EXPECT_EQ(poly.part, -1);
    }
    EXPECT_EQ(again.tags[size_t(again.layers[1].polygons[0].surface)], "Moss");
}

TEST(ObjOutput, NormalsWhereFacesAreSmoothedOrMapped) {
    Scene scene = objTestScene();
    std::string path = scratchDir("obj-normals") + "/scene.obj", error;
    ASSERT_TRUE(writeObject(scene, path, error)) << error;
    ObjText obj = parseObjText(readBytes(path));
    ASSERT_EQ(obj.faces.size(), 6u + 4u + 7u);

    // Every face corner has a normal (the line none), a unit vector.
    for (const ObjText::Face &face : obj.faces)
        for (const auto &[v, vn] : face.corners) {
            ASSERT_EQ(vn >= 0, face.key == 'f');
            if (vn < 0) continue;
            ASSERT_LT(size_t(vn), obj.normals.size());
            const auto &n = obj.normals[size_t(vn)];
            EXPECT_NEAR(n[0] * n[0] + n[1] * n[1] + n[2] * n[2], 1.0, 1e-6);
        }
    struct LayerCase {
        const char *what;
        size_t firstFace;
        size_t layer;
        size_t normalLines; // vn lines the layer's faces use
    };
    const LayerCase layers[] = {
        {"a cube smoothed at 89.5 degrees keeps its edges: each corner has its face's normal", 0, 0, 24},
        {"a flat smoothed grid: one normal per point, all up", 6, 1, 9},
        // 8 point values, the corner value, and its point's value again for that point's next corner
        {"a normal map: its values, a corner value where it has one", 10, 2, 10},
    };
    for (const LayerCase &c : layers) {
        SCOPED_TRACE(c.what);
        const Layer &l = scene.layers[c.layer];
        std::set<long> used;
        for (size_t i = 0; i < l.polygons.size() && l.polygons[i].pointCount >= 3; ++i) {
            // The file's frame has z negated and a face's corners the other way round.
            const ObjText::Face &face = obj.faces[c.firstFace + i];
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
                long vn = face.corners[l.polygons[i].pointCount - 1 - k].second;
                used.insert(vn);
                const auto &n = obj.normals[size_t(vn)];
                std::array<double, 3> expected = polygonNormal(l, l.polygons[i]);
                if (c.layer == 2) {
                    uint32_t point = l.pointsOf(l.polygons[i])[k];
                    const float *value = l.vmaps[0].get(point);
                    if (i == 2 && k == 1) value = l.vmaps[0].polyValues.data();
                    expected = {value[0], value[1], value[2]};
                }
                expected[2] = -expected[2];
                for (int d = 0; d < 3; ++d) EXPECT_NEAR(n[size_t(d)], expected[size_t(d)], 1e-6) << "face " << i << " corner " << k;
            }
        }
        EXPECT_EQ(used.size(), c.normalLines);
    }
    EXPECT_EQ(obj.normals.size(), 24u + 9u + 10u) << "a vn line no face uses";
}

// A roof of two faces bent by 90 degrees: its ridge is smoothed when the surface's smoothing
// angle is wider than the bend, creased when narrower, and has no normals without smoothing.
TEST(ObjOutput, TheSmoothingAngleDecidesWhatIsSmoothed) {
    struct Case {
        float angle;
        bool normals;
        bool ridgeSmoothed;
    };
    // Angles are in radians and the bend is pi / 2, about 1.571: 1.6 is wider and 1.5 narrower. At
    // 0 the description is written without a smoothing angle.
    const Case cases[] = {{1.6f, true, true}, {1.5f, true, false}, {0.0f, false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angle);
        Scene scene;
        scene.sourceForm = 0x4C574F32u; // LWO2
        Layer &roof = scene.layer(0);
        for (Position p : {Position{-1, -1, 0}, Position{0, 0, 0}, Position{1, -1, 0}, Position{-1, -1, 1},
                           Position{0, 0, 1}, Position{1, -1, 1}})
            roof.addPoint(p);
        Polygon face;
        face.type = 0x46414345u;
        face.pointCount = 4;
        face.surface = scene.tagIndex("Roof");
        // Both faces use the same two ridge points, 1 and 4, and run along the ridge in opposite
        // directions, so they face the same side of the roof.
        const uint32_t left[4] = {0, 3, 4, 1}, right[4] = {1, 4, 5, 2}; // facing up-left and up-right
        roof.addPolygon(face, left);
        roof.addPolygon(face, right);
        scene.carried.push_back({surfaceDescription("Roof", nullptr, c.angle), 0});

        std::string path = scratchDir("obj-roof") + "/roof.obj", error;
        ASSERT_TRUE(writeObject(scene, path, error)) << error;
        ObjText obj = parseObjText(readBytes(path));
        ASSERT_EQ(obj.faces.size(), 2u);
        if (!c.normals) {
            EXPECT_TRUE(obj.normals.empty());
            continue;
        }
        const double s = std::sqrt(0.5);
        for (size_t f = 0; f < 2; ++f)
            for (const auto &[v, vn] : obj.faces[f].corners) {
                // With a single layer, the 0-based position in the text is also the index of the
                // point in the roof.
                bool ridge = v == 1 || v == 4;
                // The flat normals are (-s, s, 0) on the left and (s, s, 0) on the right. Their
                // sum (0, 2s, 0) scaled to length 1 is (0, 1, 0), the smoothed ridge.
                std::array<double, 3> expected = {f == 0 ? -s : s, s, 0};
                if (ridge && c.ridgeSmoothed) expected = {0, 1, 0};
                for (size_t d = 0; d < 3; ++d) EXPECT_NEAR(obj.normals[size_t(vn)][d], expected[d], 1e-6) << "point " << v;
            }
    }
}

// Without smoothing, a normal map or surfaces, the text has no normals and no materials.
TEST(ObjOutput, PlainObjectHasNoNormalsOrMaterials) {
    struct Case {
        const char *what;
        bool surfaces;
        bool expectMtl;
    };
    // The first cube has a named surface, so there is a material to state, but no description and
    // so no smoothing angle. In the second every surface is set to -1, which leaves no material to
    // write.
    const Case cases[] = {{"surfaces without descriptions", true, true}, {"no surfaces", false, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scene scene;
        addCube(scene, 0, 1.0, "Rock");
        if (!c.surfaces)
            for (Polygon &poly : scene.layers[0].polygons) poly.surface = -1;
        std::string dir = scratchDir("obj-plain"), path = dir + "/plain.obj", error;
        ASSERT_TRUE(writeObject(scene, path, error)) << error;
        std::string text = readBytes(path);
        EXPECT_EQ(text.find("vn "), std::string::npos) << text;
        EXPECT_EQ(text.find("mtllib") != std::string::npos, c.expectMtl) << text;
        // Both cases ask for the same scratch folder name and the first one writes plain.mtl, so
        // the second passes only if that file is gone by then.
        EXPECT_EQ(std::filesystem::exists(dir + "/plain.mtl"), c.expectMtl);
    }
}

// The .mtl is written only with its object, and a failure with either file fails the write and
// leaves both targets as they were, with no temporary file behind.
TEST(ObjOutput, ObjectAndMaterialsAreWrittenTogetherOrNotAtAll) {
    struct Case {
        const char *what;
        // Puts one thing wrong, in the scene or in the folder. It runs after the old files are
        // written, because it may have to replace one of them.
        void (*spoil)(Scene &scene, const std::string &dir);
        const char *message;
    };
    // The first fault lies in the scene, the others in one target each. In the last case the
    // object itself could be written, yet it must keep its old text because its materials cannot.
    const Case cases[] = {
        {"the object cannot be held", [](Scene &s, const std::string &) { s.layers[0].points[0].x = NAN; },
         "not a finite"},
        {"the object's target is a folder",
         [](Scene &, const std::string &dir) {
             // The old file goes first, since a folder cannot be made under a name that a file
             // still holds.
             std::filesystem::remove(dir + "/out.obj");
             std::filesystem::create_directory(dir + "/out.obj");
         },
         "out.obj: cannot write: it is a folder"},
        {"the materials' target is a folder",
         [](Scene &, const std::string &dir) {
             std::filesystem::remove(dir + "/out.mtl");
             std::filesystem::create_directory(dir + "/out.mtl");
         },
         "out.mtl: cannot write: it is a folder"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string dir = scratchDir("obj-together"), error;
        writeBytes(dir + "/out.obj", "old object");
        writeBytes(dir + "/out.mtl", "old materials");
        Scene scene = objTestScene();
        c.spoil(scene, dir);
        EXPECT_FALSE(writeObject(scene, dir + "/out.obj", error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        for (const char *name : {"out.obj", "out.mtl"}) {
            std::string target = dir + "/" + name;
            // A target that was turned into a folder has no old text to compare; the other one
            // must still have its own.
            if (std::filesystem::is_regular_file(target)) {
                EXPECT_EQ(readBytes(target), std::string(name) == std::string("out.obj") ? "old object" : "old materials");
            }
        }
        // Names that begin with a dot count as temporary. The total must be just the two targets,
        // file or folder, which also catches a leftover under some other name.
        size_t entries = 0, temporary = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir)) {
            ++entries;
            temporary += entry.path().filename().string()[0] == '.';
        }
        EXPECT_EQ(temporary, 0u) << "a temporary file was left behind";
        EXPECT_EQ(entries, 2u);
    }
}

} // namespace
} // namespace strewel
