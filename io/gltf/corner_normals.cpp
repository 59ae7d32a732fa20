// Smooth shading with a crease angle, the way LightWave shades a smoothed surface.
//
// A corner's normal is the sum of the area-weighted normals of the faces around
// its point that lie within the smoothing angle of the corner's own face, then
// normalised. Faces meeting at a sharper angle keep a crease between them, so a
// cube stays a cube while a terrain of small faces shades smoothly. The face
// normal is Newell's: twice the area vector for a planar polygon, and a sound
// average for a non-planar one or one whose first corner is degenerate. The
// sum runs over the point's faces in a fixed order (by polygon index), so
// every corner of a point that sees the same set of faces gets bit-identical
// values, and a writer can share those corners as one vertex.
//
// The tables are made a slice of polygons at a time. A slice's corners need
// the faces around its points, and those faces lie between the first and the
// last face that uses any of the slice's points: two passes over the faces
// (one forward noting each point's first face, one backward noting its last)
// give every slice that range. Made for that range, the tables list each of the
// slice's points with all of its faces in the same order as tables for the
// whole layer would, so the sums, and the normals, are the same bit for bit.
// In a mesh whose polygons lie near the points they use (a scatter's clones, a
// grid row by row) a slice reaches little beyond itself; where a slice reaches
// over more than half the layer, the tables are made for the whole layer once
// and serve every slice after it. Most corners of a point sum the same faces
// (all of them, on a smooth surface): each point keeps which faces its latest
// corner summed and the normal they gave, and a corner summing the same ones
// takes that normal rather than adding them up again.
#include "io/gltf/corner_normals.h"
#include "host/scene/huge_pages.h"

#include <algorithm>
#include <cmath>

namespace strewel::io {

namespace {

// Reserves room for n elements, with huge-page advice when the room is new.
template <typename T> void room(std::vector<T> &v, size_t n) {
    if (v.capacity() >= n) return;
    std::vector<T>().swap(v);
    v.reserve(n);
    adviseHugePages(v.data(), n * sizeof(T));
}

} // namespace

CornerNormals::CornerNormals(const Layer &l, std::vector<bool> isFace, double smoothingAngle,
                             uint32_t slicePolygons)
    : layer_(l), isFace_(std::move(isFace)), minCos_(std::cos(smoothingAngle)),
      slicePolygons_(std::max<uint32_t>(slicePolygons, 1)) {
    findReaches();
}

// Each pass keeps the reach of the slice it is in in locals and stores it once the slice is
// done: updated through the slice's record, every corner would store and load it again, as the
// compiler cannot tell the record from the per-point array written beside it.
void CornerNormals::findReaches() {
    const Layer &l = layer_;
    const size_t polys = l.polygons.size();
    const size_t slices = (polys + slicePolygons_ - 1) / slicePolygons_;
    reach_.assign(slices, Reach{});
    std::vector<uint32_t> face; // per point: its first face, then its last
    room(face, l.points.size());
    face.assign(l.points.size(), UINT32_MAX);
    // The face at point p of face i: the first face (of this walk) there, noted when it is i.
    auto faceAt = [&](uint32_t p, uint32_t i) {
        uint32_t f = face[p];
        if (f == UINT32_MAX) face[p] = f = i;
        return f;
    };
    auto sliceEnd = [&](size_t s) { return std::min(polys, (s + 1) * size_t(slicePolygons_)); };
    for (size_t s = 0; s < slices; ++s) {
        uint32_t firstFace = UINT32_MAX, firstPoint = UINT32_MAX, endPoint = 0;
        for (size_t i = s * slicePolygons_; i < sliceEnd(s); ++i) {
            if (!isFace_[i]) continue;
            const uint32_t *pts = l.pointsOf(l.polygons[i]);
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
                uint32_t p = pts[k];
                firstFace = std::min(firstFace, faceAt(p, uint32_t(i)));
                firstPoint = std::min(firstPoint, p);
                endPoint = std::max(endPoint, p + 1);
            }
        }
        reach_[s] = Reach{firstFace, 0, firstPoint, endPoint};
    }
    std::fill(face.begin(), face.end(), UINT32_MAX);
    for (size_t s = slices; s-- > 0;) {
        uint32_t endFace = 0;
        for (size_t i = sliceEnd(s); i-- > s * slicePolygons_;) {
            if (!isFace_[i]) continue;
            const uint32_t *pts = l.pointsOf(l.polygons[i]);
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k)
                endFace = std::max(endFace, faceAt(pts[k], uint32_t(i)) + 1);
        }
        reach_[s].endFace = endFace;
    }
    const Reach whole{0, uint32_t(polys), 0, uint32_t(l.points.size())};
    for (Reach &r : reach_) {
        if (r.firstFace == UINT32_MAX) r = Reach{}; // no faces: nothing is looked up there
        else if (r.endFace - r.firstFace > polys / 2) r = whole;
    }
}

void CornerNormals::hold(const Reach &reach) const {
    const Layer &l = layer_;
    const size_t faces = reach.endFace - reach.firstFace, points = reach.endPoint - reach.firstPoint;
    // Reserved and appended rather than resized: every entry is written below, so zeroing the
    // arrays first would only be a second pass over them.
    room(area_, faces);
    room(direction_, faces);
    area_.clear();
    direction_.clear();
    for (uint32_t i = reach.firstFace; i < reach.endFace; ++i) {
        area_.push_back({0, 0, 0});
        direction_.push_back({0, 0, 0});
        if (!isFace_[i]) continue;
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

    // The faces around each point of the reach, as one array sliced by point (a counting sort by
    // point); faces of the reach at points outside it are left out.
    auto inside = [&](uint32_t p) { return p >= reach.firstPoint && p < reach.endPoint; };
    room(start_, points + 1);
    start_.assign(points + 1, 0);
    for (uint32_t i = reach.firstFace; i < reach.endFace; ++i)
        if (isFace_[i])
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
                uint32_t p = l.pointsOf(l.polygons[i])[k];
                if (inside(p)) ++start_[p - reach.firstPoint + 1];
            }
    for (size_t p = 0; p < points; ++p) start_[p + 1] += start_[p];
    room(facesAround_, start_.back());
    facesAround_.assign(start_.back(), UINT32_MAX);
    std::vector<uint32_t> fill(start_.begin(), start_.end() - 1);
    for (uint32_t i = reach.firstFace; i < reach.endFace; ++i)
        if (isFace_[i])
            for (uint32_t k = 0; k < l.polygons[i].pointCount; ++k) {
                uint32_t p = l.pointsOf(l.polygons[i])[k];
                if (!inside(p)) continue;
                uint32_t at = p - reach.firstPoint;
                // A face that lists a point twice counts once around it; the spare slot stays unused.
                if (fill[at] > start_[at] && facesAround_[fill[at] - 1] == i) continue;
                facesAround_[fill[at]++] = i;
            }
    room(lastMask_, points);
    lastMask_.assign(points, kNoMask);
    room(lastNormal_, points);
    lastNormal_.resize(points);
    room(smooth_, points);
    smooth_.assign(points, kUnjudged);
    held_ = reach;
    holding_ = true;
}

const Normal3f &CornerNormals::holdFor(uint32_t poly) const {
    const Reach &needed = reach_[poly / slicePolygons_];
    if (!holding_ || !held_.covers(needed)) hold(needed);
    return direction_[poly - held_.firstFace];
}

Normal3f CornerNormals::at(uint32_t poly, uint32_t k) const {
    const Normal3f &own = holdFor(poly);
    return normalAt(layer_.pointsOf(layer_.polygons[poly])[k] - held_.firstPoint, own);
}

void CornerNormals::corners(uint32_t poly, Normal3f *out) const {
    const Normal3f &own = holdFor(poly);
    const Polygon &face = layer_.polygons[poly];
    const uint32_t *pts = layer_.pointsOf(face);
    for (uint32_t k = 0; k < face.pointCount; ++k) out[k] = normalAt(pts[k] - held_.firstPoint, own);
}

bool CornerNormals::allWithinAngle(uint32_t first, uint32_t end) const {
    for (uint32_t f = first; f < end; ++f)
        for (uint32_t g = f + 1; g < end; ++g)
            if (!withinAngle(facesAround_[g], direction_[facesAround_[f] - held_.firstFace])) return false;
    return true;
}

Normal3f CornerNormals::normalAt(uint32_t p, const Normal3f &own) const {
    // At a point whose faces all lie within the angle of one another, every corner sums all of
    // them, so all its corners share the first one's normal. The angle test is symmetric bit for
    // bit (the same products, added in the same order), so judging each pair of faces once tells
    // that for every corner there.
    if (smooth_[p] == kSmooth) return lastNormal_[p];
    // Which of the point's faces lie within the angle, as bits in their order around the point
    // (for a point of at most 31 faces; kNoMask for more).
    const uint32_t first = start_[p];
    uint32_t mask = start_[p + 1] - first <= 31 ? 0 : kNoMask;
    uint32_t faces = 0;
    for (uint32_t f = first; f < start_[p + 1] && facesAround_[f] != UINT32_MAX; ++f, ++faces)
        if (mask != kNoMask) mask |= uint32_t(withinAngle(facesAround_[f], own)) << faces;
    // The same faces summed in the same order give the same normal, bit for bit: a corner whose
    // faces within the angle are those of the point's last corner takes its normal.
    if (mask != kNoMask && mask == lastMask_[p]) return lastNormal_[p];
    double sx = 0, sy = 0, sz = 0;
    for (uint32_t f = first, n = 0; f < first + faces; ++f, ++n) {
        const Area &a = area_[facesAround_[f] - held_.firstFace];
        if (mask != kNoMask ? !(mask >> n & 1) : !withinAngle(facesAround_[f], own)) continue;
        sx += a.x;
        sy += a.y;
        sz += a.z;
    }
    double length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length > 0 && std::isfinite(length)) {
        Normal3f n{float(sx / length), float(sy / length), float(sz / length)};
        if (mask != kNoMask) {
            lastMask_[p] = mask;
            lastNormal_[p] = n;
            // Judged once, at the point's first corner whose faces are all within the angle of
            // its own: then every face has a direction, which lies within the angle of itself,
            // and only the pairs of two other faces are left to test.
            if (smooth_[p] == kUnjudged && mask == (uint32_t(1) << faces) - 1)
                smooth_[p] = allWithinAngle(first, first + faces) ? kSmooth : kCreased;
        }
        return n;
    }
    if (own.x != 0 || own.y != 0 || own.z != 0) return own;
    return {0, 1, 0}; // a face without area has no direction of its own; any unit vector serves
}

} // namespace strewel::io
