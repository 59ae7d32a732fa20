// Uniform points by area over many polygons, through one fixed triangulation.
//
// A point uniform over a union of disjoint pieces is a piece drawn in proportion to its area and
// then a point uniform over that piece. Here the pieces are every polygon's triangles (disjoint
// within a polygon, polygon_triangles.cpp): the polygon is drawn with probability area x weight /
// total, then its triangle with probability area / polygon area, both by binary search in running
// sums, and then the point. For the point, with u and v uniform on [0, 1), the corner weights
// 1 - sqrt(u), sqrt(u) (1 - v), sqrt(u) v give a uniform point of the triangle: sqrt(u) makes the
// distance from corner a along the median grow with the area swept, and v is uniform along the
// segment at that distance. So every polygon, whatever its shape, size or place in the table,
// receives points in proportion to its area times its weight, and within it uniformly.
#include "plugin/geometry/area_sampler.h"

#include "plugin/geometry/polygon_triangles.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/stream_random.h"

#include <algorithm>
#include <cmath>

void AreaSampler::build(const TargetPoly *records, int32_t count, const double *weights) {
    *this = AreaSampler();
    size_t n = count > 0 ? size_t(count) : 0;
    polyCumulative_.reserve(n);
    polyArea_.reserve(n);
    firstTriangle_.reserve(n + 1);
    double running = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const TargetPoly &poly = records[i];
        firstTriangle_.push_back(uint32_t(triCumulative_.size()));
        double area = 0.0;
        if (poly.vertices && poly.vertexCount >= 3) {
            for (const CornerTriangle &t : triangulatePolygon(poly.vertices, poly.vertexCount)) {
                const Vec3 &a = poly.vertices[t.a], &b = poly.vertices[t.b], &c = poly.vertices[t.c];
                double piece = spaceTriangleArea(a, b, c);
                if (!std::isfinite(piece) || !(piece > 0.0)) continue;
                area += piece;
                triCumulative_.push_back(area);
                corners_.push_back(a);
                corners_.push_back(b);
                corners_.push_back(c);
            }
        }
        polyArea_.push_back(area);
        total_ += area;
        double w = weights ? weights[i] : 1.0;
        if (std::isfinite(w) && w > 0.0) running += area * w;
        polyCumulative_.push_back(running);
    }
    firstTriangle_.push_back(uint32_t(triCumulative_.size()));
    weightedTotal_ = running;
}

AreaSampler::Drawn AreaSampler::draw(StreamRandom &random) const {
    Drawn d;
    double at = random.unit() * weightedTotal_;
    size_t poly = size_t(std::upper_bound(polyCumulative_.begin(), polyCumulative_.end(), at) - polyCumulative_.begin());
    // Rounding may put `at` on the very top: the last polygon that has weight takes it.
    if (poly >= polyCumulative_.size()) {
        poly = polyCumulative_.size() - 1;
        while (poly > 0 && polyCumulative_[poly] == polyCumulative_[poly - 1]) --poly;
    }
    d.polyIndex = int32_t(poly);
    uint32_t first = firstTriangle_[poly], end = firstTriangle_[poly + 1];
    double within = random.unit() * polyArea_[poly];
    auto begin = triCumulative_.begin() + first;
    size_t tri = size_t(std::upper_bound(begin, triCumulative_.begin() + end, within) - triCumulative_.begin());
    if (tri >= end) tri = end - 1;
    double su = std::sqrt(random.unit()), v = random.unit();
    const Vec3 &a = corners_[3 * tri], &b = corners_[3 * tri + 1], &c = corners_[3 * tri + 2];
    double wa = 1.0 - su, wb = su * (1.0 - v), wc = su * v;
    d.position = Vec3(wa * a.x + wb * b.x + wc * c.x, wa * a.y + wb * b.y + wc * c.y, wa * a.z + wb * b.z + wc * c.z);
    return d;
}
