// The normal a polygon reports through the mesh-edit interface.
#pragma once

#include "host/scene/scene.h"

namespace strewel {

// normalise((v1 - v0) x (v[n-1] - v0)) of the polygon's points: the object format's rule,
// which takes the first and the last edge from the first vertex. Fewer than three points or
// a zero-length product give (0, 0, 0) and false.
bool polygonNormal(const Layer &layer, const Polygon &poly, double normal[3]);

} // namespace strewel
