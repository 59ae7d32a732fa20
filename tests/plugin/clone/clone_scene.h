// A small background that exercises everything a clone copies: shared points,
// a point in no polygon, a repeated vertex, non-face polygon types, two
// surfaces, and values of all five copied map types on some points only.
#pragma once

#include "host/scene/scene.h"

#include <cstdint>
#include <vector>

namespace clone_scene {

// Background points, in the order a clone builds them (P6 is in no polygon and is never built).
enum Point : uint32_t { P0, P1, P2, P3, P4, P5, P6, P7, pointCount };
const std::vector<uint32_t> builtOrder = {P0, P1, P2, P3, P4, P5, P7};

// Background polygons, in scan order, with their types and surfaces:
//   A  FACE "Rock"  P0 P1 P2 P3
//   B  FACE "Moss"  P1 P4 P5 P2   (shares P1 and P2 with A)
//   C  CURV "Rock"  P3 P7
//   D  PTCH "Moss"  P7 P4 P7      (lists P7 twice)
const size_t polygonCount = 4;

// Maps: UV (TXUV) on P0-P3; Weight (WGHT) on P1; Bend (MORF) on P1, P2, P5, each offset equal to
// its point's own position; Twist (MORF) on P2; Crease (MNVW) on P4; Pose (SPOT) on P0 and P2.
const uint32_t bendPoints[] = {P1, P2, P5};

// Foreground layer 0: a selected 4 x 4 grid of unit quads on y = 0; background layer 1 as above.
void build(strewel::Scene &scene);

} // namespace clone_scene
