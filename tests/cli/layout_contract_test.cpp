// The layout contract: one seed with the same settings and mesh gives the same clones. Each row
// runs the program on a small scene and digests the geometry read back from its output (points,
// polygons, every vertex map's values, bit for bit). A change that moves any clone changes a
// digest; it must come with a higher layout contract version (cli/version.h, printed by
// --version) and the new digests, in the same commit.
#include "host/api/types.h"
#include "io/object_file.h"
#include "tests/cli/fixtures.h"
#include "tests/cli/run_program.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace strewel::testing {
namespace {

// FNV-1a over the bytes fed to it: a small, fixed, well-known mix, enough to tell layouts apart.
struct Digest {
    uint64_t value = 0xcbf29ce484222325ull;
    void bytes(const void *data, size_t size) {
        const auto *p = static_cast<const uint8_t *>(data);
        for (size_t i = 0; i < size; ++i) value = (value ^ p[i]) * 0x100000001b3ull;
    }
    template <typename T> void add(const T &v) { bytes(&v, sizeof v); }
    void add(const std::string &s) {
        add(uint64_t(s.size()));
        bytes(s.data(), s.size());
    }
};

uint64_t sceneDigest(const Scene &scene) {
    Digest d;
    for (const Layer &layer : scene.layers) {
        d.add(layer.number);
        for (const Position &p : layer.points) {
            d.add(p.x);
            d.add(p.y);
            d.add(p.z);
        }
        for (const Polygon &poly : layer.polygons) {
            d.add(poly.type);
            d.add(poly.surface >= 0 ? scene.tags[size_t(poly.surface)] : std::string());
            for (uint32_t i = 0; i < poly.pointCount; ++i) d.add(layer.pointsOf(poly)[i]);
        }
        std::vector<const VMap *> maps;
        for (const VMap &map : layer.vmaps) maps.push_back(&map);
        std::sort(maps.begin(), maps.end(), [](const VMap *a, const VMap *b) {
            return a->type != b->type ? a->type < b->type : a->name < b->name;
        });
        for (const VMap *map : maps) {
            d.add(map->type);
            d.add(map->name);
            for (size_t e = 0; e < map->entryCount(); ++e) {
                d.add(map->entryPoint(e));
                d.bytes(map->entryValues(e), sizeof(float) * size_t(map->dimension));
            }
        }
    }
    return d.value;
}

// Layer 1: a hilly 8 x 8 grid (some cells steep) with weight maps "dense" and "big"; layer 2: a
// cube carrying one map of every vertex-map type.
std::string contractScene() {
    static const std::string path = [] {
        Scene scene;
        Layer &ground = addQuadGrid(scene, 0, 8, 8, 1.0, "Ground");
        for (uint32_t p = 0; p < ground.points.size(); ++p) ground.points[p].y = double((p * 7) % 5) * 0.4;
        VMap &dense = ground.vmap(LWVMAP_WGHT, "dense", 1);
        VMap &big = ground.vmap(LWVMAP_WGHT, "big", 1);
        for (uint32_t p = 0; p < ground.points.size(); ++p) {
            float d = float(p % 9) / 8.0f, b = float((p * 3) % 7) / 6.0f;
            dense.set(p, &d);
            big.set(p, &b);
        }
        Layer &rock = addCube(scene, 1, 0.2, "Rock");
        VMap &uv = rock.vmap(LWVMAP_TXUV, "uv", 2);
        VMap &weight = rock.vmap(LWVMAP_WGHT, "moss", 1);
        VMap &morph = rock.vmap(LWVMAP_MORF, "squash", 3);
        VMap &subpatch = rock.vmap(LWVMAP_MNVW, "crease", 1);
        VMap &absolute = rock.vmap(LWVMAP_SPOT, "pose", 3);
        for (uint32_t p = 0; p < rock.points.size(); ++p) {
            float u[2] = {float(p) / 8.0f, float(p % 3) / 2.0f};
            float w = float(p) / 7.0f;
            float m[3] = {0.0f, -0.05f * float(p % 2), 0.01f * float(p)};
            float a[3] = {float(rock.points[p].x) * 2, float(rock.points[p].y), float(rock.points[p].z) * 2};
            uv.set(p, u);
            weight.set(p, &w);
            morph.set(p, m);
            subpatch.set(p, &w);
            absolute.set(p, a);
        }
        std::string file = scratchDir("cli-layout-contract-scene") + "/contract.lwo";
        std::string error;
        if (!writeObject(scene, file, error)) ADD_FAILURE() << error;
        return file;
    }();
    return path;
}

struct ContractCase {
    const char *name;
    std::vector<std::string> sets;
    uint64_t digest;
};

const ContractCase kContract[] = {
    {"defaults", {}, 0xc5f11de6932f3dbcull},
    {"seed_and_sizes",
     {"Random Seed=7", "Number of Clones=40", "Independent Sizes=on", "Y=60", "Z=10", "Size Variations=35"},
     0x3c971a5c46711e28ull},
    {"slope_limits", {"Slope Angle Limits=on", "Min Slope Angle=50", "Max Slope Angle=180", "Number of Clones=25"}, 0xd3fab083d49ef361ull},
    {"weight_maps",
     {"Density WeightMap=dense", "Size WeightMap=big", "Size WeightMap Influence=80", "Number of Clones=30"},
     0x9d1697d8a7be705cull},
    {"per_clone_morphs", {"Auto morph maps=4", "Number of Clones=12", "Jitter Cloned points=0.1"}, 0xf5e046f9fad86e9eull},
    {"no_alignment_area_size",
     {"Aligh with normals=off", "Size depends on Poly Area=on", "Dependence Power=70", "Distribution=40",
      "Iterations=3"},
     0xb9072b869b8f4147ull},
};

// The even placement's own contract: its generator, streams and draw order (--version names it).
const ContractCase kEvenContract[] = {
    {"even_defaults", {"--placement", "even"}, 0x3d191fefd2266cd0ull},
    {"even_everything",
     {"--placement", "even", "Number of Clones=40", "Density WeightMap=dense", "Size WeightMap=big",
      "Size depends on Poly Area=on", "Independent Sizes=on", "Y=60", "Auto morph maps=3",
      "Jitter Cloned points=0.1", "Random Seed=9"},
     0x1a4b2231bcbb77ebull},
    {"even_min_distance", {"--placement", "even", "--min-distance", "0.9", "Number of Clones=500", "Slope Angle Limits=on",
                           "Max Slope Angle=60"},
     0xe3a9a3f217034cacull},
};

class LayoutContract : public ::testing::TestWithParam<ContractCase> {};

TEST_P(LayoutContract, TheSameSeedSettingsAndMeshGiveTheSameClones) {
    const ContractCase &c = GetParam();
    std::string out = scratchDir(std::string("cli-layout-") + c.name) + "/out.lwo";
    std::vector<std::string> args = {contractScene(), "-o", out, "--force"};
    // Options stand as they are; every other entry is a panel value.
    for (size_t i = 0; i < c.sets.size(); ++i) {
        const std::string &set = c.sets[i];
        if (set.rfind("--", 0) == 0) {
            args.push_back(set);
            args.push_back(c.sets[++i]);
            continue;
        }
        args.push_back("--set");
        args.push_back(set);
    }
    ProgramRun run = runStrewel(args);
    ASSERT_EQ(run.status, 0) << run.err;
    Scene result;
    std::string error;
    ASSERT_TRUE(readObject(out, result, error)) << error;
    char text[32];
    std::snprintf(text, sizeof text, "0x%016" PRIx64 "ull", sceneDigest(result));
    EXPECT_EQ(sceneDigest(result), c.digest)
        << c.name << " gives " << text << ": a clone moved, so the layout contract version must be raised";
}

INSTANTIATE_TEST_SUITE_P(Scenes, LayoutContract, ::testing::ValuesIn(kContract),
                         [](const auto &info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(EvenScenes, LayoutContract, ::testing::ValuesIn(kEvenContract),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LayoutContractVersion, VersionNeedsNoInputAndNamesTheContract) {
    ProgramRun run = runStrewel({"--version"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.rfind("strewel 1.5, layout contract 1 ", 0), 0u) << run.out;
    EXPECT_NE(run.out.find(", even placement layout contract 1\n"), std::string::npos) << run.out;
}

} // namespace
} // namespace strewel::testing
