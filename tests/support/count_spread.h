// How evenly clones are spread: the index of dispersion (variance over mean) of their counts in
// equal square cells. 1 for a random scatter, well under 1 for an even one, above 1 for clumps.
#pragma once

#include "plugin/placement/clone_placement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace strewel::testing {

// Over the square [0, side) x [0, side) of x and z, in cells of edge `cell`.
inline double countDispersion(const std::vector<ClonePlacement> &list, double side, double cell) {
    int n = int(std::lround(side / cell));
    std::vector<double> counts(size_t(n) * size_t(n), 0.0);
    for (const ClonePlacement &p : list) {
        int i = std::min(n - 1, std::max(0, int(p.position.x / cell)));
        int k = std::min(n - 1, std::max(0, int(p.position.z / cell)));
        counts[size_t(i) * size_t(n) + size_t(k)] += 1.0;
    }
    double mean = double(list.size()) / double(counts.size()), var = 0.0;
    for (double c : counts) var += (c - mean) * (c - mean);
    return var / double(counts.size()) / mean;
}

} // namespace strewel::testing
