// The command's activation: acquire the host services, begin the edit, check the
// layers, then hand over to the run proper. The checks run in a fixed order and the
// first one that fails ends the edit with its message, so with both layers empty
// only the foreground complaint is shown.
#include "plugin/shell/host_binding.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/module_entry.h"
#include "plugin/shell/run_abandon.h"
#include "plugin/shell/run_sequence.h"

#include <new>

namespace {

const LWID faceType = LWPOLTYPE_FACE;

bool beginEdit(void *local) {
    MeshEditBegin *begin = reinterpret_cast<MeshEditBegin *>(local);
    MeshEditOp *edit = begin ? begin(0, 0, OPSEL_USER) : nullptr;
    bindEdit(edit);
    return edit != nullptr;
}

// Ends the edit after a failed check, with the check's message.
int refuse(const char *message, EDError status) {
    ShowError(message, nullptr);
    EndEdit(status);
    return 0;
}

// The layer checks, in order: the foreground has polygons, some of the selected ones are FACE
// polygons, the background has points. Returns false (after ending the edit) when one fails.
bool layersUsable() {
    MeshEditOp *op = hostState.edit;
    if (op->polyCount(op->state, OPLYR_FG, EDCOUNT_ALL) == 0) {
        refuse("Need some polys to clone on them", 0);
        return false;
    }

    hostState.selectedFaceCount = op->polyCount(op->state, OPLYR_FG, EDCOUNT_SELECT);
    hostState.scanStatus = op->polyScan(op->state, DiscountNonFaces, op, OPLYR_FG);
    if (hostState.selectedFaceCount == 0) {
        refuse("NURBS not supported in Foreground Layer", 0);
        return false;
    }

    if (op->pointCount(op->state, OPLYR_BG, EDCOUNT_ALL) == 0) {
        refuse("Need geometry in background layer(s) to clone", hostState.scanStatus);
        return false;
    }
    return true;
}

} // namespace

EDError DiscountNonFaces(void *, const EDPolygonInfo *info) {
    if ((info->flags & EDDF_SELECT) != 0 && info->type != faceType) --hostState.selectedFaceCount;
    return 0;
}

// Nothing may leave this function by exception: the host is C. Running out of
// memory anywhere in the run ends here, and stops the run in order (edit
// abandoned, state released, message shown).
extern "C" int Activate(int, LWGlobalFunc *global, void *local, void *) {
    try {
        bindHost(global);
        if (!beginEdit(local)) return 3;
        if (!layersUsable()) return 0;
        RunProper();
    } catch (const RunAbandoned &) {
        EndGivenUpRun();
    } catch (const std::bad_alloc &) {
        AbandonRun("Not enough memory to build the clones", "Nothing was added.");
    } catch (...) {
        AbandonRun("Strewel stopped on an unexpected failure", "Nothing was added.");
    }
    return 0;
}
