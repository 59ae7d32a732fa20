// What an object's kept surface descriptions say about how a surface looks: its base colour and
// its smoothing angle. The program's OBJ materials and the studio's view colours come from here.
#pragma once

#include "host/scene/scene.h"

#include <string>

namespace strewel::io {

struct SurfaceLook {
    bool hasColour = false;
    float colour[3] = {0, 0, 0}; // red, green, blue as described (1 is full)
    float smoothingAngle = 0;    // radians; 0 when the surface is not smoothed
};

// The look of surface `name`: the colour of the first description of it that gives a readable
// one, and likewise the smoothing angle. A damaged description gives nothing rather than a wrong
// value. Descriptions in the oldest layout give their colour only.
SurfaceLook surfaceLook(const Scene &scene, const std::string &name);

// A description in LWO2's layout of surface `name` with this colour (sRGB, 1 is full) and full
// diffuse: what a reader of another format keeps for a material's colour.
RawChunk colouredSurface(const std::string &name, const float *rgb);

} // namespace strewel::io
