// The colour the view gives each surface: the object's own where its surface description has
// one, otherwise one of a fixed palette of clearly different colours.
#pragma once

#include "host/scene/scene.h"

#include <string>
#include <vector>

namespace strewel::studio {

struct SurfaceColour {
    std::string name;
    float rgb[3] = {0, 0, 0}; // 0..1
    bool fromObject = false;  // the object's surface description gave it
};

// The base colour a kept surface description of `scene` gives the surface `name`; false when
// the object describes no colour for it (or describes it in a way that cannot be read).
bool describedColour(const Scene &scene, const std::string &name, float rgb[3]);

// Colours for these surface names, in their order. Surfaces without a described colour take the
// palette's colours in turn, so the same object always shows the same colours and neighbours in
// the list never share one (until the palette runs out and starts again).
std::vector<SurfaceColour> surfaceColours(const Scene &scene, const std::vector<std::string> &names);

} // namespace strewel::studio
