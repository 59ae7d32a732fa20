// What the formats cannot hold is refused, never written wrong: LWO index widths (24-bit point
// and polygon indexes, 16-bit tag indexes), and values that are not finite in any format.
#include "io/lwo/lwo.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/io/scene_compare.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace strewel {
namespace {

using namespace testing;

const uint32_t kWGHT = 0x57474854, kTXUV = 0x54585556;

TEST(LwoLimits, LayerCountsAgainstTheIndexWidth) {
    struct Case {
        uint64_t points, polygons;
        const char *overflow; // "" when the layer fits
    };
    const uint64_t limit = uint64_t(1) << 24;
    const Case cases[] = {
        {limit, limit, ""},
        {0, 0, ""},
        {limit + 1, 0, "16,777,217 points, more than the 16,777,216 an LWO layer can index"},
        {10, limit + 1, "16,777,217 polygons, more than the 16,777,216 an LWO layer can index"},
        {1000, 17000000, "17,000,000 polygons"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.points) + " points, " + std::to_string(c.polygons) + " polygons");
        std::string overflow = io::lwoLayerOverflow(c.points, c.polygons);
        if (*c.overflow == '\0')
            EXPECT_EQ(overflow, "");
        else
            EXPECT_NE(overflow.find(c.overflow), std::string::npos) << overflow;
        // The same limit is what the program checks a run against, for .lwo only.
        EXPECT_EQ(layerSizeRefusal(formatForPath("out.LWO"), c.points, c.polygons), overflow);
        EXPECT_EQ(layerSizeRefusal(formatForPath("out.glb"), c.points, c.polygons), "");
        EXPECT_EQ(layerSizeRefusal(formatForPath("out.obj"), c.points, c.polygons), "");
    }
}

// A scene with `tagCount` tag strings "t0", "t1", ... and one triangle in layer 1.
Scene manyTags(size_t tagCount) {
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}, "t0");
    scene.tags.clear();
    for (size_t i = 0; i < tagCount; ++i) scene.tags.push_back("t" + std::to_string(i));
    scene.layers[0].polygons[0].surface = 0;
    return scene;
}

// A PTAG holds a tag index in 16 bits: the 65,537th name cannot be referred to, and a polygon
// naming it must be refused, not written as the first one.
TEST(LwoLimits, TagIndexesBeyondSixteenBitsAreRefused) {
    struct Case {
        const char *name;
        size_t tags;
        int32_t surface, part;
        const char *refusal; // "" when the object is written
    };
    const Case cases[] = {
        {"last addressable surface", 65536, 65535, -1, ""},
        {"surface past 16 bits", 65537, 65536, -1, "layer 1: polygon 0 would name tag 65,537, past the 65,536 names"},
        {"part past 16 bits", 70000, 3, 69999, "polygon 0 would name tag 70,000"},
        {"untagged polygon, Default would come 65,537th", 65536, -1, -1, "polygons without a surface would name tag 65,537"},
        {"untagged polygon, Default fits", 65535, -1, -1, ""},
    };
    std::string dir = scratchDir("lwo-tag-limits");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene = manyTags(c.tags);
        scene.layers[0].polygons[0].surface = c.surface;
        scene.layers[0].polygons[0].part = c.part;
        std::string path = dir + "/object.lwo", error;
        std::filesystem::remove(path);
        bool written = writeObject(scene, path, error);
        EXPECT_EQ(written, *c.refusal == '\0') << error;
        if (!written) {
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        Scene again;
        ASSERT_TRUE(readObject(path, again, error)) << error;
        EXPECT_EQ(sceneDifference(scene, again, {false, true}), "");
    }
}

// Every writer refuses NaN and infinity wherever they hide, names where, and leaves the old
// file in place. A position beyond single precision is as bad for the binary formats, while
// OBJ writes its exact decimal.
TEST(NonFiniteValues, EveryWriterRefusesThem) {
    struct Case {
        const char *name;
        void (*spoil)(Scene &);
        const char *message;
        bool objWrites; // OBJ can hold it
    };
    const Case cases[] = {
        {"nan point", [](Scene &s) { s.layers[0].points[2].y = NAN; }, "layer 1: point 2 is not a finite position",
         false},
        {"infinite point", [](Scene &s) { s.layers[0].points[5].z = -INFINITY; }, "layer 1: point 5 is not a finite",
         false},
        {"beyond single precision", [](Scene &s) { s.layers[0].points[1].x = 1e39; }, "layer 1: point 1", true},
        {"infinite weight",
         [](Scene &s) {
             float inf = INFINITY;
             s.layers[0].vmap(kWGHT, "w", 1).set(3, &inf);
         },
         "layer 1: map 'w': value is not a finite number (point 3)", false},
        {"nan corner value",
         [](Scene &s) {
             VMap &uv = s.layers[0].vmap(kTXUV, "UV", 2);
             float zero[2] = {0, 0};
             for (uint32_t p = 0; p < 8; ++p) uv.set(p, zero);
             uv.polyEntries.push_back({1, 2});
             uv.polyValues.push_back(0.5f);
             uv.polyValues.push_back(NAN);
         },
         "map 'UV': corner value is not a finite number (point 1 of polygon 2)", false},
        {"nan pivot", [](Scene &s) { s.layers[0].pivot.x = NAN; }, "layer 1: pivot is not a finite position", false},
    };
    std::string dir = scratchDir("non-finite");
    for (const Case &c : cases)
        for (const char *extension : {".lwo", ".obj", ".glb"}) {
            SCOPED_TRACE(std::string(c.name) + " " + extension);
            Scene scene;
            addCube(scene, 0, 1.0);
            c.spoil(scene);
            std::string path = dir + "/object" + extension, error;
            writeBytes(path, "old contents");
            bool written = writeObject(scene, path, error);
            if (std::string(extension) == ".obj" && c.objWrites) {
                EXPECT_TRUE(written) << error;
                Scene again;
                EXPECT_TRUE(readObject(path, again, error)) << error;
                continue;
            }
            EXPECT_FALSE(written);
            EXPECT_NE(error.find(c.message), std::string::npos) << error;
            EXPECT_NE(error.find(path), std::string::npos) << error;
            EXPECT_EQ(readBytes(path), "old contents");
        }
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    // The three objects and the materials of the OBJ that was written.
    EXPECT_EQ(files, 4u) << "a temporary file was left behind";
}

} // namespace
} // namespace strewel
