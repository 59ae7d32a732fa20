// The numbers of the background polygons' corners, in the order the host scans them.
#pragma once

#include "host/api/meshedit.h"
#include "plugin/clone/point_numbers.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ScanCorners {
public:
    // The corner numbers of the scan's next polygon, numbered by `numbers`. Valid until the next
    // call. May throw std::bad_alloc (from numbering a point not met before).
    const uint32_t *numbersOf(const EDPolygonInfo &polygon, PointNumbers &numbers);
    // The next polygon is the first of a new scan.
    void restart() { position_ = 0; }
    void release();

private:
    struct Run {
        size_t first = 0; // into ids_ and numbers_
        size_t count = 0;
    };
    std::vector<Run> runs_; // by place in the scan
    std::vector<LWPntID> ids_;
    std::vector<uint32_t> numbers_;
    std::vector<uint32_t> lookedUp_;
    size_t position_ = 0;
    bool unsteady_ = false; // the scan once differed from the one learnt: nothing is kept

    bool learn(const EDPolygonInfo &polygon, size_t count);
    void forget();
};
