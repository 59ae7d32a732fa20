// PointCloneMap: which background points the current clone has already built.
//
// A clone copies polygon after polygon, and a point shared by several
// background polygons must become one point of the clone. Keys are unique (an
// entry is added only after a failed lookup) and nothing ever iterates the
// entries, so any structure that answers "was this point built, and as what"
// answers exactly as a walk along a list of entries would. Here every
// background point has a number for the whole run (point_numbers.cpp), and a
// clone's points sit in a plain array indexed by that number; a scanned
// polygon's corner numbers usually come from the scan learnt before
// (scan_corners.cpp), so most corners cost one array read.
//
// An entry belongs to the current clone only when it carries the clone's
// stamp, so forgetting a clone's entries is one increment, and once the first
// clone has sized the array, building allocates nothing.
#include "plugin/clone/point_clone_map.h"

#include "plugin/clone/point_numbers.h"
#include "plugin/clone/scan_corners.h"

#include <algorithm>
#include <vector>

struct PointCloneMap::Impl {
    struct Entry {
        LWPntID clonePoint = nullptr;
        uint32_t stamp = 0; // the entry is in use when it equals the map's stamp
    };
    PointNumbers numbers;
    ScanCorners corners;
    std::vector<Entry> entries; // by background point number
    uint32_t stamp = 1;
    size_t count = 0;
};

PointCloneMap::PointCloneMap() = default;

PointCloneMap::~PointCloneMap() { delete impl_; }

PointCloneMap::Impl &PointCloneMap::impl() {
    if (!impl_) impl_ = new Impl;
    return *impl_;
}

bool PointCloneMap::findNumber(uint32_t number, LWPntID &clonePoint) const {
    if (!impl_ || number >= impl_->entries.size()) return false;
    const Impl::Entry &entry = impl_->entries[number];
    if (entry.stamp != impl_->stamp) return false;
    clonePoint = entry.clonePoint;
    return true;
}

void PointCloneMap::addNumber(uint32_t number, LWPntID clonePoint) {
    Impl &m = impl();
    if (number >= m.entries.size()) m.entries.resize(std::max<size_t>(size_t(number) + 1, m.entries.size() * 2));
    Impl::Entry &entry = m.entries[number];
    if (entry.stamp != m.stamp) ++m.count;
    entry = Impl::Entry{clonePoint, m.stamp};
}

bool PointCloneMap::find(LWPntID backgroundPoint, LWPntID &clonePoint) const {
    uint32_t number = 0;
    return impl_ && impl_->count > 0 && impl_->numbers.find(backgroundPoint, number) &&
           findNumber(number, clonePoint);
}

void PointCloneMap::add(LWPntID backgroundPoint, LWPntID clonePoint) {
    addNumber(impl().numbers.numberOf(backgroundPoint), clonePoint);
}

const uint32_t *PointCloneMap::cornerNumbers(const EDPolygonInfo &polygon) {
    Impl &m = impl();
    return m.corners.numbersOf(polygon, m.numbers);
}

void PointCloneMap::clear() {
    if (!impl_) return;
    impl_->count = 0;
    impl_->corners.restart();
    if (++impl_->stamp == 0) { // after four billion clones the stamps start over
        for (Impl::Entry &e : impl_->entries) e.stamp = 0;
        impl_->stamp = 1;
    }
}

void PointCloneMap::release() {
    delete impl_;
    impl_ = nullptr;
}

size_t PointCloneMap::size() const { return impl_ ? impl_->count : 0; }
