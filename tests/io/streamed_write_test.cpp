// Writing a file streams it through a small window into a temporary file; the bytes must be
// those the writer makes in memory, for files spanning many windows, with chunk sizes patched
// into bytes that have already left and string padding that depends on the whole file's length.
#include "io/gltf/glb.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace strewel {
namespace {

using namespace testing;

const uint32_t kTXUV = 0x54585556;

// About 270,000 points and quads in layer 0 (long indexes, chunks of several megabytes), a UV
// map on every third point, and a second layer with an odd-length name after them.
Scene largeScene() {
    Scene scene;
    Layer &ground = addQuadGrid(scene, 0, 520, 520, 0.1);
    VMap &uv = ground.vmap(kTXUV, "UVs", 2);
    for (uint32_t p = 0; p < ground.points.size(); p += 3) {
        float value[2] = {float(p % 521) / 520.0f, float(p / 521) / 520.0f};
        uv.set(p, value);
    }
    Layer &rocks = addCube(scene, 1, 0.5, "Stone");
    rocks.name = "Rock";
    return scene;
}

TEST(StreamedWrite, FilesHoldTheBytesMadeInMemory) {
    struct Case {
        const char *extension;
        bool (*encodeBytes)(const Scene &, std::vector<uint8_t> &, std::string &); // or
        bool (*encodeText)(const Scene &, std::string &, std::string &);
    };
    const Case cases[] = {
        {"lwo", io::encodeLwo2, nullptr},
        {"obj", nullptr,
         [](const Scene &s, std::string &out, std::string &e) { return io::encodeObj(s, out, e, "object.mtl"); }},
        {"glb", [](const Scene &s, std::vector<uint8_t> &out, std::string &e) { return io::encodeGlb(s, out, e); },
         nullptr},
    };
    Scene scene = largeScene();
    std::string dir = scratchDir("streamed");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extension);
        std::string inMemory, error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(c.encodeText ? c.encodeText(scene, inMemory, error) : c.encodeBytes(scene, bytes, error)) << error;
        if (!c.encodeText) inMemory.assign(bytes.begin(), bytes.end());
        ASSERT_GT(inMemory.size(), size_t(2) * (4 << 20)) << "the file should span several windows";
        std::string path = dir + "/object." + c.extension;
        ASSERT_TRUE(writeObject(scene, path, error)) << error;
        std::string written = readBytes(path);
        ASSERT_EQ(written.size(), inMemory.size());
        EXPECT_TRUE(written == inMemory);
    }
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 4u) << "a temporary file was left behind"; // three objects and the OBJ's materials
}

} // namespace
} // namespace strewel
