// The order the OBJ writer lists a layer's polygons in, so that each part is one group and each
// surface one material run within it.
#pragma once

#include "host/scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strewel::io {

// The polygons of no part first, then each part in the order its first polygon stands; within
// a part, each surface in the order its first polygon stands there; within that, the layer's own
// order. A part without a name counts as none, and so does a tag that names nothing.
//
// Held as runs of consecutive polygons where that is small (a scatter appends each clone's
// polygons as one block, so most of a big layer is a few long runs), else as the list itself;
// nothing at all where the order is the layer's own.
class PolygonOrder {
public:
    static PolygonOrder of(const Scene &scene, const Layer &l);

    // Whether the order is the layer's own.
    bool identity() const { return runs_.empty() && list_.empty(); }
    // The polygon at place `at`. `hint` (0 to begin with, then left as this call leaves it) makes
    // walking the places upwards cost the same at each step; any place may be asked for.
    uint32_t at(size_t at, size_t &hint) const;

private:
    struct Run {
        uint32_t first = 0, end = 0; // polygons [first, end)
        size_t place = 0;            // the place of `first`
    };
    std::vector<Run> runs_;
    std::vector<uint32_t> list_;
};

} // namespace strewel::io
