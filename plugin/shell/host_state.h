// What an activation hands to the rest of the run: the host's services and the edit.
#pragma once

#include "host/api/clonesink.h"
#include "host/api/meshedit.h"
#include "host/api/parallelbuild.h"
#include "host/api/runcontrol.h"
#include "host/api/placement.h"
#include "host/api/services.h"

#include <cstdint>

struct HostState {
    const LWMessageFuncs *messages = nullptr;
    const LWObjectFuncs *objects = nullptr;
    const LWXPanelFuncs *panels = nullptr;
    const LWDynaMonitorFuncs *monitors = nullptr;
    const StrewelCloneSinkFuncs *cloneSink = nullptr; // optional: most hosts do not offer it
    const StrewelRunControlFuncs *runControl = nullptr; // optional, as the clone sink
    uint32_t stepsSinceAsked = 0; // cheap steps since the run control was last asked (run_abandon.h)
    const StrewelPlacementFuncs *placement = nullptr;  // optional: none asks the command's own placement
    const StrewelParallelBuildFuncs *parallelBuild = nullptr; // optional: none builds on the command's thread
    MeshEditOp *edit = nullptr;
    // Selected FACE polygons of the foreground, as activation counts them; the target table holds
    // those of them that pass the slope filter.
    int32_t selectedFaceCount = 0;
    int32_t scanStatus = 0;
    // Set by a callback that could not get memory; the run then stops in order.
    bool outOfMemory = false;
    // True from the begin of the edit until `done` has been called on it.
    bool editOpen = false;
};

extern HostState hostState;

// Shows an error through the host's message service, when it offers one.
void ShowError(const char *line1, const char *line2);

// Ends the run's edit once: `done`(status, 0) when the edit is still open, nothing otherwise.
void EndEdit(EDError status);
