// The parallel-build service of the stand-in host and the C entry points of its lanes.
//
// A lane's entry points run on the command's threads, several at once: they read only the
// session's state that stays put while lanes are filled (the lane records, the open edit, the
// scene) and write only their own lane. Running out of memory in a lane is noted in its record,
// not in the session, and the join that finds the note fails the edit as any addition does.
#include "host/session/parallel_build_service.h"

#include "host/runtime/helper_threads.h"
#include "host/session/session_impl.h"

#include <algorithm>

namespace strewel {

namespace {

using LaneRecord = HostSession::Impl::LaneRecord;

// A lane's state handle: its record's generation in the high half, the record's place plus one
// in the low half.
EDStateRef laneState(size_t place, uint32_t generation) {
    return reinterpret_cast<EDStateRef>((uintptr_t(generation) << 32) | uintptr_t(place + 1));
}

LaneRecord *recordOf(HostSession::Impl *impl, EDStateRef state) {
    uintptr_t word = reinterpret_cast<uintptr_t>(state);
    size_t place = size_t(word & 0xFFFFFFFFu);
    if (!impl || place == 0 || place > impl->lanes.size()) return nullptr;
    LaneRecord &record = impl->lanes[place - 1];
    return record.lane && record.generation == uint32_t(word >> 32) ? &record : nullptr;
}

// The lane of an open edit, or null: closed, or its edit has ended.
LaneRecord *laneOf(EDStateRef state) {
    HostSession::Impl *impl = currentImpl();
    LaneRecord *record = recordOf(impl, state);
    return record && impl->editFor(record->edit) ? record : nullptr;
}

// Null also once the edit may change no more (abandoned, out of memory) or the lane ran out.
LaneRecord *liveLaneOf(EDStateRef state) {
    LaneRecord *record = laneOf(state);
    return record && !record->outOfMemory && currentImpl()->editLive() ? record : nullptr;
}

template <class Result, class Body>
Result guardedLane(LaneRecord *record, Result fallback, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        if (record) record->outOfMemory = true;
        return fallback;
    } catch (...) {
        return fallback;
    }
}

void laneDone(EDStateRef, EDError, int) {}

int lanePointCount(EDStateRef state, EltOpLayer layer, int mode) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, 0, [&] { return r ? r->lane->pointCount(layer, mode) : 0; });
}

int lanePolyCount(EDStateRef state, EltOpLayer layer, int mode) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, 0, [&] { return r ? r->lane->polyCount(layer, mode) : 0; });
}

EDError lanePointScan(EDStateRef, EDPointScanFunc *, void *, EltOpLayer) { return EDERR_BADARGS; }

EDError lanePolyScan(EDStateRef state, EDPolyScanFunc *callback, void *userData, EltOpLayer layer) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, EDError(EDERR_NOMEMORY), [&]() -> EDError {
        if (!r) return EDERR_BADARGS;
        HostSession::Impl *impl = currentImpl();
        if (impl->abandon.load()) return EDERR_USERABORT;
        if (impl->outOfMemory || r->outOfMemory) return EDERR_NOMEMORY;
        return r->lane->polyScan(callback, userData, layer);
    });
}

EDPointInfo *lanePointInfo(EDStateRef state, LWPntID id) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, static_cast<EDPointInfo *>(nullptr), [&] { return r ? r->lane->pointInfo(id) : nullptr; });
}

EDPolygonInfo *lanePolyInfo(EDStateRef state, LWPolID id) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, static_cast<EDPolygonInfo *>(nullptr), [&] { return r ? r->lane->polyInfo(id) : nullptr; });
}

int lanePolyNormal(EDStateRef, LWPolID, double normal[3]) {
    if (normal) normal[0] = normal[1] = normal[2] = 0.0;
    return 0;
}

LWPntID laneAddPoint(EDStateRef state, const double *xyz) {
    LaneRecord *r = liveLaneOf(state);
    return guardedLane(r, LWPntID(nullptr), [&] { return r ? r->lane->addPoint(xyz) : nullptr; });
}

LWPolID laneAddPoly(EDStateRef state, LWID type, LWPolID templ, const char *surface, int numPnts,
                    const LWPntID *points) {
    LaneRecord *r = liveLaneOf(state);
    return guardedLane(r, LWPolID(nullptr),
                       [&] { return r ? r->lane->addPoly(type, templ, surface, numPnts, points) : nullptr; });
}

EDError lanePntVMap(EDStateRef state, LWPntID id, LWID type, const char *name, int dim, const float *values) {
    LaneRecord *r = liveLaneOf(state);
    return guardedLane(r, EDError(EDERR_NOMEMORY),
                       [&] { return r ? r->lane->pntVMap(id, type, name, dim, values) : EDError(EDERR_BADARGS); });
}

void *lanePointVSet(EDStateRef state, void *vmapId, LWID type, const char *name) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, static_cast<void *>(nullptr), [&] { return r ? r->lane->pointVSet(vmapId, type, name) : nullptr; });
}

int lanePointVGet(EDStateRef state, LWPntID id, float *values) {
    LaneRecord *r = laneOf(state);
    return guardedLane(r, 0, [&] { return r ? r->lane->pointVGet(id, values) : 0; });
}

// The host's own thread and up to seven helpers where they are allowed (none with
// STREWEL_THREADS=1), fewer when the session asks for fewer.
int buildThreads() {
    int threads = 1 + int(helperThreadCount(7));
    HostSession *s = currentSession();
    if (s && s->buildThreads > 0) threads = std::min(threads, s->buildThreads);
    return threads;
}

MeshEditOp *laneOpen(EDStateRef editState) {
    return guardedEdit(static_cast<MeshEditOp *>(nullptr), [&]() -> MeshEditOp * {
        HostSession::Impl *impl = currentImpl();
        MeshEdit *edit = impl && impl->editLive() ? impl->editFor(editState) : nullptr;
        if (!edit || !edit->readyForLanes()) return nullptr;
        size_t place = 0;
        while (place < impl->lanes.size() && impl->lanes[place].lane) ++place;
        if (place == impl->lanes.size()) {
            if (place >= 0xFFFFFFFFu) return nullptr;
            impl->lanes.emplace_back();
        }
        LaneRecord &record = impl->lanes[place];
        record.lane = std::make_unique<BuildLane>(*edit);
        record.edit = editState;
        record.outOfMemory = false;
        ++record.generation;
        MeshEditOp &op = record.op;
        op.state = laneState(place, record.generation);
        op.layerNum = impl->owner.foreground.empty() ? 0 : impl->owner.foreground.front();
        op.done = laneDone;
        op.pointCount = lanePointCount;
        op.polyCount = lanePolyCount;
        op.pointScan = lanePointScan;
        op.polyScan = lanePolyScan;
        op.pointInfo = lanePointInfo;
        op.polyInfo = lanePolyInfo;
        op.polyNormal = lanePolyNormal;
        op.addPoint = laneAddPoint;
        op.addPoly = laneAddPoly;
        op.pntVMap = lanePntVMap;
        op.pointVSet = lanePointVSet;
        op.pointVGet = lanePointVGet;
        return &op;
    });
}

EDError laneJoin(MeshEditOp *op) {
    return guardedEdit(EDError(EDERR_NOMEMORY), [&]() -> EDError {
        HostSession::Impl *impl = currentImpl();
        LaneRecord *record = op ? laneOf(op->state) : nullptr;
        if (!record) return EDERR_BADARGS;
        if (impl->abandon.load()) return EDERR_USERABORT;
        if (record->outOfMemory) impl->outOfMemory = true;
        if (impl->outOfMemory) return EDERR_NOMEMORY;
        MeshEdit &edit = *impl->editFor(record->edit);
        BuildLane &lane = *record->lane;
        if (!lane.empty()) ++impl->owner.lastEdit.lanesJoined;
        impl->pacing->beforeAdditions(edit, lane.points().size(), lane.polygons().size(), lane.corners().size());
        edit.join(lane);
        impl->pacing->afterAddition(edit);
        return EDError(EDERR_NONE);
    });
}

void laneClose(MeshEditOp *op) {
    guardedVoid([&] {
        if (LaneRecord *record = op ? recordOf(currentImpl(), op->state) : nullptr) record->lane.reset();
    });
}

const StrewelParallelBuildFuncs parallelBuildFuncs = {buildThreads, laneOpen, laneJoin, laneClose};

} // namespace

const StrewelParallelBuildFuncs *parallelBuildService() { return &parallelBuildFuncs; }

} // namespace strewel
