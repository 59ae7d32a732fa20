// The module-lifetime state, defined in one place so that it is constructed in
// a fixed order at load (settings, then the random source, then the clone
// parameters) and destroyed in reverse order at unload.
#include "plugin/clone/clone_params.h"
#include "plugin/placement/random_source.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"

CloneSettings cloneSettings;
RandomSource longLivedRandom;
CloneParams cloneParams;

HostState hostState;
