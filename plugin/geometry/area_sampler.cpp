// Uniform points by area over many polygons, through one fixed triangulation.
//
// A point uniform over a union of disjoint pieces is a piece drawn in proportion to its area and
// then a point uniform over that piece. Here the pieces are every polygon's triangles (disjoint
// within a polygon, polygon_triangles.cpp). The polygon is drawn with probability area x weight /
// total through an alias table (Walker's method, built by Vose's rule): n columns of equal
// chance, each keeping its own polygon with probability `keep` and otherwise giving its alias, the
// keeps and aliases chosen so that every polygon's chances over all columns add up to its share.
// One draw picks a column by its high 32 bits and tosses the coin with its low 32, so a polygon
// costs one lookup whatever the table's size. Its triangle is then drawn with probability
// area / polygon area from running sums, and the point: with u and v uniform on [0, 1), the
// corner weights 1 - sqrt(u), sqrt(u) (1 - v), sqrt(u) v give a uniform point of the triangle
// (sqrt(u) makes the distance from corner a along the median grow with the area swept, and v is
// uniform along the segment at that distance). So every polygon, whatever its shape, size or place
// in the table, receives points in proportion to its area times its weight, and within it
// uniformly.
#include "plugin/geometry/area_sampler.h"

#include "plugin/geometry/polygon_triangles.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/stream_random.h"

#include <algorithm>
#include <cmath>

namespace {

double unitOf(uint64_t raw) { return double(raw >> 11) * 0x1.0p-53; }

} // namespace

void AreaSampler::build(const TargetPoly *records, int32_t count, const double *weights) {
    *this = AreaSampler();
    size_t n = count > 0 ? size_t(count) : 0;
    columns_.resize(n + 1);
    polyArea_.reserve(n);
    std::vector<double> share(n, 0.0);
    for (size_t i = 0; i < n; ++i) {
        const TargetPoly &poly = records[i];
        columns_[i].firstTriangle = uint32_t(triangles_.size());
        double area = 0.0;
        if (poly.vertices && poly.vertexCount >= 3) {
            for (const CornerTriangle &t : triangulatePolygon(poly.vertices, poly.vertexCount)) {
                const Vec3 &a = poly.vertices[t.a], &b = poly.vertices[t.b], &c = poly.vertices[t.c];
                double piece = spaceTriangleArea(a, b, c);
                if (!std::isfinite(piece) || !(piece > 0.0)) continue;
                area += piece;
                triangles_.push_back({area, a, b, c});
            }
        }
        polyArea_.push_back(area);
        total_ += area;
        double w = weights ? weights[i] : 1.0;
        if (std::isfinite(w) && w > 0.0 && area > 0.0) share[i] = area * w;
        weightedTotal_ += share[i];
    }
    columns_[n].firstTriangle = uint32_t(triangles_.size());
    if (!(weightedTotal_ > 0.0) || !std::isfinite(weightedTotal_)) {
        weightedTotal_ = 0.0;
        return;
    }
    // Vose: columns below their share are filled up from one above it, which then counts what it
    // gave away; each pairing settles one column, in an order fixed by the polygons' order.
    std::vector<uint32_t> small, large;
    for (size_t i = 0; i < n; ++i) {
        share[i] = share[i] * double(n) / weightedTotal_;
        (share[i] < 1.0 ? small : large).push_back(uint32_t(i));
    }
    uint32_t lastLarge = large.empty() ? 0 : large.back();
    while (!small.empty() && !large.empty()) {
        uint32_t s = small.back(), l = large.back();
        small.pop_back();
        columns_[s].keep = share[s];
        columns_[s].alias = l;
        share[l] = (share[l] + share[s]) - 1.0;
        lastLarge = l;
        if (share[l] < 1.0) {
            large.pop_back();
            small.push_back(l);
        }
    }
    // What rounding leaves over is full, except that a polygon that may not be drawn never is.
    for (std::vector<uint32_t> *left : {&small, &large})
        for (uint32_t i : *left) {
            bool drawable = polyArea_[i] > 0.0 && (!weights || (std::isfinite(weights[i]) && weights[i] > 0.0));
            columns_[i].keep = drawable ? 1.0 : 0.0;
            columns_[i].alias = drawable ? i : lastLarge;
        }
}

size_t AreaSampler::columnOf(uint64_t raw) const {
    size_t n = columns_.size() - 1;
    return size_t(((raw >> 32) * uint64_t(n)) >> 32);
}

int32_t AreaSampler::polygonOf(uint64_t firstRaw) const {
    const Column &column = columns_[columnOf(firstRaw)];
    double coin = double(firstRaw & 0xFFFFFFFFu) * 0x1.0p-32;
    return int32_t(coin < column.keep ? columnOf(firstRaw) : column.alias);
}

void AreaSampler::prefetchColumn(uint64_t firstRaw) const { __builtin_prefetch(&columns_[columnOf(firstRaw)]); }

void AreaSampler::prefetchTriangles(int32_t polyIndex) const {
    const Column &column = columns_[size_t(polyIndex)];
    const Triangle *first = triangles_.data() + column.firstTriangle;
    __builtin_prefetch(first);
    __builtin_prefetch(reinterpret_cast<const char *>(first) + 64);
    __builtin_prefetch(reinterpret_cast<const char *>(first) + 128);
}

AreaSampler::Drawn AreaSampler::drawFrom(const uint64_t raw[kRawDraws]) const {
    Drawn d;
    size_t poly = size_t(polygonOf(raw[0]));
    d.polyIndex = int32_t(poly);
    uint32_t first = columns_[poly].firstTriangle, end = columns_[poly + 1].firstTriangle;
    double within = unitOf(raw[1]) * polyArea_[poly];
    uint32_t tri = first;
    if (end - first <= 8) {
        while (tri + 1 < end && !(within < triangles_[tri].upTo)) ++tri;
    } else {
        auto at = std::upper_bound(triangles_.begin() + first, triangles_.begin() + end, within,
                                   [](double v, const Triangle &t) { return v < t.upTo; });
        tri = std::min(uint32_t(at - triangles_.begin()), end - 1);
    }
    const Triangle &t = triangles_[tri];
    double su = std::sqrt(unitOf(raw[2])), v = unitOf(raw[3]);
    double wa = 1.0 - su, wb = su * (1.0 - v), wc = su * v;
    d.position = Vec3(wa * t.a.x + wb * t.b.x + wc * t.c.x, wa * t.a.y + wb * t.b.y + wc * t.c.y,
                      wa * t.a.z + wb * t.b.z + wc * t.c.z);
    return d;
}

AreaSampler::Drawn AreaSampler::draw(StreamRandom &random) const {
    uint64_t raw[kRawDraws];
    for (uint64_t &r : raw) r = random.next();
    return drawFrom(raw);
}
