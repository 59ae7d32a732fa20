// The host's answer is asked through its service table; the count of cheap steps since the last
// ask lives with the run's host state, so that every binding starts afresh.
#include "plugin/shell/run_abandon.h"

void stopIfAbandoned() {
    const StrewelRunControlFuncs *control = hostState.runControl;
    if (control && control->abandoned && control->abandoned() != 0) throw RunAbandoned();
}
