// How a run takes hold of its host: the services it looks up and the edit it works in.
// Activation binds the host it is called with through these two steps; a test that drives one
// step of the run binds an in-memory host the same way, so only the shell writes the run's host
// state.
#pragma once

#include "host/api/meshedit.h"
#include "host/api/types.h"

// Starts from a clean slate (no services, no edit, no shortage noted) and looks up the host's
// services through `global`, any of which may be missing; a null `global` offers none.
void bindHost(LWGlobalFunc *global);

// Takes `edit` as the run's open edit; null leaves the run without one. Ending the edit is the
// run's own business (EndEdit), not the binding's.
void bindEdit(MeshEditOp *edit);

// Lets go of the host: forgets its services, the edit (without ending it) and any shortage noted.
void unbindHost();
