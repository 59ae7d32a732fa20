// Shading normals made ahead of the glb writer's walk: whoever makes them (a helper thread, or
// the walk itself with STREWEL_THREADS=1), every corner gets the normal the shading tables give
// it, in the walk's order, over walks of lists and runs, faces of several slices and blocks
// smaller than one face; the helper really makes the blocks when it may, and letting go of a
// walk half-way stops it.
#include "io/gltf/normals_ahead.h"
#include "tests/support/scenes.h"
#include "tests/support/threads_setting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace strewel {
namespace {

// A bumpy grid whose polygons are shuffled (faces sharing a point lie slices apart), every
// seventh one a line (not shaded), the others on one of two surfaces, plus a face of many
// points.
Layer &mixedLayer(Scene &scene) {
    Layer &l = testing::addQuadGrid(scene, 0, 30, 24, 0.5);
    for (size_t i = 0; i < l.points.size(); ++i)
        l.points[i].y = 0.7 * std::sin(double(i) * 1.3) * std::cos(double(i) * 0.4);
    testing::shufflePolygons(l, 5);
    for (size_t i = 0; i < l.polygons.size(); ++i) {
        if (i % 7 == 3) l.polygons[i].pointCount = 2;
        l.polygons[i].surface = int32_t(i % 3 == 0);
    }
    Polygon wide = l.polygons[0];
    wide.pointCount = 40;
    std::vector<uint32_t> rim;
    for (uint32_t k = 0; k < 40; ++k) rim.push_back(k * 13);
    l.addPolygon(wide, rim.data());
    return l;
}

// The faces of one surface as a list, and those of the other as runs of consecutive polygons.
std::vector<io::NormalsAhead::Stretch> walkOf(const Layer &l, std::vector<uint32_t> &list) {
    std::vector<io::NormalsAhead::Stretch> walk;
    for (uint32_t i = 0; i < l.polygons.size(); ++i)
        if (l.polygons[i].pointCount >= 3 && l.polygons[i].surface == 1) list.push_back(i);
    walk.push_back({list.data(), 0, uint32_t(list.size())});
    for (uint32_t i = 0; i < l.polygons.size();) {
        uint32_t end = i;
        while (end < l.polygons.size() && l.polygons[end].pointCount >= 3 && l.polygons[end].surface == 0) ++end;
        if (end > i) walk.push_back({nullptr, i, end - i});
        if (end == i) walk.push_back({nullptr, i, 0}); // an empty stretch is passed over
        i = end == i ? i + 1 : end;
    }
    return walk;
}

TEST(NormalsAhead, EveryCornerGetsTheTablesNormalInTheWalksOrder) {
    Scene scene;
    const Layer &l = mixedLayer(scene);
    std::vector<uint32_t> list;
    std::vector<io::NormalsAhead::Stretch> walk = walkOf(l, list);
    std::vector<bool> isFace(l.polygons.size());
    for (size_t i = 0; i < l.polygons.size(); ++i) isFace[i] = l.polygons[i].pointCount >= 3;
    io::CornerNormals tables(l, isFace);
    struct Case {
        bool helpers;
        uint32_t slicePolygons;
        uint32_t blockFaces;
    };
    const Case cases[] = {{true, 16, 2},
                          {true, 100, 1},
                          {true, io::CornerNormals::kSlicePolygons, io::NormalsAhead::kBlockFaces},
                          {false, 16, 2},
                          {false, io::CornerNormals::kSlicePolygons, io::NormalsAhead::kBlockFaces}};
    for (const Case &c : cases) {
        SCOPED_TRACE("helpers " + std::to_string(c.helpers) + ", slice " + std::to_string(c.slicePolygons) +
                     ", block " + std::to_string(c.blockFaces));
        testing::ThreadsSetting threads(c.helpers ? nullptr : "1");
        io::NormalsAhead ahead(l, c.slicePolygons, c.blockFaces);
        ahead.follow(walk);
        ahead.awaitTables();
        size_t corners = 0;
        for (const io::NormalsAhead::Stretch &s : walk)
            for (uint32_t j = 0; j < s.count; ++j) {
                uint32_t poly = s.list ? s.list[j] : s.first + j;
                const io::Normal3f *got = ahead.next(poly);
                for (uint32_t k = 0; k < l.polygons[poly].pointCount; ++k, ++corners) {
                    io::Normal3f want = tables.at(poly, k);
                    ASSERT_EQ(std::memcmp(&got[k], &want, sizeof want), 0) << "polygon " << poly << " corner " << k;
                }
            }
        EXPECT_GT(corners, 2000u);
        if (c.helpers) {
            // The writer makes blocks itself while the helper's next is not ready, so how many
            // the helper makes depends on the machine; the first is always its.
            EXPECT_GE(ahead.blocksAhead(), 1u) << "the helper thread should have made blocks";
        } else {
            EXPECT_EQ(ahead.blocksAhead(), 0u);
        }
        EXPECT_THROW(ahead.next(0), std::logic_error) << "the walk is over";
    }
}

// Letting go of a walk half-way (a writer that failed) stops the helper, whether it is waiting
// for its walk, for room in its ring or still at work.
TEST(NormalsAhead, StopsWhenLetGoHalfWay) {
    Scene scene;
    const Layer &l = mixedLayer(scene);
    std::vector<uint32_t> list;
    std::vector<io::NormalsAhead::Stretch> walk = walkOf(l, list);
    for (int taken : {-1, 0, 1, 200}) { // -1: let go before it is given its walk
        SCOPED_TRACE(taken);
        io::NormalsAhead ahead(l, 16, 2);
        if (taken < 0) continue;
        ahead.follow(walk);
        int n = 0;
        for (const io::NormalsAhead::Stretch &s : walk)
            for (uint32_t j = 0; j < s.count && n < taken; ++j, ++n) ahead.next(s.list ? s.list[j] : s.first + j);
    }
}

} // namespace
} // namespace strewel
