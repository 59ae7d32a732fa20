// Builds one background polygon into the current clone.
#pragma once

#include "host/api/meshedit.h"

class CloneSettings;
struct CloneParams;
struct ClonePlacement;

// polyScan callback over the background; user data is the run's CloneSettings, and the clone is
// the current one (cloneParams, currentPlacement) built through the run's edit.
EDError clonePolygon(void *userData, const EDPolygonInfo *info);

// One clone built by a thread of its own: its drawn state, its placement and the edit (or lane)
// its additions go to. Running out of memory is noted here, for the thread's owner to act on.
struct CloneJob {
    const CloneSettings *settings = nullptr;
    CloneParams *params = nullptr;
    const ClonePlacement *placement = nullptr;
    MeshEditOp *edit = nullptr;
    bool outOfMemory = false;
};

// The same callback for a CloneJob as user data.
EDError cloneJobPolygon(void *userData, const EDPolygonInfo *info);
