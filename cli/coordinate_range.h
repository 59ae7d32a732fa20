// The range of coordinates a run can work with. Placement squares lengths (areas) and squares
// areas again (their normals' lengths), so coordinates near 1e77 overflow to infinity and put
// clones anywhere; the largest single-precision value, which the LWO and glb formats store,
// leaves such products far inside the double range.
#pragma once

#include "cli/pipeline.h"

namespace strewel::cli {

inline constexpr double kLargestCoordinate = 3.4028234663852886e38;

// Refuses (ExitInput) a run whose foreground or background layers hold a point or a pivot
// beyond kLargestCoordinate, naming the file, the layer, the point and the limit.
Step checkCoordinateRange(const RunPlan &plan, const Job &job);

} // namespace strewel::cli
