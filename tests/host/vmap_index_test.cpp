// A vertex map's point index: dense while its values fill the points they span, a hash when
// they are few and far apart. Whatever the order of sets, undos and truncations, it answers as
// a plain ordered map of point to value does, and a sparse map holds memory in proportion to
// its values.
#include "host/scene/scene.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace strewel {
namespace {

// The reference: point -> value, with the entry order kept beside it.
struct Reference {
    std::map<uint32_t, float> value;
    std::vector<uint32_t> order;
    void set(uint32_t point, float v) {
        if (!value.count(point)) order.push_back(point);
        value[point] = v;
    }
};

void expectSame(const VMap &map, const Reference &ref, uint32_t probeEnd) {
    ASSERT_EQ(map.entryCount(), ref.order.size());
    for (size_t e = 0; e < ref.order.size(); ++e) {
        ASSERT_EQ(map.entryPoint(e), ref.order[e]);
        ASSERT_EQ(map.entryIndex(ref.order[e]), int32_t(e));
    }
    for (uint32_t p = 0; p < probeEnd; ++p) {
        auto found = ref.value.find(p);
        const float *got = map.get(p);
        if (found == ref.value.end()) {
            ASSERT_EQ(got, nullptr) << "point " << p;
        } else {
            ASSERT_NE(got, nullptr) << "point " << p;
            ASSERT_EQ(*got, found->second) << "point " << p;
        }
    }
}

TEST(VMapIndex, AnswersAsAnOrderedMapThroughDenseAndSparseStretches) {
    struct Case {
        const char *name;
        uint32_t spread; // points are drawn from [0, spread)
        size_t sets;
    };
    const Case cases[] = {
        {"dense from the start", 500, 2000},
        {"few values far apart", 50000000, 300},
        {"sparse, then filled in", 6000, 9000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(7);
        VMap map;
        map.dimension = 1;
        Reference ref;
        for (size_t i = 0; i < c.sets; ++i) {
            uint32_t point = random() % c.spread;
            float v = float(i);
            map.set(point, &v);
            ref.set(point, v);
        }
        uint32_t probeEnd = std::min<uint32_t>(c.spread, 20000);
        expectSame(map, ref, probeEnd);

        // Undoing the newest half, then a cut at a point number, as an undone edit does.
        size_t keep = ref.order.size() / 2;
        map.truncateEntries(keep);
        for (size_t e = keep; e < ref.order.size(); ++e) ref.value.erase(ref.order[e]);
        ref.order.resize(keep);
        expectSame(map, ref, probeEnd);

        uint32_t cut = c.spread / 3;
        map.truncatePoints(cut);
        std::vector<uint32_t> order;
        for (uint32_t p : ref.order)
            if (p < cut) order.push_back(p);
            else ref.value.erase(p);
        ref.order = order;
        expectSame(map, ref, probeEnd);

        // And it still takes new values.
        for (uint32_t p = 0; p < 3000; p += 7) {
            float v = -float(p);
            map.set(p, &v);
            ref.set(p, v);
        }
        expectSame(map, ref, probeEnd);
    }
}

TEST(VMapIndex, FewValuesAtHighPointNumbersHoldLittleMemory) {
    VMap map;
    map.dimension = 1;
    float v = 1;
    for (uint32_t clone = 0; clone < 30; ++clone) map.set(10000000 + clone * 300000, &v);
    EXPECT_LT(map.memoryBytes(), size_t(64) * 1024);

    VMap dense;
    dense.dimension = 1;
    for (uint32_t p = 0; p < 300000; ++p) dense.set(p, &v);
    // One array slot per point, the values and the entry order: a little over 12 bytes a value.
    EXPECT_LT(dense.memoryBytes(), size_t(300000) * 24);
}

} // namespace
} // namespace strewel
