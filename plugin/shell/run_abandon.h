// A host that offers "Strewel Run Control" may give a run up while it works; the run then stops
// where it stands by one route, RunAbandoned, caught once in Activate, which ends the edit as
// abandoned. Checks are made only in the plug-in's own loops, never inside a host callback (the
// host is C). Without the service nothing is ever thrown, and a run is never changed by a check.
#pragma once

#include "plugin/shell/host_state.h"

#include <cstdint>

struct RunAbandoned {};

// Throws RunAbandoned when the host has given the run up.
void stopIfAbandoned();

// For loops of cheap steps (placement's tries): asks the host once every kStepsPerAsk calls, a
// few tenths of a millisecond of tries. In line, as it is called for every try.
inline constexpr uint32_t kStepsPerAsk = 4096;
inline void stopIfAbandonedSometimes() {
    if (!hostState.runControl || ++hostState.stepsSinceAsked < kStepsPerAsk) return;
    hostState.stepsSinceAsked = 0;
    stopIfAbandoned();
}
