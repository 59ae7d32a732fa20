// A random point on a target polygon.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstdint>

class RandomSource;
class TargetPoly;
struct PolyDrawCache;

// Draws through `random` (an x, then a z, each skipped when its range is empty, as realRange
// does); placement calls it on its own local source. A polygon of fewer than three points, or
// one whose points cannot be copied (the shortage is noted for the run), gives the origin and
// draws nothing.
Vec3 randomPointOnPoly(RandomSource &random, const TargetPoly &poly);

// The point randomPointOnPoly would give on the polygon of made draw cache `cache` if its draws
// began after the `stepsBefore` steps that follow generator state `state`, and how many steps it
// would take (`steps`), without moving the sequence; the polygon's record is not read.
void peekPointOnCache(const PolyDrawCache &cache, uint32_t state, int32_t stepsBefore, Vec3 &point, int32_t &steps);
