// The run's ways back to the host: its message service, the end of its edit, and the note a
// callback leaves when it could not get memory.
#include "plugin/shell/host_state.h"

#include <new>

void ShowError(const char *line1, const char *line2) {
    if (hostState.messages) hostState.messages->error(line1, line2);
}

void EndEdit(EDError status) {
    if (!hostState.editOpen) return;
    hostState.editOpen = false;
    hostState.edit->done(hostState.edit->state, status, 0);
}

void noteOutOfMemory() { hostState.outOfMemory = true; }

void stopIfOutOfMemory() {
    if (hostState.outOfMemory) throw std::bad_alloc();
}
