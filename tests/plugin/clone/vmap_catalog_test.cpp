// The vertex-map name lists, through the host's object service.
#include "plugin/clone/vmap_catalog.h"
#include "tests/plugin/placement/host_scene.h"

#include <gtest/gtest.h>

#include <string>

namespace strewel::testing {
namespace {

// Turns the listed names into strings so that lists are compared by text and not by address.
std::vector<std::string> texts(const VMapNameList &list) {
    return std::vector<std::string>(list.names.begin(), list.names.end());
}

TEST(VMapCatalog, ListsEachTypesMapsInTheHostsOrder) {
    Scene scene;
    addQuadGrid(scene, 0, 1, 1, 1.0);
    Layer &bg = addCube(scene, 1, 0.1);
    // The types are interleaved and Front comes before Back, so the lists only match if they are
    // filtered by type and kept in creation order, not sorted.
    bg.vmap(LWVMAP_TXUV, "Front", 2);
    bg.vmap(LWVMAP_MORF, "Bend", 3);
    bg.vmap(LWVMAP_TXUV, "Back", 2);
    bg.vmap(LWVMAP_WGHT, "Moss", 1);
    bg.vmap(LWVMAP_MNVW, "Crease", 1);
    OpenEdit open(scene);

    VMapCatalog catalog;
    catalog.txuv = buildVMapNameList(open.objects, LWVMAP_TXUV);
    catalog.wght = buildVMapNameList(open.objects, LWVMAP_WGHT);
    catalog.morf = buildVMapNameList(open.objects, LWVMAP_MORF);
    catalog.mnvw = buildVMapNameList(open.objects, LWVMAP_MNVW);
    // The scene has no map of this type, which must give an empty list.
    catalog.spot = buildVMapNameList(open.objects, LWVMAP_SPOT);
    EXPECT_EQ(texts(catalog.txuv), (std::vector<std::string>{"Front", "Back"}));
    EXPECT_EQ(texts(catalog.wght), std::vector<std::string>{"Moss"});
    EXPECT_EQ(texts(catalog.morf), std::vector<std::string>{"Bend"});
    EXPECT_EQ(texts(catalog.mnvw), std::vector<std::string>{"Crease"});
    EXPECT_TRUE(catalog.spot.names.empty());

    // The names are the host's own texts, not copies.
    EXPECT_EQ(catalog.txuv.names[1], open.objects->vmapName(LWVMAP_TXUV, 1));
    // Freeing empties the list but must leave the texts alone, since the host owns them; the host
    // can still return "Front" afterwards.
    freeVMapNameList(catalog.txuv);
    EXPECT_TRUE(catalog.txuv.names.empty());
    EXPECT_STREQ(open.objects->vmapName(LWVMAP_TXUV, 0), "Front");
}

// A null service is a valid argument and yields an empty list, so callers need no check of their
// own before building one.
TEST(VMapCatalog, NoObjectServiceGivesEmptyLists) {
    EXPECT_TRUE(buildVMapNameList(nullptr, LWVMAP_MORF).names.empty());
}

} // namespace
} // namespace strewel::testing
