// The scene the OBJ output tests write: three layers as three objects, surfaces described with
// and without a colour and a smoothing angle, and a normal map.
#pragma once

#include "host/scene/scene.h"

#include <string>

namespace strewel::testing {

// A kept LightWave surface description: the name, then COLR when `rgb` is given, then SMAN when
// `smoothing` is above 0.
RawChunk surfaceDescription(const std::string &name, const float *rgb, float smoothing);

// Layer 0 "Boulder": a cube of surface "Stone" (coloured, smoothed at 89.5 degrees, so its edges
// stay creased). Layer 1, unnamed: a flat 2 x 2 grid of surface "Moss" (smoothed, no colour).
// Layer 2, unnamed: a cube of surface "Bare" (not described) with a normal map "normals" on every
// point and one corner value (the second corner of polygon 2), and a line.
Scene objTestScene();

} // namespace strewel::testing
