// PointCloneMap: which background points the current clone has already built.
//
// A clone copies polygon after polygon, and a point shared by several
// background polygons must become one point of the clone. Keys are unique (an
// entry is added only after a failed lookup) and nothing ever iterates the
// entries, so a hash table keyed on the host's point id answers every lookup
// exactly as a walk along a list of entries would, but in constant time: a
// clone of n points costs O(n) instead of O(n^2).
#include "plugin/clone/clone_params.h"

#include <unordered_map>

struct PointCloneMap::Impl {
    std::unordered_map<LWPntID, LWPntID> cloneOf;
};

PointCloneMap::PointCloneMap() = default;

PointCloneMap::~PointCloneMap() { delete impl_; }

bool PointCloneMap::find(LWPntID backgroundPoint, LWPntID &clonePoint) const {
    if (!impl_) return false;
    auto it = impl_->cloneOf.find(backgroundPoint);
    if (it == impl_->cloneOf.end()) return false;
    clonePoint = it->second;
    return true;
}

void PointCloneMap::add(LWPntID backgroundPoint, LWPntID clonePoint) {
    if (!impl_) impl_ = new Impl;
    impl_->cloneOf.emplace(backgroundPoint, clonePoint);
}

void PointCloneMap::clear() {
    delete impl_;
    impl_ = nullptr;
}

size_t PointCloneMap::size() const { return impl_ ? impl_->cloneOf.size() : 0; }
