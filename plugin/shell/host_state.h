// What an activation hands to the rest of the run: the host's services and the edit.
#pragma once

#include "host/api/meshedit.h"
#include "host/api/services.h"

#include <cstdint>

struct HostState {
    const LWMessageFuncs *messages = nullptr;
    const LWObjectFuncs *objects = nullptr;
    const LWXPanelFuncs *panels = nullptr;
    const LWDynaMonitorFuncs *monitors = nullptr;
    MeshEditOp *edit = nullptr;
    int32_t usablePolyCount = 0;
    int32_t scanStatus = 0;
    // Set by a callback that could not get memory; the run then stops in order.
    bool outOfMemory = false;
};

extern HostState hostState;

void ShowError(const char *line1, const char *line2);
