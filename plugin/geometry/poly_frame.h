// PolyFrame: a polygon's local frame, x along its first edge, y along its normal.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstdint>

struct PolyFrame {
    Vec3 edge;
    Vec3 normal;
    double heading = 0.0;
    double bank = 0.0;
    double pitch = 0.0;

    void computeAngles();
    void toLocal(Vec3 *points, Vec3 origin, int32_t n) const;
    void toWorld(Vec3 *points, Vec3 origin, int32_t n) const;
};
