// ScanCorners: the background scan's corners, numbered once and checked on every scan.
//
// Every clone has the host scan the same background, so the same polygons come
// with the same corner ids in the same order, clone after clone. Their numbers
// are learnt on the first scan, place by place; on a later scan a polygon whose
// corner ids are those learnt at its place has those numbers (a number depends
// only on the id), found by comparing a few adjacent ids instead of a hash
// lookup per corner. A host whose scans differ, once, is answered corner by
// corner through the numbering from then on: slower, never different.
#include "plugin/clone/scan_corners.h"

#include <new>

namespace {

// A polygon has a few corners: compared in place, not through a call to memcmp.
bool sameCorners(const LWPntID *a, const LWPntID *b, size_t count) {
    for (size_t k = 0; k < count; ++k)
        if (a[k] != b[k]) return false;
    return true;
}

} // namespace

const uint32_t *ScanCorners::numbersOf(const EDPolygonInfo &polygon, PointNumbers &numbers) {
    size_t count = polygon.numPnts > 0 ? size_t(polygon.numPnts) : 0;
    size_t at = position_++;
    if (!unsteady_ && at < runs_.size()) {
        const Run &run = runs_[at];
        if (run.count == count && sameCorners(polygon.points, ids_.data() + run.first, count))
            return numbers_.data() + run.first;
        forget();
    }
    lookedUp_.resize(count);
    for (size_t k = 0; k < count; ++k) lookedUp_[k] = numbers.numberOf(polygon.points[k]);
    if (!unsteady_ && at == runs_.size() && learn(polygon, count)) return numbers_.data() + runs_.back().first;
    return lookedUp_.data();
}

// Keeps the polygon's corners at its place; false (and nothing kept from then on) when there is
// no memory for them, which costs only speed.
bool ScanCorners::learn(const EDPolygonInfo &polygon, size_t count) {
    try {
        runs_.push_back({ids_.size(), count});
        ids_.insert(ids_.end(), polygon.points, polygon.points + count);
        numbers_.insert(numbers_.end(), lookedUp_.begin(), lookedUp_.end());
        return true;
    } catch (const std::bad_alloc &) {
        forget();
        return false;
    }
}

void ScanCorners::forget() {
    unsteady_ = true;
    std::vector<Run>().swap(runs_);
    std::vector<LWPntID>().swap(ids_);
    std::vector<uint32_t>().swap(numbers_);
}

void ScanCorners::release() {
    forget();
    std::vector<uint32_t>().swap(lookedUp_);
    unsteady_ = false;
    position_ = 0;
}
