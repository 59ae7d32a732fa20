// Small scenes that tests build in memory, and paths tests need.
#pragma once

#include "host/scene/scene.h"

#include <array>
#include <string>
#include <vector>

namespace strewel::testing {

// Points of a polygon are ordered so that (v1 - v0) x (v[n-1] - v0) points along its normal.

// A flat nx-by-nz grid of quads in the XZ plane, facing +Y, from (x0, y, z0) with square cells.
Layer &addQuadGrid(Scene &scene, int layerNumber, int nx, int nz, double cell,
                   const std::string &surface = "Ground", double x0 = 0.0, double y = 0.0, double z0 = 0.0);

// An axis-aligned cube of half-size `half` centred at the origin: 8 points, 6 outward-facing quads.
Layer &addCube(Scene &scene, int layerNumber, double half, const std::string &surface = "Rock");

// One polygon from explicit points appended to a layer (points are not shared with others).
uint32_t addPolygon(Scene &scene, int layerNumber, const std::vector<Position> &points,
                    const std::string &surface = "Default", uint32_t type = 0x46414345u /* FACE */);

// Puts the layer's polygons in a shuffled order, the same for the same seed, with the polygons
// of its maps' per-polygon values renumbered to match (polygon tags other than surface and part
// are left as they were).
void shufflePolygons(Layer &layer, unsigned seed);

// The layer's points in the order a clone builds them: first use along its polygons, in polygon
// order (a point in no polygon is never built).
std::vector<Position> pointsInBuildOrder(const Layer &layer);

// The unit normal of a polygon as its corners are listed: the cross product of its first and
// last edges (addCube's faces point outward so).
std::array<double, 3> polygonNormal(const Layer &l, const Polygon &poly);

// The built plug-in library, the source tree, and the shared test data folder.
std::string pluginPath();
std::string sourcePath(const std::string &relative);
std::string testdataPath(const std::string &relative);
// A fresh empty directory for one test's files.
std::string scratchDir(const std::string &name);

} // namespace strewel::testing
