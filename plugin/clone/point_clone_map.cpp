// PointCloneMap: which background points the current clone has already built.
//
// A clone copies polygon after polygon, and a point shared by several
// background polygons must become one point of the clone. Keys are unique (an
// entry is added only after a failed lookup) and nothing ever iterates the
// entries, so a hash table keyed on the host's point id answers every lookup
// exactly as a walk along a list of entries would, but in constant time: a
// clone of n points costs O(n) instead of O(n^2).
//
// The table is open-addressed (linear probing, at most half full) and every
// clone reuses it: a slot belongs to the current clone only when it carries the
// clone's stamp, so forgetting a clone's entries is one increment, and once the
// first clone has sized the table, building allocates nothing.
#include "plugin/clone/point_clone_map.h"

#include <cstdint>
#include <vector>

struct PointCloneMap::Impl {
    struct Slot {
        LWPntID key = nullptr;
        LWPntID value = nullptr;
        uint32_t stamp = 0; // the slot is in use when it equals the table's stamp
    };
    std::vector<Slot> slots; // a power of two in size
    uint32_t stamp = 1;
    size_t count = 0;

    size_t home(LWPntID key) const {
        uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return size_t(h) & (slots.size() - 1);
    }
    // The key's slot, or the free slot where it would go.
    Slot &slotOf(LWPntID key) {
        size_t mask = slots.size() - 1;
        for (size_t i = home(key);; i = (i + 1) & mask)
            if (slots[i].stamp != stamp || slots[i].key == key) return slots[i];
    }
    // The larger table is made before the old one is touched, so a failed allocation leaves
    // the map as it was.
    void grow() {
        std::vector<Slot> larger(slots.empty() ? 64 : slots.size() * 2);
        larger.swap(slots);
        uint32_t live = stamp;
        stamp = 1;
        for (const Slot &s : larger)
            if (s.stamp == live) slotOf(s.key) = Slot{s.key, s.value, stamp};
    }
};

PointCloneMap::PointCloneMap() = default;

PointCloneMap::~PointCloneMap() { delete impl_; }

bool PointCloneMap::find(LWPntID backgroundPoint, LWPntID &clonePoint) const {
    if (!impl_ || impl_->count == 0) return false;
    const Impl::Slot &slot = impl_->slotOf(backgroundPoint);
    if (slot.stamp != impl_->stamp) return false;
    clonePoint = slot.value;
    return true;
}

void PointCloneMap::add(LWPntID backgroundPoint, LWPntID clonePoint) {
    if (!impl_) impl_ = new Impl;
    if ((impl_->count + 1) * 2 > impl_->slots.size()) impl_->grow();
    impl_->slotOf(backgroundPoint) = Impl::Slot{backgroundPoint, clonePoint, impl_->stamp};
    ++impl_->count;
}

void PointCloneMap::clear() {
    if (!impl_) return;
    impl_->count = 0;
    if (++impl_->stamp == 0) { // after four billion clones the stamps start over
        for (Impl::Slot &s : impl_->slots) s.stamp = 0;
        impl_->stamp = 1;
    }
}

void PointCloneMap::release() {
    delete impl_;
    impl_ = nullptr;
}

size_t PointCloneMap::size() const { return impl_ ? impl_->count : 0; }
