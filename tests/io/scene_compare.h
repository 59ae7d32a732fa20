// Comparing two scenes in everything the object readers interpret.
#pragma once

#include "host/scene/scene.h"

#include <string>

namespace strewel::testing {

struct CompareOptions {
    bool carried = true;       // compare the carried chunks too
    bool pointParams = true;   // compare the VMPA bytes kept with the maps
};

// The first difference between two scenes, or "" when they are equal. A polygon without a
// surface equals one whose surface is "Default" (what a writer must give it).
std::string sceneDifference(const Scene &a, const Scene &b, CompareOptions options = {});

} // namespace strewel::testing
