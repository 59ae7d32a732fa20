// The note a callback leaves when it could not get memory, kept with the run's host state so
// that every binding starts without one.
#include "plugin/shell/out_of_memory.h"

#include "plugin/shell/host_state.h"

#include <new>

void noteOutOfMemory() { hostState.outOfMemory = true; }

void stopIfOutOfMemory() {
    if (hostState.outOfMemory) throw std::bad_alloc();
}
