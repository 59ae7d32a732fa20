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

// The point randomPointOnPoly would give if its draws began after the sequence's next
// `stepsBefore` steps, and how many steps it would take, without moving the sequence. False,
// with nothing worked out, when the polygon's draw data is not made yet (the first draw on it
// makes it).
bool peekPointOnPoly(const TargetPoly &poly, int32_t stepsBefore, Vec3 &point, int32_t &steps);

// peekPointOnPoly's answer from the polygon's made draw cache alone, its record unread, with the
// steps counted from generator state `state` (RandomSource::stateNow() for peekPointOnPoly's).
void peekPointOnCache(const PolyDrawCache &cache, uint32_t state, int32_t stepsBefore, Vec3 &point, int32_t &steps);
