// Binding a run to its host. The service handles are replaced at every binding, never carried
// over from an earlier run: a host may hand out different tables each time.
#include "plugin/shell/host_binding.h"

#include "plugin/shell/host_state.h"
#include "plugin/shell/helper_thread.h"

void bindHost(LWGlobalFunc *global) {
    hostState = HostState();
    useHostHelperThreads(nullptr);
    if (!global) return;
    // In this order, each stored as it comes: a missing service is dealt with where it is used.
    hostState.messages = static_cast<const LWMessageFuncs *>(global(LWMESSAGEFUNCS_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.objects = static_cast<const LWObjectFuncs *>(global(LWOBJECTFUNCS_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.panels = static_cast<const LWXPanelFuncs *>(global(LWXPANELFUNCS_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.monitors =
        static_cast<const LWDynaMonitorFuncs *>(global(LWDYNAMONFUNCS_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.cloneSink =
        static_cast<const StrewelCloneSinkFuncs *>(global(STREWEL_CLONESINK_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.runControl =
        static_cast<const StrewelRunControlFuncs *>(global(STREWEL_RUNCONTROL_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.placement =
        static_cast<const StrewelPlacementFuncs *>(global(STREWEL_PLACEMENT_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    hostState.parallelBuild = static_cast<const StrewelParallelBuildFuncs *>(
        global(STREWEL_PARALLELBUILD_GLOBAL, GLOBALSERVICE_ROLE_NONE));
    useHostHelperThreads(static_cast<const StrewelHelperThreadsFuncs *>(
        global(STREWEL_HELPERTHREADS_GLOBAL, GLOBALSERVICE_ROLE_NONE)));
}

void bindEdit(MeshEditOp *edit) {
    hostState.edit = edit;
    hostState.editOpen = edit != nullptr;
}

void unbindHost() { bindHost(nullptr); }
