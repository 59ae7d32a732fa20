// The slots of draw caches: each polygon a draw can reach has its own slot, found both from the
// generator output that draws it and from its index; a slot's cache is found only once complete.
#include "plugin/geometry/draw_slots.h"

#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"

#include <gtest/gtest.h>

#include <climits>
#include <new>
#include <set>

namespace {

TEST(DrawSlots, EachPolygonADrawReachesHasOneSlotFoundFromEitherSide) {
    for (int32_t count : {1, 2, 3, 1000, 32767, 32768, 32769, 65537, 250000, 10000019, INT32_MAX}) {
        SCOPED_TRACE(count);
        std::set<int32_t> slots;
        int32_t previous = -1;
        for (int32_t output = 0; output < DrawSlots::kOutputs; ++output) {
            int32_t index = RandomSource::intOfOutput(output, 0, count - 1);
            int32_t slot = DrawSlots::slotOfOutput(output, index, count);
            ASSERT_EQ(DrawSlots::slotOfPolygon(index, count), slot) << "output " << output;
            ASSERT_GE(slot, 0);
            ASSERT_LT(slot, std::min(count, DrawSlots::kOutputs));
            if (index != previous) {
                EXPECT_TRUE(slots.insert(slot).second) << "two polygons share slot " << slot;
            }
            previous = index;
            // A polygon between two that outputs draw is drawn by none.
            if (count > DrawSlots::kOutputs && output > 0) {
                int32_t before = RandomSource::intOfOutput(output - 1, 0, count - 1);
                if (index - before > 1) {
                    EXPECT_EQ(DrawSlots::slotOfPolygon(index - 1, count), -1);
                }
            }
        }
        EXPECT_EQ(DrawSlots::slotOfPolygon(-1, count), -1);
        EXPECT_EQ(DrawSlots::slotOfPolygon(count, count), -1);
    }
}

TEST(DrawSlots, ACacheIsFoundOnceCompleteAndUntilForgotten) {
    DrawSlots slots;
    const int32_t count = 40000;
    EXPECT_EQ(slots.made(5, count), nullptr);
    PolyDrawCache *room = slots.room(5, count);
    ASSERT_NE(room, nullptr);
    PolyDrawCache *cache = new (room) PolyDrawCache;
    EXPECT_EQ(slots.made(5, count), nullptr) << "found before it is complete";
    slots.markMade(cache);
    EXPECT_EQ(slots.made(5, count), cache);
    EXPECT_EQ(slots.room(5, count), nullptr) << "a made slot given out again";
    EXPECT_EQ(slots.made(5, count + 1), nullptr) << "found for a table of another size";
    EXPECT_EQ(slots.room(6, count + 1), nullptr);
    EXPECT_EQ(slots.room(DrawSlots::kOutputs, count), nullptr);
    EXPECT_EQ(slots.room(-1, count), nullptr);
    cache->~PolyDrawCache();
    slots.forget(cache);
    EXPECT_EQ(slots.made(5, count), nullptr);
    EXPECT_EQ(slots.room(5, count), room);
    PolyDrawCache elsewhere;
    slots.markMade(&elsewhere); // not one of the slots: ignored
    slots.release();
    EXPECT_EQ(slots.made(5, count), nullptr);
}

} // namespace
