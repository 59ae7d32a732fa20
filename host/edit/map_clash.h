// A vertex map an edit could not write because the layer already has a map of that type and
// name with another number of values per point.
#pragma once

#include <cstdint>
#include <string>

namespace strewel {

struct MapClash {
    uint32_t type = 0;
    std::string name;
    int dimension = 0; // the layer's map
    int given = 0;     // what the command wrote
};

} // namespace strewel
