// The run's ways back to the host: its message service and the end of its edit.
#include "plugin/shell/host_state.h"

void ShowError(const char *line1, const char *line2) {
    if (hostState.messages) hostState.messages->error(line1, line2);
}

void EndEdit(EDError status) {
    if (!hostState.editOpen) return;
    hostState.editOpen = false;
    hostState.edit->done(hostState.edit->state, status, 0);
}
