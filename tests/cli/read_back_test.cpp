// Every file the program writes, it reads back: the result of a run over a background with
// many sparse vertex maps is read again and holds what the run reported building.
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

namespace strewel::testing {
namespace {

// A 100 x 100 grid whose points carry 2,000 weight maps of one value each: every clone copies
// each map's one value, so the result's maps hold few values at high point numbers.
std::string sparselyMappedBackground(const std::string &dir) {
    Scene scene;
    Layer &grid = addQuadGrid(scene, 0, 100, 100, 0.001, "Pebble");
    for (uint32_t m = 0; m < 2000; ++m) {
        float value = 0.5f;
        grid.vmap(LWVMAP_WGHT, "w" + std::to_string(m), 1).set((m * 37) % uint32_t(grid.points.size()), &value);
    }
    std::string error, path = dir + "/pebbles.lwo";
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    return path;
}

uint32_t le32(const std::string &bytes, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The glb container as a reader meets it: its lengths agree and its JSON parses.
void expectReadableGlb(const std::string &bytes) {
    ASSERT_GE(bytes.size(), 20u);
    EXPECT_EQ(bytes.substr(0, 4), "glTF");
    EXPECT_EQ(le32(bytes, 8), bytes.size());
    uint32_t jsonLength = le32(bytes, 12);
    ASSERT_LE(20 + size_t(jsonLength), bytes.size());
    nlohmann::json gltf = nlohmann::json::parse(bytes.substr(20, jsonLength), nullptr, false);
    EXPECT_FALSE(gltf.is_discarded());
    EXPECT_TRUE(gltf.contains("meshes"));
}

TEST(ReadBack, EveryWrittenFormatReadsBackWhatTheRunBuilt) {
    std::string dir = scratchDir("cli-read-back");
    std::string background = sparselyMappedBackground(dir);
    LayerCounts before = layerCounts(cliFixtures().scene, 1);
    for (const char *extension : {".lwo", ".obj", ".glb"}) {
        SCOPED_TRACE(extension);
        std::string out = dir + "/result" + extension;
        ProgramRun run = runStrewel({cliFixtures().scene, "--background", background, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("added 306,030 points and 300,000 polygons"), std::string::npos) << run.err;
        if (std::string(extension) == ".glb") {
            expectReadableGlb(readFile(out));
            continue;
        }
        Scene again;
        std::string error;
        ASSERT_TRUE(readObject(out, again, error)) << error;
        ASSERT_NE(again.findLayer(0), nullptr);
        EXPECT_EQ(again.findLayer(0)->points.size(), before.points + 306030);
        EXPECT_EQ(again.findLayer(0)->polygons.size(), before.polygons + 300000);
        if (std::string(extension) == ".lwo") EXPECT_GE(again.findLayer(0)->vmaps.size(), 2000u);
    }
}

} // namespace
} // namespace strewel::testing
