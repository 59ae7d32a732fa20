// Shading normals for the corners of a layer's faces.
#pragma once

#include "host/scene/scene.h"

#include <vector>

namespace strewel::io {

struct Normal3f {
    float x, y, z;
};

// LightWave's usual maximum smoothing angle, 89.5 degrees: faces meeting at a right angle stay sharp.
constexpr double kSmoothingAngle = 1.5621;

// One unit normal per entry of layer.polyPoints, in the layer's own (left-handed) frame.
// `isFace[i]` says which polygons take part; entries of other polygons are left at zero.
std::vector<Normal3f> cornerNormals(const Layer &layer, const std::vector<bool> &isFace,
                                    double smoothingAngle = kSmoothingAngle);

} // namespace strewel::io
