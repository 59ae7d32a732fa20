// Running out of memory takes one route through the plug-in: std::bad_alloc, caught once in
// Activate, which abandons the run with the one message. Code running inside a host callback may
// not throw (the host is C), so it notes the shortage and returns; the run's step that asked the
// host for the callbacks then stops the run with stopIfOutOfMemory(). A note lasts until the host
// is bound again.
#pragma once

void noteOutOfMemory();
// Throws std::bad_alloc when a callback noted a shortage.
void stopIfOutOfMemory();
