// What a run is expected to add to the layer that receives new geometry.
//
// The caller knows it before the command builds (the program works it out for its budget), and
// the host sizes the layer's arrays from it once, so that none of them grows by copying while
// millions of points and polygons arrive. An estimate only sizes storage: a run that adds more
// or less than it says gives the same object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strewel {

struct AdditionEstimate {
    uint64_t points = 0;
    uint64_t polygons = 0;
    uint64_t corners = 0; // polygon point references
    // Per-point values expected in the layer's vertex maps, by map type and name; a map named
    // here gets its room when the edit first writes to it.
    struct MapValues {
        uint32_t type = 0;
        std::string name;
        uint64_t entries = 0;
    };
    std::vector<MapValues> mapValues;
};

} // namespace strewel
