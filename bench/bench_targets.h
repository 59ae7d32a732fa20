// The run's target table filled with a ground of unit quads, for the placement benchmarks.
#pragma once

#include "plugin/geometry/target_poly.h"

#include <cstdint>

namespace strewel::bench {

// nx by nz unit quads in the plane y = 0, facing +Y, polygon ids 1 on.
inline void fillQuadTargets(int nx, int nz) {
    allocateTargetPolys(nx * nz);
    int32_t n = 0;
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k, ++n) {
            TargetPoly &r = targetPolyTable.records[n];
            double x = i, z = k;
            r.vertexCount = 4;
            r.vertices = new Vec3[4]{{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z}};
            r.normal = Vec3(0, 1, 0);
            r.polyId = reinterpret_cast<LWPolID>(intptr_t(n + 1));
        }
    targetPolyTable.count = n;
}

} // namespace strewel::bench
