// Weight maps through the host: the popup choices, the single-precision mean
// over a polygon's points, and the size table over the target polygons.
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/weight_maps.h"
#include "tests/plugin/placement/host_scene.h"
#include "tests/plugin/placement/placement_support.h"

#include <cstring>

namespace strewel::testing {
namespace {

// Foreground: a quad holding 0.5 and 1.0 in map A at two points and nothing
// at the other two, and a triangle holding 0.1, 0.2 and 0.3. Map B has no
// values on either.
class WeightMaps : public PlacementTest {
protected:
    // The base SetUp runs first, before the scene is built. The point indices given to map A
    // assume that points are numbered in the order the polygons are added: the quad has 0 to 3,
    // the triangle 4 to 6.
    void SetUp() override {
        PlacementTest::SetUp();
        addPolygon(scene, 0, {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}});
        addPolygon(scene, 0, {{2, 0, 0}, {2, 0, 1}, {3, 0, 0}});
        addCube(scene, 1, 0.1);
        Layer &fg = *scene.findLayer(0);
        const float half = 0.5f, one = 1.0f, tenth = 0.1f, fifth = 0.2f, three = 0.3f;
        VMap &a = fg.vmap(LWVMAP_WGHT, "A", 1);
        a.set(0, &half);
        a.set(2, &one);
        a.set(4, &tenth);
        a.set(5, &fifth);
        a.set(6, &three);
        // Map B exists but holds no values, so it is listed as a choice while its mean is 0, not
        // the 1 given when there is no map.
        fg.vmap(LWVMAP_WGHT, "B", 1);
    }

    Scene scene;
};

TEST_F(WeightMaps, ChoicesListNoneThenTheMaps) {
    OpenEdit open(scene);
    WeightMapCatalog catalog;
    // The returned array ends with a null pointer and belongs to the caller, who frees it with
    // delete[]. Entry 0 is "none", so map numbers start at 1, while names holds the maps alone.
    const char **choices = catalog.buildWeightMapCatalog(open.objects);
    ASSERT_EQ(catalog.names.size(), 2u);
    EXPECT_STREQ(choices[0], "none");
    EXPECT_STREQ(choices[1], "A");
    EXPECT_STREQ(choices[2], "B");
    EXPECT_EQ(choices[3], nullptr);
    EXPECT_STREQ(catalog.weightMapAt(1), "A");
    EXPECT_STREQ(catalog.weightMapAt(2), "B");
    EXPECT_EQ(catalog.weightMapAt(0), nullptr);
    EXPECT_EQ(catalog.weightMapAt(3), nullptr);
    EXPECT_EQ(catalog.weightMapAt(-1), nullptr);
    delete[] choices;
}

TEST_F(WeightMaps, MeanIsTakenInSinglePrecision) {
    OpenEdit open(scene);
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    // Only the catalog's own list is needed here, so the array of choices is freed at once;
    // lookups by name still work afterwards.
    delete[] catalog.buildWeightMapCatalog(open.objects);
    std::vector<LWPolID> polys = open.foregroundPolygons();
    ASSERT_EQ(polys.size(), 2u);

    // Points without a value count as 0 and stay in the divisor: (0.5 + 0 + 1.0 + 0) / 4 = 0.375,
    // not 0.75.
    EXPECT_EQ(catalog.meanPolyWeight(polys[0], "A"), 0.375f);
    float triangle = catalog.meanPolyWeight(polys[1], "A");
    EXPECT_EQ(triangle, 0.2f);
    // Summing the same floats in double gives about 0.2000000055, while 0.2f is about
    // 0.2000000030, so a mean taken in double would show up here.
    EXPECT_NE(double(triangle), (double(0.1f) + double(0.2f) + double(0.3f)) / 3.0);
    EXPECT_EQ(catalog.meanPolyWeight(polys[0], "B"), 0.0f);
}

TEST_F(WeightMaps, WithoutAMapToReadTheWeightIsOne) {
    OpenEdit open(scene);
    std::vector<LWPolID> polys = open.foregroundPolygons();
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    EXPECT_EQ(catalog.meanPolyWeight(polys[0], "A"), 1.0f); // no maps listed
    delete[] catalog.buildWeightMapCatalog(open.objects);
    EXPECT_EQ(catalog.meanPolyWeight(polys[0], nullptr), 1.0f);
    catalog.editOp = nullptr;
    EXPECT_EQ(catalog.meanPolyWeight(polys[0], "A"), 1.0f);
}

TEST_F(WeightMaps, UnknownPolygonWeighsZero) {
    OpenEdit open(scene);
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    delete[] catalog.buildWeightMapCatalog(open.objects);
    // A null polygon gives 0 even though map A is listed; the weight of 1 is for a missing map,
    // list or edit operation.
    EXPECT_EQ(catalog.meanPolyWeight(nullptr, "A"), 0.0f);
}

TEST_F(WeightMaps, ObjectWithoutWeightMapsOffersOnlyNone) {
    Scene bare;
    addQuadGrid(bare, 0, 1, 1, 1.0);
    addCube(bare, 1, 0.1);
    OpenEdit open(bare);
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    const char **choices = catalog.buildWeightMapCatalog(open.objects);
    EXPECT_STREQ(choices[0], "none");
    EXPECT_EQ(choices[1], nullptr);
    EXPECT_TRUE(catalog.names.empty());
    EXPECT_EQ(catalog.meanPolyWeight(open.foregroundPolygons()[0], "A"), 1.0f);
    delete[] choices;
}

TEST_F(WeightMaps, SizeTableHoldsEachTargetsMean) {
    OpenEdit open(scene);
    // The targets must be collected before the table is filled, because targetPolyTable.count sets
    // how many weights are worked out.
    open.collectTargets(settings);
    WeightMapCatalog catalog;
    catalog.editOp = open.edit;
    delete[] catalog.buildWeightMapCatalog(open.objects);

    fillSizeWeights(targetPolyTable.count, catalog, 1);
    EXPECT_EQ(sizeWeightTable, (std::vector<double>{0.375f, 0.2f}));
    // Each fill replaces the previous weights, so the table stays at two entries instead of
    // growing.
    fillSizeWeights(targetPolyTable.count, catalog, 2);
    EXPECT_EQ(sizeWeightTable, (std::vector<double>{0.0, 0.0}));
    // With two maps, 3 is past the end, where weightMapAt gives null, and every target gets the
    // neutral weight 1.
    fillSizeWeights(targetPolyTable.count, catalog, 3); // names no map
    EXPECT_EQ(sizeWeightTable, (std::vector<double>{1.0, 1.0}));
    releaseSizeWeights();
    EXPECT_TRUE(sizeWeightTable.empty());
}

} // namespace
} // namespace strewel::testing
