// What a run will add to the foreground layer, in the form the host sizes the layer from.
#pragma once

#include "cli/budget.h"
#include "host/edit/addition_estimate.h"
#include "host/scene/scene.h"

#include <cstdint>
#include <vector>

namespace strewel::cli {

// Every clone copies the background layers' points, polygons, corners and the per-point values
// of the vertex maps it carries over; `background` holds stored layer numbers of `scene`.
AdditionEstimate expectedAdditions(const Scene &scene, const std::vector<int> &background,
                                   const BackgroundSize &size, int64_t clones);

} // namespace strewel::cli
