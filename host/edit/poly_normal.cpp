#include "host/edit/poly_normal.h"

#include <cmath>

namespace strewel {

// For a planar convex polygon the first and last edges from v0 span its plane and turn the same
// way as the whole outline, so their cross product has the polygon's facing. The length is
// divided out component by component (not multiplied by a reciprocal) so that an axis-aligned
// polygon gives exact unit components.
bool polygonNormal(const Layer &layer, const Polygon &poly, double normal[3]) {
    normal[0] = normal[1] = normal[2] = 0.0;
    if (poly.pointCount < 3) return false;
    const uint32_t *idx = layer.pointsOf(poly);
    const Position &v0 = layer.points[idx[0]];
    const Position &v1 = layer.points[idx[1]];
    const Position &vn = layer.points[idx[poly.pointCount - 1]];
    double ax = v1.x - v0.x, ay = v1.y - v0.y, az = v1.z - v0.z;
    double bx = vn.x - v0.x, by = vn.y - v0.y, bz = vn.z - v0.z;
    double cx = ay * bz - az * by;
    double cy = az * bx - ax * bz;
    double cz = ax * by - ay * bx;
    double length = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (!(length > 0.0) || !std::isfinite(length)) return false;
    normal[0] = cx / length;
    normal[1] = cy / length;
    normal[2] = cz / length;
    return true;
}

} // namespace strewel
