// The draw caches of a table's polygons, one slot for each polygon a draw can reach.
//
// A draw picks its polygon with one step of the generator, which has 32,768 outputs: at most that
// many polygons of a table are ever drawn on, and each output names one of them (consecutive
// outputs name different polygons once the table has more polygons than outputs). The caches sit
// in one array by that output, or by polygon index where the table has no more polygons than
// outputs. A draw worked out ahead then finds its polygon's cache from the output alone, without
// reading the polygon's record first, and the caches of every polygon a run can reach take at most
// 6 MiB, on few pages: a draw's memory misses cost few page-table walks.
#pragma once

#include <cstdint>

struct PolyDrawCache;

class DrawSlots {
public:
    static constexpr int32_t kOutputs = 32768;

    DrawSlots() = default;
    ~DrawSlots() { release(); }
    DrawSlots(const DrawSlots &) = delete;
    DrawSlots &operator=(const DrawSlots &) = delete;

    // The slot of the polygon that generator output `output` draws, polygon `polyIndex` of a table
    // of `count`.
    static int32_t slotOfOutput(int32_t output, int32_t polyIndex, int32_t count) {
        return count <= kOutputs ? polyIndex : output;
    }
    // The slot of polygon `index` of a table of `count`; -1 when no output draws it.
    static int32_t slotOfPolygon(int32_t index, int32_t count);

    // Room for the cache of `slot` (the caller constructs it there); null when the slots cannot be
    // had, were laid out for a table of another count, or the slot holds a cache already.
    PolyDrawCache *room(int32_t slot, int32_t count);
    // The cache built in its room is complete: made() finds it from now on.
    void markMade(const PolyDrawCache *cache);
    // The cache in its room was destroyed; the slot is free again.
    void forget(const PolyDrawCache *cache);
    // The complete cache of `slot` for a table of `count`, null when there is none.
    const PolyDrawCache *made(int32_t slot, int32_t count) const {
        if (made_ == nullptr || count != layoutCount_ || slot < 0 || slot >= slotCount_ || !made_[slot]) return nullptr;
        return cacheAt(slot);
    }
    // Asks for the memory of the cache of `slot` (made or not); changes nothing.
    void prefetch(int32_t slot) const;
    // Gives the room back; every cache in it must have been destroyed.
    void release();

private:
    const PolyDrawCache *cacheAt(int32_t slot) const;
    int32_t slotOf(const PolyDrawCache *cache) const;

    PolyDrawCache *caches_ = nullptr; // room for slotCount_ caches, constructed one by one
    uint8_t *made_ = nullptr;         // per slot: 1 when its cache is complete
    int32_t slotCount_ = 0;
    int32_t layoutCount_ = -1; // the table count the slots are laid out for
};
