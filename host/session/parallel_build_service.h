// The "Strewel Parallel Build" function table: lanes of the current session's open edit.
#pragma once

#include "host/api/parallelbuild.h"

namespace strewel {

const StrewelParallelBuildFuncs *parallelBuildService();

} // namespace strewel
