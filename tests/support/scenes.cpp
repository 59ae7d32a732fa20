/*
 * Builds test geometry directly into a scene's layers, and supplies the folders and paths tests
 * work with. The grid, cube and polygon builders append to the layer they are given, points first
 * and then selected polygons that refer to them, so several shapes can share one layer. Corner
 * order matters throughout, because polygonNormal takes a polygon's direction from its first and
 * last edges. shufflePolygons reorders a finished layer's polygons but not its points, which
 * changes what pointsInBuildOrder returns.
 */
#include "tests/support/scenes.h"

#include "host/api/types.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

namespace strewel::testing {

namespace {

// A selected FACE quad on the given points, with the surface of tag `surface`.
void addSelectedQuad(Layer &layer, const uint32_t (&points)[4], int32_t surface) {
    Polygon poly;
    poly.type = LWPOLTYPE_FACE;
    poly.pointCount = 4;
    poly.surface = surface;
    poly.selected = true;
    layer.addPolygon(poly, points);
}

} // namespace

// Neighbouring quads share their corners: nx = 2 and nz = 3 give 12 points and 6 quads.
Layer &addQuadGrid(Scene &scene, int layerNumber, int nx, int nz, double cell, const std::string &surface,
                   double x0, double y, double z0) {
    Layer &layer = scene.layer(layerNumber);
    int32_t surf = scene.tagIndex(surface);
    // Taken before any point is added, since the layer may already hold other shapes.
    uint32_t base = uint32_t(layer.points.size());
    for (int i = 0; i <= nx; ++i)
        for (int k = 0; k <= nz; ++k) layer.addPoint({x0 + i * cell, y, z0 + k * cell});
    // The stride must match the loops above, where k runs fastest: with nz = 3, corner (1, 2) is
    // base + 6.
    auto at = [&](int i, int k) { return base + uint32_t(i * (nz + 1) + k); };
    for (int i = 0; i < nx; ++i)
        for (int k = 0; k < nz; ++k) {
            // (x, z), (x, z+1), (x+1, z+1), (x+1, z): the first and last edges give +Y.
            addSelectedQuad(layer, {at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k)}, surf);
        }
    return layer;
}

// The cube is centred on the origin. Bits 0, 1 and 2 of a corner's number choose the positive side
// in x, y and z, so corner 5 is (+half, -half, +half).
Layer &addCube(Scene &scene, int layerNumber, double half, const std::string &surface) {
    Layer &layer = scene.layer(layerNumber);
    int32_t surf = scene.tagIndex(surface);
    uint32_t base = uint32_t(layer.points.size());
    for (int i = 0; i < 8; ++i)
        layer.addPoint({(i & 1) ? half : -half, (i & 2) ? half : -half, (i & 4) ? half : -half});
    // Each face lists its corners so that the first and last edges' cross product points outward.
    const uint32_t faces[6][4] = {
        {1, 3, 7, 5}, // +X
        {0, 4, 6, 2}, // -X
        {2, 6, 7, 3}, // +Y
        {0, 1, 5, 4}, // -Y
        {4, 5, 7, 6}, // +Z
        {0, 2, 3, 1}, // -Z
    };
    // On the +X face, corner 1 to 3 runs along +Y and 1 to 5 along +Z, whose cross product is +X.
    for (const auto &face : faces) addSelectedQuad(layer, {base + face[0], base + face[1], base + face[2], base + face[3]}, surf);
    return layer;
}

// Adds new points for every corner, even where a position is already in the layer, so these
// polygons never share points.
uint32_t addPolygon(Scene &scene, int layerNumber, const std::vector<Position> &points,
                    const std::string &surface, uint32_t type) {
    Layer &layer = scene.layer(layerNumber);
    std::vector<uint32_t> idx;
    for (const Position &p : points) idx.push_back(layer.addPoint(p));
    Polygon poly;
    poly.type = type;
    poly.pointCount = uint32_t(idx.size());
    poly.surface = scene.tagIndex(surface);
    poly.selected = true;
    return layer.addPolygon(poly, idx.data());
}

void shufflePolygons(Layer &layer, unsigned seed) {
    std::vector<uint32_t> order(layer.polygons.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // The copy is needed because the polygons are added back from their old point lists, which are
    // cleared next.
    Layer copy = layer;
    layer.polygons.clear();
    layer.polyPoints.clear();
    for (uint32_t i : order) layer.addPolygon(copy.polygons[i], copy.pointsOf(copy.polygons[i]));
    // The inverse of `order`, from old index to new: order {2, 0, 1} gives now {1, 2, 0}. The
    // maps' polygon entries hold old indexes and would otherwise point at the wrong polygons.
    std::vector<uint32_t> now(order.size());
    for (uint32_t i = 0; i < order.size(); ++i) now[order[i]] = i;
    for (VMap &map : layer.vmaps)
        for (VMap::PolyEntry &e : map.polyEntries) e.poly = now[e.poly];
}

// Each point appears where a polygon first uses it. Repeats are found by index, not position, and
// points in no polygon are left out.
std::vector<Position> pointsInBuildOrder(const Layer &layer) {
    std::vector<bool> seen(layer.points.size(), false);
    std::vector<Position> order;
    for (const Polygon &poly : layer.polygons)
        for (uint32_t v = 0; v < poly.pointCount; ++v) {
            uint32_t p = layer.pointsOf(poly)[v];
            if (!seen[p]) order.push_back(layer.points[p]);
            seen[p] = true;
        }
    return order;
}

std::string pluginPath() { return STREWEL_PLUGIN_PATH; }
std::string sourcePath(const std::string &relative) { return std::string(STREWEL_SOURCE_DIR) + "/" + relative; }
std::string testdataPath(const std::string &relative) {
    return std::string(STREWEL_TESTDATA_DIR) + "/" + relative;
}

// Needs at least three corners and first and last edges that are not parallel, as the length
// divided by would otherwise be zero.
std::array<double, 3> polygonNormal(const Layer &l, const Polygon &poly) {
    const uint32_t *pts = l.pointsOf(poly);
    const Position &a = l.points[pts[0]], &b = l.points[pts[1]], &c = l.points[pts[poly.pointCount - 1]];
    double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
    std::array<double, 3> n = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (double &v : n) v /= length;
    return n;
}

// Every call empties the folder, so a test should call it once, before writing, under a name of
// its own.
std::string scratchDir(const std::string &name) {
    std::filesystem::path dir = std::filesystem::path(STREWEL_BINARY_DIR) / "test-scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

} // namespace strewel::testing
