// A random point on a target polygon, drawn in the polygon's own frame.
//
// In the frame whose x axis runs along the first edge and whose y axis along
// the normal, a planar polygon lies in y = 0. A local x is drawn over the
// polygon's x extent, the first two edges met along the vertex path that span
// that x bound the chord there, and a local z is drawn along the chord. For a
// convex polygon those two edges are its boundary at x, so the point lies on
// the polygon. The draw is even in x and in z along each chord, so narrow
// parts of a polygon receive more points than their share of the area;
// placement depends on exactly this sequence of draws.
//
// Three places where the construction could leave a chord end undefined are
// closed without changing any other draw or result:
//  - a drawn x that rounding pushed just above the extent is taken as its top;
//  - an edge whose two ends share the local x (parallel to the local z axis)
//    would divide zero by zero; it is not counted, since its ends are reached
//    through the neighbouring edges;
//  - a closing edge of that kind supplies the last vertex's z, and a chord
//    with a single end is taken as that one end.
// A polygon whose first edge has no length takes the first non-zero step
// along its vertices as the frame's edge, which keeps the point in its plane.
#include "plugin/geometry/random_point_on_poly.h"

#include "plugin/geometry/chord_search.h"
#include "plugin/geometry/poly_frame.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"
#include "plugin/shell/out_of_memory.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <utility>
#include <vector>

namespace {

bool isZero(const Vec3 &v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

// The first non-zero difference v[k] - v[k-1]; zero when all points coincide.
Vec3 firstEdge(const Vec3 *v, int32_t n) {
    for (int32_t k = 1; k < n; ++k) {
        Vec3 edge = v[k] - v[k - 1];
        if (!isZero(edge)) return edge;
    }
    return Vec3();
}

// Gives the cache of a polygon of n corners its bands of x, or its slices, or else the monotone
// runs of its local x when they are few enough to beat the walk; false when there is no room for
// any. The bands find a chord with no edge tested, the slices test about three edges.
bool addChordSearch(PolyDrawCache &cache, int32_t n) {
    // A convex polygon spans each band with two edges, and lists about three edges a slice (one
    // slice a corner).
    constexpr int32_t kMostEdgesPerCorner = 4;
    try {
        ChordLists lists;
        lists.bands = bandChords(cache.local, n, std::size_t(n) * kMostEdgesPerCorner);
        if (lists.bands.empty()) lists.slices = sliceChords(cache.local, n, n, std::size_t(n) * kMostEdgesPerCorner);
        if (!lists.bands.empty() || !lists.slices.empty()) {
            cache.lists = new ChordLists(std::move(lists));
            return true;
        }
    } catch (const std::bad_alloc &) {
    }
    std::vector<int32_t> runs;
    try {
        runs = monotoneRuns(cache.local, n);
    } catch (const std::bad_alloc &) {
        return false;
    }
    // A polygon that zigzags in x has runs of a few edges each: the walk is as quick there.
    if (runs.empty() || int64_t(runs.size()) * 8 > n) return true;
    cache.runEnds = new (std::nothrow) int32_t[runs.size()];
    if (cache.runEnds == nullptr) return false;
    std::copy(runs.begin(), runs.end(), cache.runEnds);
    cache.runCount = int32_t(runs.size());
    return true;
}

// An empty cache for the polygon: in its table's draw slot, or requested on its own.
PolyDrawCache *emptyCacheFor(const TargetPoly &poly) {
    if (PolyDrawCache *room = takeDrawSlotRoom(poly)) {
        poly.drawCacheInSlot = true;
        return new (room) PolyDrawCache;
    }
    return new (std::nothrow) PolyDrawCache;
}

// A cache that could not be completed; its slot, if any, stays free.
void discardCache(const TargetPoly &poly, PolyDrawCache *cache) {
    if (poly.drawCacheInSlot) cache->~PolyDrawCache();
    else delete cache;
    poly.drawCacheInSlot = false;
}

// The polygon's frame and local vertices, worked out on its first draw exactly as every draw
// would work them out (the same steps on the same values), so a cached draw gives the same bits
// for a few multiplications instead of some forty sines, cosines and arc tangents. The turns into
// and out of the frame are each worked out once, not once per corner.
const PolyDrawCache *drawCacheOf(const TargetPoly &poly) {
    if (poly.drawCache) return poly.drawCache;
    const Vec3 *vertices = poly.vertices;
    int32_t n = poly.vertexCount;
    PolyFrame frame;
    frame.normal = poly.normal.normalized();
    frame.edge = firstEdge(vertices, n);
    frame.computeAngles();

    PolyDrawCache *cache = emptyCacheFor(poly);
    if (cache == nullptr) return nullptr;
    cache->local =
        n <= PolyDrawCache::kInlineVertices ? cache->inlineLocal : new (std::nothrow) LocalCorner[std::size_t(n)];
    if (cache->local == nullptr) {
        discardCache(poly, cache);
        return nullptr;
    }
    cache->origin = vertices[0];
    cache->vertexCount = n;
    LocalCorner *local = cache->local;
    LocalTurns turns(frame, vertices[0]);
    for (int32_t k = 0; k < n; ++k) {
        Vec3 corner = turns.toLocal(vertices[k]);
        local[k].x = corner.x;
        local[k].z = corner.z;
    }
    cache->xmin = local[0].x;
    cache->xmax = local[0].x;
    for (int32_t k = 0; k < n; ++k) {
        if (local[k].x > cache->xmax) cache->xmax = local[k].x;
        if (local[k].x < cache->xmin) cache->xmin = local[k].x;
    }
    cache->world = WorldTurns(frame);
    if (n > PolyDrawCache::kWalkedCorners && !addChordSearch(*cache, n)) {
        discardCache(poly, cache);
        return nullptr;
    }
    poly.drawCache = cache;
    if (poly.drawCacheInSlot) noteDrawCacheMade(cache);
    return cache;
}

} // namespace

namespace {

// Where a draw's two units come from: the sequence itself, which moves, or its coming steps,
// looked at without moving it. Either way a range with equal ends takes no step, as realRange.
struct DrawUnits {
    RandomSource *live = nullptr; // null: look ahead
    int32_t taken = 0;            // looking ahead: the steps looked at so far
    uint32_t from = 0;            // looking ahead: the state the steps are counted from

    double range(double a, double b) {
        if (live != nullptr) return live->realRange(a, b);
        if (a == b) return a;
        int32_t output = RandomSource::outputOf(RandomSource::stateAfter(from, ++taken));
        return RandomSource::rangeOfUnit(RandomSource::unitOfOutput(output), a, b);
    }
};

Vec3 pointFrom(const PolyDrawCache &cache, int32_t n, DrawUnits &units) {
    Vec3 point;
    point.x = units.range(cache.xmin, cache.xmax);
    if (point.x > cache.xmax) point.x = cache.xmax;

    // An x on a corner's x lies in no band; it is walked (two draws in 32,768 land on the ends of
    // the range, and draws between them on a corner's x are rarer still).
    double z[2];
    if (cache.lists != nullptr) {
        const ChordLists &lists = *cache.lists;
        if (!lists.bands.empty()) {
            if (!findChordInBands(point.x, cache.local, n, lists.bands, z)) findChord(point.x, cache.local, n, z);
        } else {
            findChordInSlices(point.x, cache.local, n, lists.slices, z);
        }
    } else if (cache.runEnds != nullptr) findChordInRuns(point.x, cache.local, n, cache.runEnds, cache.runCount, z);
    else findChord(point.x, cache.local, n, z);
    point.z = units.range(z[0], z[1]);
    return cache.world.toWorld(point, cache.origin);
}

} // namespace

Vec3 randomPointOnPoly(RandomSource &random, const TargetPoly &poly) {
    int32_t n = poly.vertexCount;
    if (poly.vertices == nullptr || n <= 2) return Vec3();
    const PolyDrawCache *cache = drawCacheOf(poly);
    if (cache == nullptr) {
        noteOutOfMemory();
        return Vec3();
    }
    DrawUnits units{&random};
    return pointFrom(*cache, n, units);
}

void peekPointOnCache(const PolyDrawCache &cache, uint32_t state, int32_t stepsBefore, Vec3 &point, int32_t &steps) {
    DrawUnits units{nullptr, stepsBefore, state};
    point = pointFrom(cache, cache.vertexCount, units);
    steps = units.taken - stepsBefore;
}
