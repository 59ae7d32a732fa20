// The C entry points of MeshEditOp. Each finds the open edit of the current session by its
// state handle; a handle of an edit that has ended (or of another session) finds nothing, so
// late calls do nothing and give the operation's empty result. A failure to allocate in any of
// them fails the whole edit (guardedEdit), since a command need not check what each call gives.
#include "host/session/session_impl.h"

namespace strewel {

namespace {

MeshEdit *editOf(EDStateRef state) {
    HostSession::Impl *impl = currentImpl();
    return impl ? impl->editFor(state) : nullptr;
}

// The edit for an operation that changes or walks the mesh; null once the edit is abandoned or
// has run out of memory, so such calls then give their empty result and change nothing.
MeshEdit *liveEditOf(EDStateRef state) {
    HostSession::Impl *impl = currentImpl();
    return impl && impl->editLive() ? impl->editFor(state) : nullptr;
}

// Why a scan of the open edit stops at once: EDERR_NONE when it may run.
EDError scanStop(EDStateRef state) {
    HostSession::Impl *impl = currentImpl();
    if (!impl || !impl->editFor(state)) return EDERR_NONE;
    if (impl->abandon.load()) return EDERR_USERABORT;
    return impl->outOfMemory ? EDError(EDERR_NOMEMORY) : EDError(EDERR_NONE);
}

void callDone(EDStateRef state, EDError code, int /*selection mode*/) {
    guardedVoid([&] {
        HostSession::Impl *impl = currentImpl();
        if (impl && impl->editFor(state)) impl->endEdit(code);
    });
}

int callPointCount(EDStateRef state, EltOpLayer layer, int mode) {
    return guardedEdit(0, [&] {
        MeshEdit *e = editOf(state);
        return e ? e->pointCount(layer, mode) : 0;
    });
}

int callPolyCount(EDStateRef state, EltOpLayer layer, int mode) {
    return guardedEdit(0, [&] {
        MeshEdit *e = editOf(state);
        return e ? e->polyCount(layer, mode) : 0;
    });
}

EDError callPointScan(EDStateRef state, EDPointScanFunc *callback, void *userData, EltOpLayer layer) {
    return guardedEdit(EDError(EDERR_NOMEMORY), [&] {
        if (EDError stop = scanStop(state)) return stop;
        MeshEdit *e = editOf(state);
        return e ? e->pointScan(callback, userData, layer) : EDError(EDERR_BADARGS);
    });
}

EDError callPolyScan(EDStateRef state, EDPolyScanFunc *callback, void *userData, EltOpLayer layer) {
    return guardedEdit(EDError(EDERR_NOMEMORY), [&] {
        if (EDError stop = scanStop(state)) return stop;
        MeshEdit *e = editOf(state);
        return e ? e->polyScan(callback, userData, layer) : EDError(EDERR_BADARGS);
    });
}

EDPointInfo *callPointInfo(EDStateRef state, LWPntID id) {
    return guardedEdit(static_cast<EDPointInfo *>(nullptr), [&] {
        MeshEdit *e = editOf(state);
        return e ? e->pointInfo(id) : nullptr;
    });
}

EDPolygonInfo *callPolyInfo(EDStateRef state, LWPolID id) {
    return guardedEdit(static_cast<EDPolygonInfo *>(nullptr), [&] {
        MeshEdit *e = editOf(state);
        return e ? e->polyInfo(id) : nullptr;
    });
}

int callPolyNormal(EDStateRef state, LWPolID id, double normal[3]) {
    return guardedEdit(0, [&] {
        MeshEdit *e = editOf(state);
        if (e) return e->polyNormal(id, normal);
        if (normal) normal[0] = normal[1] = normal[2] = 0.0;
        return 0;
    });
}

// The session's fault-ahead pacing hears of each addition on both sides (fault_ahead_pacing.h).
LWPntID callAddPoint(EDStateRef state, const double *xyz) {
    return guardedEdit(LWPntID(nullptr), [&] {
        HostSession::Impl *impl = currentImpl();
        MeshEdit *e = impl && impl->editLive() ? impl->editFor(state) : nullptr;
        if (!e) return LWPntID(nullptr);
        impl->pacing->beforeAddition(*e, 0);
        LWPntID id = e->addPoint(xyz);
        impl->pacing->afterAddition(*e);
        return id;
    });
}

LWPolID callAddPoly(EDStateRef state, LWID type, LWPolID templ, const char *surface, int numPnts,
                    const LWPntID *points) {
    return guardedEdit(LWPolID(nullptr), [&] {
        HostSession::Impl *impl = currentImpl();
        MeshEdit *e = impl && impl->editLive() ? impl->editFor(state) : nullptr;
        if (!e) return LWPolID(nullptr);
        impl->pacing->beforeAddition(*e, numPnts > 0 ? size_t(numPnts) : 0);
        LWPolID id = e->addPoly(type, templ, surface, numPnts, points);
        impl->pacing->afterAddition(*e);
        return id;
    });
}

EDError callPntVMap(EDStateRef state, LWPntID id, LWID type, const char *name, int dim, const float *values) {
    return guardedEdit(EDError(EDERR_NOMEMORY), [&] {
        MeshEdit *e = liveEditOf(state);
        return e ? e->pntVMap(id, type, name, dim, values) : EDError(EDERR_BADARGS);
    });
}

void *callPointVSet(EDStateRef state, void *vmapId, LWID type, const char *name) {
    return guardedEdit(static_cast<void *>(nullptr), [&] {
        MeshEdit *e = editOf(state);
        return e ? e->pointVSet(vmapId, type, name) : nullptr;
    });
}

int callPointVGet(EDStateRef state, LWPntID id, float *values) {
    return guardedEdit(0, [&] {
        MeshEdit *e = editOf(state);
        return e ? e->pointVGet(id, values) : 0;
    });
}

} // namespace

MeshEditOp meshEditOpFor(EDStateRef state) {
    MeshEditOp op{};
    op.state = state;
    op.done = callDone;
    op.pointCount = callPointCount;
    op.polyCount = callPolyCount;
    op.pointScan = callPointScan;
    op.polyScan = callPolyScan;
    op.pointInfo = callPointInfo;
    op.polyInfo = callPolyInfo;
    op.polyNormal = callPolyNormal;
    op.addPoint = callAddPoint;
    op.addPoly = callAddPoly;
    op.pntVMap = callPntVMap;
    op.pointVSet = callPointVSet;
    op.pointVGet = callPointVGet;
    return op;
}

} // namespace strewel
