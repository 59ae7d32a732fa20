// Writing a file streams it through a small window into a temporary file; the bytes must be
// those the writer makes in memory, for files spanning many windows, with chunk sizes patched
// into bytes that have already left and string padding that depends on the whole file's length.
#include "io/gltf/glb.h"
#include "tests/io/glb_scene.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"
#include "io/object_file.h"
#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
    // Each window written by a helper thread while the next is filled, and all on one thread.
    for (const char *threads : {"2", "1"})
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.extension) + ", STREWEL_THREADS=" + threads);
        setenv("STREWEL_THREADS", threads, 1);
        std::string inMemory, error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(c.encodeText ? c.encodeText(scene, inMemory, error) : c.encodeBytes(scene, bytes, error)) << error;
        if (!c.encodeText) inMemory.assign(bytes.begin(), bytes.end());
        ASSERT_GT(inMemory.size(), size_t(2) * (4 << 20)) << "the file should span several windows";
        std::string path = dir + "/object." + c.extension;
        ASSERT_TRUE(writeObject(scene, path, error)) << error;
        unsetenv("STREWEL_THREADS");
        std::string written = readBytes(path);
        ASSERT_EQ(written.size(), inMemory.size());
        EXPECT_TRUE(written == inMemory);
    }
    unsetenv("STREWEL_THREADS");
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
    EXPECT_EQ(files, 4u) << "a temporary file was left behind"; // three objects and the OBJ's materials
}

// The glb writer sends each finished array through a scratch file and copies the binary chunk
// after the JSON; the in-memory encoding keeps the arrays and joins them. Both must give the same
// bytes for every kind of content: UV maps with a seam, weight maps, morph targets, lines, points
// and points no polygon uses, instances, a binary chunk spanning several copy buffers, and a
// scene with nothing to draw (no binary chunk at all). The scratch file leaves nothing behind.
TEST(StreamedWrite, GlbFilesHoldTheBytesEncodedInMemory) {
    Scene mapped = testing::glbTestScene();
    Scene large = largeScene();
    Scene empty;
    empty.layers.emplace_back();
    Scene sourceScene;
    const Layer &source = addCube(sourceScene, 0, 0.5, "Rock");
    std::vector<io::InstanceTrs> transforms(3);
    for (size_t i = 0; i < transforms.size(); ++i) {
        transforms[i].translation[0] = double(i);
        transforms[i].rotation[1] = std::sin(0.25 * double(i));
        transforms[i].rotation[3] = std::cos(0.25 * double(i));
        transforms[i].scale[0] = transforms[i].scale[1] = transforms[i].scale[2] = 1.0 + double(i);
    }
    io::GlbInstances instances;
    instances.source = &source;
    instances.transforms = transforms.data();
    instances.count = transforms.size();
    struct Case {
        const char *name;
        const Scene &scene;
        const io::GlbInstances *instances;
    };
    const Case cases[] = {
        {"maps, morphs, lines and points", mapped, nullptr},
        {"the same with instances", mapped, &instances},
        {"several copy buffers", large, nullptr},
        {"nothing to draw", empty, nullptr},
    };
    std::string dir = scratchDir("streamed-glb");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(io::encodeGlb(c.scene, bytes, error, c.instances)) << error;
        std::string path = dir + "/object.glb";
        ASSERT_TRUE(io::writeGlbFile(c.scene, path, error, c.instances)) << error;
        std::string written = readBytes(path);
        ASSERT_EQ(written.size(), bytes.size());
        EXPECT_TRUE(written == std::string(bytes.begin(), bytes.end()));
        size_t files = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir)) files += entry.is_regular_file();
        EXPECT_EQ(files, 1u) << "a scratch or temporary file was left behind";
    }
}

// Every writer counts the scene's points and polygons: from none to all, never backwards, in
// about a thousand reports however large the scene, and all of them only once the file is whole.
TEST(StreamedWrite, WritersReportTheirProgress) {
    Scene scene = largeScene();
    uint64_t elements = 0;
    for (const Layer &l : scene.layers) elements += l.points.size() + l.polygons.size();
    std::string dir = scratchDir("write-progress");
    for (const char *extension : {"lwo", "obj", "glb"}) {
        SCOPED_TRACE(extension);
        std::vector<std::pair<uint64_t, uint64_t>> reports;
        io::WriteProgress progress([&](uint64_t done, uint64_t total) { reports.push_back({done, total}); });
        std::string path = dir + "/object." + extension, error;
        ASSERT_TRUE(writeObject(scene, path, error, &progress)) << error;
        ASSERT_GE(reports.size(), 100u);
        EXPECT_LE(reports.size(), 1100u);
        EXPECT_EQ(reports.front(), std::make_pair(uint64_t(0), elements));
        EXPECT_EQ(reports.back(), std::make_pair(elements, elements));
        for (size_t r = 1; r < reports.size(); ++r) {
            EXPECT_GE(reports[r].first, reports[r - 1].first);
            EXPECT_EQ(reports[r].second, elements);
        }
        // Only the report after the file is complete says all of it is done.
        EXPECT_LT(reports[reports.size() - 2].first, elements);

        // A write that fails never reports itself complete.
        reports.clear();
        std::filesystem::create_directory(dir + "/folder." + extension);
        EXPECT_FALSE(writeObject(scene, dir + "/folder." + extension, error, &progress));
        for (const auto &[done, total] : reports) EXPECT_LT(done, total);
    }
}

} // namespace
} // namespace strewel
