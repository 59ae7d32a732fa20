// The inside of a HostSession: the open edit, the services' objects, interned map names.
#pragma once

#include "host/edit/build_lane.h"
#include "host/edit/mesh_edit.h"
#include "host/session/fault_ahead_pacing.h"
#include "host/services/vmap_names.h"
#include "host/services/xpanel.h"
#include "host/session/host_session.h"

#include <atomic>
#include <deque>
#include <memory>
#include <new>
#include <unordered_map>

namespace strewel {

struct MonitorRecord {
    LWMonitor monitor{};
    std::string title;
    unsigned int progress = 0;
    unsigned int total = 0;
    bool destroyed = false;
};

struct HostSession::Impl {
    explicit Impl(HostSession &owner) : owner(owner) {}

    HostSession &owner;
    VMapNameIndex names;

    // At most one edit is open. Its state handle is a serial number, never reused, so a stale
    // MeshEditOp cannot reach a later edit; the op records themselves live as long as the
    // session, so a plug-in may still read one after its done.
    std::unique_ptr<MeshEdit> edit;
    // When the open edit's room is faulted in; made and ended with the edit.
    std::unique_ptr<FaultAheadPacing> pacing;
    EDStateRef editState = nullptr;
    uintptr_t nextEditSerial = 1;
    std::deque<MeshEditOp> ops;

    // The lanes handed out through "Strewel Parallel Build" (parallel_build_service.cpp). A lane
    // lives until closed or until its edit ends; its record is then handed out again for a later
    // lane, under a new generation, so a state handle of the closed lane finds nothing (a run
    // opens dozens of lanes, and a studio session runs thousands).
    struct LaneRecord {
        std::unique_ptr<BuildLane> lane;
        EDStateRef edit = nullptr;
        uint32_t generation = 0; // the state handle holds it beside the record's place
        MeshEditOp op{};
        bool outOfMemory = false; // set on the lane's own thread, read when it is joined
    };
    std::deque<LaneRecord> lanes;

    std::unordered_map<LWXPanelID, std::unique_ptr<XPanel>> panels;
    std::deque<MonitorRecord> monitors;
    // The monitor whose steps the last logged record gathers; null when that record is no step.
    const MonitorRecord *steppingMonitor = nullptr;

    // Set by requestAbandon() from any thread; read by the edit's entry points on the command's.
    std::atomic<bool> abandon{false};
    // Set on the command's thread when an operation of the open edit ran out of memory. The
    // command may not check every addition, so from then on the edit applies nothing (further
    // additions fail at once) and it ends as failed, whatever code the command hands done().
    // Atomic: the lanes of the edit read it on the command's other threads.
    std::atomic<bool> outOfMemory{false};

    // Whether the open edit may still change or walk the mesh.
    bool editLive() const { return !abandon.load() && !outOfMemory.load(); }

    MeshEdit *editFor(EDStateRef state) { return edit && state == editState ? edit.get() : nullptr; }
    MeshEditOp *beginEdit();
    void endEdit(EDError code);
    // Stops the pacing and ends the open edit with this code (see MeshEdit::finish), keeping
    // what it added in lastEdit.
    void finishEdit(EDError code);
    XPanel *panel(LWXPanelID id);
    MonitorRecord *monitor(void *data);
    void message(HostMessage::Kind kind, const char *line1, const char *line2);
    void monitorEvent(MonitorEvent::Kind kind, const MonitorRecord &record, unsigned int value,
                      const std::string &caption = "");
};

// The session the C entry points serve; null when none is current.
// The C interface carries no session pointer, so its entry points serve one current session.
// Every call of the edit asks for it, so it is read in place rather than through a call.
extern HostSession *theCurrentSession;
inline HostSession *currentSession() { return theCurrentSession; }
inline HostSession::Impl *currentImpl() {
    HostSession *s = currentSession();
    return s ? s->impl.get() : nullptr;
}

// Runs a body behind a C entry point: no exception may leave it, so one that would gives the
// entry point's neutral result instead.
template <class Result, class Body>
Result guarded(Result fallback, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// The same for an operation of the open edit: running out of memory there is remembered, so
// the edit fails as a whole instead of quietly missing what could not be added.
template <class Result, class Body>
Result guardedEdit(Result fallback, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        if (HostSession *s = currentSession()) s->impl->outOfMemory = true;
        return fallback;
    } catch (...) {
        return fallback;
    }
}

template <class Body>
void guardedVoid(Body &&body) noexcept {
    try {
        body();
    } catch (...) {
    }
}

// The mesh-edit operation table for an edit state (mesh_edit_calls.cpp).
MeshEditOp meshEditOpFor(EDStateRef state);

} // namespace strewel
