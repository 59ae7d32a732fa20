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

// The faces of a layer and the faces around each point, from which any face corner's shading
// normal is computed on demand (so a million-face layer needs no array of corner normals).
class CornerNormals {
public:
    // `isFace[i]` says which polygons take part.
    CornerNormals(const Layer &layer, const std::vector<bool> &isFace, double smoothingAngle = kSmoothingAngle);

    // The unit normal of corner k of face `poly`, in the layer's own (left-handed) frame.
    Normal3f at(uint32_t poly, uint32_t k) const;

private:
    struct Area {
        float x, y, z;
    };
    const Layer &layer_;
    double minCos_;
    std::vector<Area> area_;           // per polygon: Newell's area vector (zero for non-faces), single precision
    std::vector<Normal3f> direction_;  // per polygon: its unit direction
    std::vector<uint32_t> start_;      // per point: where its faces begin in facesAround_
    std::vector<uint32_t> facesAround_;
};

} // namespace strewel::io
