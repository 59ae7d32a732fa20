// The scene-wide list of vertex-map names while an edit adds maps: always what listing the
// scene from scratch gives (order of first appearance, layers by number, widest dimension),
// yet made from scratch only once, so an edit that makes thousands of maps costs linear time.
#include "host/services/vmap_names.h"

#include <gtest/gtest.h>

#include <cstring>

namespace strewel {
namespace {

const uint32_t kWGHT = 0x57474854, kMORF = 0x4D4F5246;

// The listing a fresh index gives, as "type:name/dimension" lines.
std::string listing(VMapNameIndex &index, const Scene &scene) {
    std::string out;
    for (uint32_t type : {kWGHT, kMORF})
        for (size_t i = 0; i < index.count(scene, type); ++i) {
            const VMapKey *key = index.at(scene, type, i);
            out += std::to_string(type) + ":" + key->name + "/" + std::to_string(index.dimension(scene, key)) + "\n";
        }
    return out;
}

TEST(VMapListing, MapsAddedOneByOneListAsTheWholeSceneDoes) {
    // Layer numbers out of scene order: layer 5 comes first in the scene, layer 0 after it.
    Scene scene;
    scene.layer(5);
    scene.layer(0).vmap(kWGHT, "shared", 1);
    scene.findLayer(5)->vmap(kWGHT, "only high", 1);
    scene.findLayer(5)->vmap(kMORF, "bend", 3);

    VMapNameIndex index;
    listing(index, scene);
    size_t before = index.fullListings();

    // What an edit does: new maps at the ends of layers, queries between every one of them.
    struct Added {
        int layer;
        uint32_t type;
        std::string name;
        int dimension;
    };
    std::vector<Added> additions = {
        {5, kWGHT, "shared", 2},       // a name already listed, wider here
        {0, kWGHT, "only high", 1},    // listed from layer 5, now first met in layer 0: moves up
        {0, kWGHT, "new low", 1},      // a new name in the lower layer goes before layer 5's names
        {5, kMORF, "twist", 3},        // a new name at the very end
        {0, kMORF, "twist", 3},        // ... which then moves up
    };
    for (int i = 0; i < 1000; ++i) additions.push_back({i % 2 ? 5 : 0, kWGHT, "clone map " + std::to_string(i % 700), 1});
    for (const Added &a : additions) {
        scene.findLayer(a.layer)->vmaps.emplace_back();
        VMap &map = scene.findLayer(a.layer)->vmaps.back();
        map.type = a.type;
        map.name = a.name;
        map.dimension = a.dimension;
        VMapNameIndex fresh;
        ASSERT_EQ(listing(index, scene), listing(fresh, scene)) << "after adding " << a.name;
    }
    EXPECT_EQ(index.fullListings(), before) << "the added maps were listed from scratch";

    // Anything else than maps added at the ends lists the scene again.
    scene.findLayer(0)->vmaps.pop_back();
    VMapNameIndex fresh;
    EXPECT_EQ(listing(index, scene), listing(fresh, scene));
    EXPECT_EQ(index.fullListings(), before + 1);
}

// A name looked up again from the same buffer gets what a fresh index gives: after its text
// changes, after a map of that name appears, and after the scene is said to have changed in a way
// its shape does not show (a map renamed in place).
TEST(VMapListing, AFoundNameIsWhatAFreshIndexFinds) {
    Scene scene;
    scene.layer(0).vmap(kWGHT, "a", 1);
    VMapNameIndex index;
    char name[8];
    auto agrees = [&](uint32_t type) {
        VMapNameIndex fresh;
        const VMapKey *mine = index.findListed(scene, type, name), *theirs = fresh.findListed(scene, type, name);
        if ((mine == nullptr) != (theirs == nullptr)) return false;
        return mine == nullptr || (mine->type == theirs->type && mine->name == theirs->name);
    };
    std::strcpy(name, "b");
    EXPECT_TRUE(agrees(kWGHT));
    EXPECT_EQ(index.findListed(scene, kWGHT, name), nullptr);
    scene.layer(0).vmap(kWGHT, "b", 1);
    EXPECT_TRUE(agrees(kWGHT));
    EXPECT_NE(index.findListed(scene, kWGHT, name), nullptr);
    std::strcpy(name, "a");
    EXPECT_TRUE(agrees(kWGHT));
    EXPECT_TRUE(agrees(kMORF));
    ASSERT_NE(index.findListed(scene, kWGHT, name), nullptr);
    scene.layer(0).findVMap(kWGHT, "a")->name = "c";
    index.invalidate();
    EXPECT_TRUE(agrees(kWGHT));
    EXPECT_EQ(index.findListed(scene, kWGHT, name), nullptr) << "a renamed map is no longer found by its old name";
}

} // namespace
} // namespace strewel
