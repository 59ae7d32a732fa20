// PointNumbers: the run's numbering of background points.
//
// The host names a point by an opaque id, and a clone must find the point it
// built for each background point again whenever another polygon shares it.
// Numbering the ids once for the whole run (a hash table, open-addressed with
// linear probing, at most half full) lets each clone keep its points in a
// plain array indexed by number; and since a number depends on nothing but
// the id, any lookup by number gives what a lookup by id would.
#include "plugin/clone/point_numbers.h"

size_t PointNumbers::home(LWPntID key) const {
    uint64_t h = uint64_t(reinterpret_cast<uintptr_t>(key));
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return size_t(h) & (slots_.size() - 1);
}

size_t PointNumbers::slotOf(LWPntID key) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = home(key);; i = (i + 1) & mask)
        if (!slots_[i].used || slots_[i].key == key) return i;
}

// The larger table is made before the old one is touched, so a failed allocation leaves the
// numbers as they were.
void PointNumbers::grow() {
    std::vector<Slot> larger(slots_.empty() ? 64 : slots_.size() * 2);
    larger.swap(slots_);
    for (const Slot &s : larger)
        if (s.used) slots_[slotOf(s.key)] = s;
}

bool PointNumbers::find(LWPntID point, uint32_t &number) const {
    if (count_ == 0) return false;
    const Slot &slot = slots_[slotOf(point)];
    if (!slot.used) return false;
    number = slot.number;
    return true;
}

uint32_t PointNumbers::numberOf(LWPntID point) {
    uint32_t number = 0;
    if (find(point, number)) return number;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    number = uint32_t(count_);
    slots_[slotOf(point)] = Slot{point, number, true};
    ++count_;
    return number;
}

void PointNumbers::release() {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
}
