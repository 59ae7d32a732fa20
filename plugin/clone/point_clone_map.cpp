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
    PointNumbers numbers;
    ScanCorners corners;
};

PointCloneMap::PointCloneMap() = default;

PointCloneMap::~PointCloneMap() { delete impl_; }

PointCloneMap::Impl &PointCloneMap::impl() {
    if (!impl_) impl_ = new Impl;
    return *impl_;
}

void PointCloneMap::addNumber(uint32_t number, LWPntID clonePoint) {
    if (number >= entries_.size()) entries_.resize(std::max<size_t>(size_t(number) + 1, entries_.size() * 2));
    Entry &entry = entries_[number];
    if (entry.stamp != stamp_) ++count_;
    entry = Entry{clonePoint, stamp_};
}

bool PointCloneMap::find(LWPntID backgroundPoint, LWPntID &clonePoint) const {
    uint32_t number = 0;
    return count_ > 0 && impl_ && impl_->numbers.find(backgroundPoint, number) && findNumber(number, clonePoint);
}

void PointCloneMap::add(LWPntID backgroundPoint, LWPntID clonePoint) {
    addNumber(impl().numbers.numberOf(backgroundPoint), clonePoint);
}

const uint32_t *PointCloneMap::cornerNumbers(const EDPolygonInfo &polygon) {
    Impl &m = impl();
    return m.corners.numbersOf(polygon, m.numbers);
}

void PointCloneMap::clear() {
    count_ = 0;
    if (impl_) impl_->corners.restart();
    if (++stamp_ == 0) { // after four billion clones the stamps start over
        for (Entry &e : entries_) e.stamp = 0;
        stamp_ = 1;
    }
}

void PointCloneMap::release() {
    delete impl_;
    impl_ = nullptr;
    std::vector<Entry>().swap(entries_);
    count_ = 0;
}

size_t PointCloneMap::size() const { return count_; }
