// Background point -> the point built for it in the current clone.
#pragma once

#include "host/api/types.h"

#include <cstddef>

class PointCloneMap {
public:
    PointCloneMap();
    ~PointCloneMap();
    PointCloneMap(const PointCloneMap &) = delete;
    PointCloneMap &operator=(const PointCloneMap &) = delete;

    // True when the background point has been built in this clone; its clone point is then
    // stored in `clonePoint` (which may be any id the host gave, null included).
    bool find(LWPntID backgroundPoint, LWPntID &clonePoint) const;
    // Records a point built after a failed find. May throw std::bad_alloc.
    void add(LWPntID backgroundPoint, LWPntID clonePoint);
    // Forgets every entry, keeping the room for the next clone's.
    void clear();
    // Forgets every entry and gives back their storage.
    void release();
    size_t size() const;

private:
    struct Impl;
    Impl *impl_ = nullptr;
};
