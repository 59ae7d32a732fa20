// Smooth shading with a crease angle, the way LightWave shades a smoothed surface.
//
// A corner's normal is the sum of the area-weighted normals of the faces around
// its point that lie within the smoothing angle of the corner's own face, then
// normalised. Faces meeting at a sharper angle keep a crease between them, so a
// cube stays a cube while a terrain of small faces shades smoothly. The face
// normal is Newell's: twice the area vector for a planar polygon, and a sound
// average for a non-planar one or one whose first corner is degenerate. Because
// every corner of a point that sees the same set of faces gets bit-identical
// values, a writer can share those corners as one vertex.
#include "io/gltf/corner_normals.h"

#include <cmath>

namespace strewel::io {

namespace {

struct Vec {
    double x = 0, y = 0, z = 0;
};

Vec newell(const Layer &l, const Polygon &poly) {
    const uint32_t *pts = l.pointsOf(poly);
    Vec n;
    for (uint32_t k = 0; k < poly.pointCount; ++k) {
        const Position &a = l.points[pts[k]];
        const Position &b = l.points[pts[k + 1 == poly.pointCount ? 0 : k + 1]];
        n.x += (a.y - b.y) * (a.z + b.z);
        n.y += (a.z - b.z) * (a.x + b.x);
        n.z += (a.x - b.x) * (a.y + b.y);
    }
    return n;
}

Vec unit(const Vec &v) {
    double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (!(length > 0) || !std::isfinite(length)) return {};
    return {v.x / length, v.y / length, v.z / length};
}

} // namespace

std::vector<Normal3f> cornerNormals(const Layer &l, const std::vector<bool> &isFace, double smoothingAngle) {
    const size_t polys = l.polygons.size();
    std::vector<Vec> area(polys), direction(polys);
    for (size_t i = 0; i < polys; ++i)
        if (isFace[i]) {
            area[i] = newell(l, l.polygons[i]);
            direction[i] = unit(area[i]);
        }

    // The faces around each point, as one array sliced by point (counting sort by point).
    std::vector<uint32_t> start(l.points.size() + 1, 0);
    for (size_t i = 0; i < polys; ++i)
        if (isFace[i])
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) ++start[l.pointsOf(l.polygons[i])[k] + 1];
    for (size_t p = 0; p < l.points.size(); ++p) start[p + 1] += start[p];
    std::vector<uint32_t> facesAround(start.back()), fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < polys; ++i)
        if (isFace[i])
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
                uint32_t p = l.pointsOf(l.polygons[i])[k];
                // A face that lists a point twice counts once around it.
                if (fill[p] > start[p] && facesAround[fill[p] - 1] == i) continue;
                facesAround[fill[p]++] = uint32_t(i);
            }

    const double minCos = std::cos(smoothingAngle);
    std::vector<Normal3f> out(l.polyPoints.size(), Normal3f{0, 0, 0});
    for (size_t i = 0; i < polys; ++i) {
        if (!isFace[i]) continue;
        const Polygon &poly = l.polygons[i];
        const Vec &own = direction[i];
        for (uint32_t k = 0; k < poly.pointCount; ++k) {
            uint32_t p = l.pointsOf(poly)[k];
            Vec sum;
            for (uint32_t f = start[p]; f < fill[p]; ++f) {
                const Vec &d = direction[facesAround[f]];
                if (d.x * own.x + d.y * own.y + d.z * own.z < minCos) continue;
                const Vec &a = area[facesAround[f]];
                sum.x += a.x;
                sum.y += a.y;
                sum.z += a.z;
            }
            Vec n = unit(sum);
            if (n.x == 0 && n.y == 0 && n.z == 0) n = own;
            // A face without area has no direction of its own; any unit vector serves.
            if (n.x == 0 && n.y == 0 && n.z == 0) n.y = 1;
            out[poly.firstPoint + k] = {float(n.x), float(n.y), float(n.z)};
        }
    }
    return out;
}

} // namespace strewel::io
