// Smooth shading with a crease angle, the way LightWave shades a smoothed surface.
//
// A corner's normal is the sum of the area-weighted normals of the faces around
// its point that lie within the smoothing angle of the corner's own face, then
// normalised. Faces meeting at a sharper angle keep a crease between them, so a
// cube stays a cube while a terrain of small faces shades smoothly. The face
// normal is Newell's: twice the area vector for a planar polygon, and a sound
// average for a non-planar one or one whose first corner is degenerate. The
// sum runs over the point's faces in a fixed order, so every corner of a point
// that sees the same set of faces gets bit-identical values, and a writer can
// share those corners as one vertex.
#include "io/gltf/corner_normals.h"
#include "host/scene/huge_pages.h"

#include <cmath>

namespace strewel::io {

CornerNormals::CornerNormals(const Layer &l, const std::vector<bool> &isFace, double smoothingAngle)
    : layer_(l), minCos_(std::cos(smoothingAngle)) {
    const size_t polys = l.polygons.size();
    // Reserved and appended rather than resized: every entry is written below, so zeroing the
    // arrays first would only be a second pass over them.
    area_.reserve(polys);
    direction_.reserve(polys);
    adviseHugePages(area_.data(), polys * sizeof(Area));
    adviseHugePages(direction_.data(), polys * sizeof(Normal3f));
    for (size_t i = 0; i < polys; ++i) {
        area_.push_back({0, 0, 0});
        direction_.push_back({0, 0, 0});
        if (!isFace[i]) continue;
        const Polygon &poly = l.polygons[i];
        const uint32_t *pts = l.pointsOf(poly);
        double nx = 0, ny = 0, nz = 0;
        for (uint32_t k = 0; k < poly.pointCount; ++k) {
            const Position &a = l.points[pts[k]];
            const Position &b = l.points[pts[k + 1 == poly.pointCount ? 0 : k + 1]];
            nx += (a.y - b.y) * (a.z + b.z);
            ny += (a.z - b.z) * (a.x + b.x);
            nz += (a.x - b.x) * (a.y + b.y);
        }
        area_.back() = {float(nx), float(ny), float(nz)};
        double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (length > 0 && std::isfinite(length))
            direction_.back() = {float(nx / length), float(ny / length), float(nz / length)};
    }

    // The faces around each point, as one array sliced by point (a counting sort by point).
    start_.reserve(l.points.size() + 1);
    adviseHugePages(start_.data(), start_.capacity() * sizeof(uint32_t));
    start_.assign(l.points.size() + 1, 0);
    for (size_t i = 0; i < polys; ++i)
        if (isFace[i])
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) ++start_[l.pointsOf(l.polygons[i])[k] + 1];
    for (size_t p = 0; p < l.points.size(); ++p) start_[p + 1] += start_[p];
    facesAround_.reserve(start_.back());
    adviseHugePages(facesAround_.data(), facesAround_.capacity() * sizeof(uint32_t));
    facesAround_.assign(start_.back(), UINT32_MAX);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (size_t i = 0; i < polys; ++i)
        if (isFace[i])
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
                uint32_t p = l.pointsOf(l.polygons[i])[k];
                // A face that lists a point twice counts once around it; the spare slot stays unused.
                if (fill[p] > start_[p] && facesAround_[fill[p] - 1] == i) continue;
                facesAround_[fill[p]++] = uint32_t(i);
            }
}

Normal3f CornerNormals::at(uint32_t poly, uint32_t k) const {
    uint32_t p = layer_.pointsOf(layer_.polygons[poly])[k];
    const Normal3f &own = direction_[poly];
    double sx = 0, sy = 0, sz = 0;
    for (uint32_t f = start_[p]; f < start_[p + 1] && facesAround_[f] != UINT32_MAX; ++f) {
        const Normal3f &d = direction_[facesAround_[f]];
        if (double(d.x) * own.x + double(d.y) * own.y + double(d.z) * own.z < minCos_) continue;
        const Area &a = area_[facesAround_[f]];
        sx += a.x;
        sy += a.y;
        sz += a.z;
    }
    double length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length > 0 && std::isfinite(length)) return {float(sx / length), float(sy / length), float(sz / length)};
    if (own.x != 0 || own.y != 0 || own.z != 0) return own;
    return {0, 1, 0}; // a face without area has no direction of its own; any unit vector serves
}

} // namespace strewel::io
