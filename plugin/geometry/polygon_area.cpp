// Polygon areas for placement: Heron's formula on each triangle of the fan
// that shares the polygon's first vertex.
//
// The fan is exact for a convex planar polygon; for a non-convex one every
// triangle counts positively, so the sum exceeds the true area. Placement
// relies on that sum as it stands.
#include "plugin/geometry/target_poly.h"

#include <cmath>

namespace {

double distance(const Vec3 &p, const Vec3 &q) {
    double dx = p.x - q.x;
    double dy = p.y - q.y;
    double dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

double triangleArea(Vec3 a, Vec3 b, Vec3 c) {
    double la = distance(a, b);
    double lb = distance(b, c);
    double lc = distance(c, a);
    double s = (la + lb + lc) * 0.5;
    double product = (s - la) * s * (s - lb) * (s - lc);
    // For three collinear points rounding can leave the product a hair below
    // zero; the true area is then 0, and a square root would give not-a-number.
    if (product < 0.0) product = 0.0;
    return std::sqrt(product);
}

double polygonArea(int32_t index, const TargetPoly *records) {
    const TargetPoly &r = records[index];
    if (r.vertexCount < 3) return 0.0;
    double area = 0.0;
    for (int32_t k = 2; k < r.vertexCount; ++k)
        area += triangleArea(r.vertices[0], r.vertices[k - 1], r.vertices[k]);
    return area;
}

double totalArea(const TargetPoly *records, int32_t n) {
    double total = 0.0;
    for (int32_t i = 0; i < n; ++i) total += polygonArea(i, records);
    return total;
}
