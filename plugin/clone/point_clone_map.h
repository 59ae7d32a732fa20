// Background point -> the point built for it in the current clone.
#pragma once

#include "host/api/meshedit.h"
#include "host/api/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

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

    // The same by the background point's number: every background point the map has met gets
    // one for the rest of the run (0, 1, 2, ... in the order they are met), so that a clone's
    // points are found in a plain array.
    bool findNumber(uint32_t number, LWPntID &clonePoint) const {
        if (number >= entries_.size() || entries_[number].stamp != stamp_) return false;
        clonePoint = entries_[number].clonePoint;
        return true;
    }
    // May throw std::bad_alloc.
    void addNumber(uint32_t number, LWPntID clonePoint);
    // The numbers of a scanned polygon's corners, in its vertex order (numPnts of them, none when
    // it has none). Valid until the next call; may throw std::bad_alloc.
    const uint32_t *cornerNumbers(const EDPolygonInfo &polygon);

    // Forgets every entry (a new clone begins, and with it a new scan of the background),
    // keeping the room and the numbers for the next clone's.
    void clear();
    // Forgets every entry and every number and gives back their storage.
    void release();
    size_t size() const;

private:
    // A clone's points by background point number, read for nearly every corner of every clone.
    struct Entry {
        LWPntID clonePoint = nullptr;
        uint32_t stamp = 0; // the entry is in use when it equals the map's stamp
    };
    std::vector<Entry> entries_;
    uint32_t stamp_ = 1;
    size_t count_ = 0;
    // The numbering and the scan's corners.
    struct Impl;
    Impl *impl_ = nullptr;
    Impl &impl();
};
