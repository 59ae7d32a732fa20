// One fixed triangulation of a polygon, for drawing points uniformly over its area.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstdint>
#include <vector>

struct CornerTriangle {
    int32_t a, b, c; // corner numbers of the polygon
};

// Cuts the polygon of `count` corners into count - 2 triangles of its corners (none below 3
// corners). Convex polygons are cut as a fan from corner 0; others by ear clipping in the plane of
// their Newell normal, so a concave polygon's triangles cover it exactly, without overlap. A
// polygon that crosses itself, or has no plane at all, gets what is left cut as a fan.
std::vector<CornerTriangle> triangulatePolygon(const Vec3 *corners, int32_t count);

// Area of a triangle in space: half the length of the cross product of two edges.
double spaceTriangleArea(const Vec3 &a, const Vec3 &b, const Vec3 &c);
