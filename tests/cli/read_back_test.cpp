// Every file the program writes, it reads back: the result of a run whose clones carry many
// vertex maps of a few values each, at point numbers far above zero, is read again and holds
// what the run reported building.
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

constexpr uint32_t kLoosePoints = 500000;
constexpr uint32_t kMaps = 300;

// A 10 x 10 ground followed by many loose points, so that whatever the clones add is numbered
// from half a million on.
std::string crowdedGround(const std::string &dir) {
    Scene scene;
    Layer &ground = addQuadGrid(scene, 0, 10, 10, 1.0, "Ground");
    for (uint32_t i = 0; i < kLoosePoints; ++i) ground.addPoint({float(i % 1000) * 0.01f, -1.0f, float(i / 1000) * 0.01f});
    std::string error, path = dir + "/ground.lwo";
    EXPECT_TRUE(writeObject(scene, path, error)) << error;
    return path;
}

// One small triangle whose points carry many weight maps of one value each: every clone gives
// each map one value, at the clone's (high) point number.
std::string mappedPebble(const std::string &dir) {
    Scene scene;
    addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 0.01f}, {0.01f, 0, 0}}, "Pebble");
    Layer &pebble = *scene.findLayer(0);
    for (uint32_t m = 0; m < kMaps; ++m) {
        float value = 0.5f;
        pebble.vmap(LWVMAP_WGHT, "w" + std::to_string(m), 1).set(m % 3, &value);
    }
    std::string error, path = dir + "/pebble.lwo";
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
    std::string ground = crowdedGround(dir), pebble = mappedPebble(dir);
    const size_t groundPoints = 121 + kLoosePoints, groundPolygons = 100;
    for (const char *extension : {".lwo", ".obj", ".glb"}) {
        SCOPED_TRACE(extension);
        std::string out = dir + "/result" + extension;
        ProgramRun run = runStrewel({ground, "--background", pebble, "-o", out});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find("added 90 points and 30 polygons"), std::string::npos) << run.err;
        if (std::string(extension) == ".glb") {
            expectReadableGlb(readFile(out));
            continue;
        }
        Scene again;
        std::string error;
        ASSERT_TRUE(readObject(out, again, error)) << error;
        EXPECT_EQ(again.pointCount(), groundPoints + 90);
        EXPECT_EQ(again.polygonCount(), groundPolygons + 30);
        if (std::string(extension) == ".lwo") {
            ASSERT_NE(again.findLayer(0), nullptr);
            EXPECT_EQ(again.findLayer(0)->vmaps.size(), size_t(kMaps));
        }
    }
}

} // namespace
} // namespace strewel::testing
