/*
 * Maps polygons to slots and keeps the slots' memory: one raw block for the caches and a parallel
 * array of flags, both allocated by the first room call that succeeds. A cache goes through room,
 * construction by the caller, markMade, then destruction and forget. Release comes last and lets
 * the next room call lay the slots out for another count.
 */
#include "plugin/geometry/draw_slots.h"

#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"

#include <algorithm>
#include <cstddef>
#include <new>

int32_t DrawSlots::slotOfPolygon(int32_t index, int32_t count) {
    if (index < 0 || index >= count) return -1;
    if (count <= kOutputs) return index;
    // Outputs name polygons in rising order, more than one index apart: the output that names
    // `index`, if any, is the one next to index * 32767 / (count - 1).
    int32_t guess = int32_t(double(index) * double(kOutputs - 1) / double(count - 1));
    // With 65535 polygons, index 40000 gives a guess of 20000, so outputs 19999 to 20002 are
    // tried; the clamps keep the range within 0 to 32767.
    for (int32_t output = std::max(0, guess - 1); output <= std::min(kOutputs - 1, guess + 2); ++output)
        if (RandomSource::intOfOutput(output, 0, count - 1) == index) return output;
    return -1;
}

PolyDrawCache *DrawSlots::room(int32_t slot, int32_t count) {
    if (made_ == nullptr) {
        if (count < 1) return nullptr;
        int32_t slots = std::min(count, kOutputs);
        void *caches = ::operator new(std::size_t(slots) * sizeof(PolyDrawCache), std::align_val_t(alignof(PolyDrawCache)),
                                      std::nothrow);
        if (caches == nullptr) return nullptr;
        // The trailing parentheses zero the flags, so every slot starts free.
        made_ = new (std::nothrow) uint8_t[std::size_t(slots)]();
        if (made_ == nullptr) {
            ::operator delete(caches, std::align_val_t(alignof(PolyDrawCache)));
            return nullptr;
        }
        // Members are set only once both allocations have succeeded, so a failed attempt leaves
        // made_ null and a later call tries again.
        caches_ = static_cast<PolyDrawCache *>(caches);
        slotCount_ = slots;
        layoutCount_ = count;
    }
    if (count != layoutCount_ || slot < 0 || slot >= slotCount_ || made_[slot]) return nullptr;
    return caches_ + slot;
}

const PolyDrawCache *DrawSlots::cacheAt(int32_t slot) const { return caches_ + slot; }

int32_t DrawSlots::slotOf(const PolyDrawCache *cache) const {
    // A cache held outside the block gives -1, which markMade and forget ignore.
    if (caches_ == nullptr || cache < caches_ || cache >= caches_ + slotCount_) return -1;
    return int32_t(cache - caches_);
}

void DrawSlots::markMade(const PolyDrawCache *cache) {
    int32_t slot = slotOf(cache);
    if (slot >= 0) made_[slot] = 1;
}

void DrawSlots::forget(const PolyDrawCache *cache) {
    int32_t slot = slotOf(cache);
    if (slot >= 0) made_[slot] = 0;
}

void DrawSlots::prefetch(int32_t slot) const {
    if (caches_ == nullptr || slot < 0 || slot >= slotCount_) return;
    const char *bytes = reinterpret_cast<const char *>(caches_ + slot);
    for (std::size_t at = 0; at < sizeof(PolyDrawCache); at += 64) __builtin_prefetch(bytes + at);
}

void DrawSlots::release() {
    // This returns raw bytes and runs no destructors.
    if (caches_ != nullptr) ::operator delete(caches_, std::align_val_t(alignof(PolyDrawCache)));
    delete[] made_;
    caches_ = nullptr;
    made_ = nullptr;
    slotCount_ = 0;
    layoutCount_ = -1;
}
