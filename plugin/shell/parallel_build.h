// The clone build on the host's lanes ("Strewel Parallel Build"), for runs whose clones each draw
// from a stream of their own.
#pragma once

#include "host/api/services.h"

#include <cstddef>

class CloneSettings;

// Builds the placements' first `total` clones on lanes filled by several threads, with the result
// of building them one by one; false, having built nothing, when the run cannot (no service, a
// single thread, draws from the run's one sequence, lanes refused): the caller then builds them.
bool buildClonesOnLanes(const CloneSettings &settings, size_t total, LWMonitor *monitor);
