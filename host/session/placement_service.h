// The "Strewel Placement" function table: the current session's placement, and what it heard.
#pragma once

#include "host/api/placement.h"

namespace strewel {

const StrewelPlacementFuncs *placementService();

} // namespace strewel
