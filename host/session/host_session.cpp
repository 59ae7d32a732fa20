/*
 * Runs a plug-in command against a scene and manages the single mesh edit it may have open at a
 * time. A run clears the previous results, makes the session current, then passes the command two
 * static entry points, globalLookup and beginEdit, which find their session through the
 * current-session pointer. Ending an edit settles its result code first and then takes the edit,
 * its pacing and its lanes down in finishEdit. The run and the destructor go straight to
 * finishEdit, with an abort code, when an edit was left open.
 */
#include "host/session/host_session.h"

#include "host/loader/plugin_module.h"
#include "host/session/clone_sink.h"
#include "host/session/helper_threads_service.h"
#include "host/session/run_control.h"
#include "host/session/parallel_build_service.h"
#include "host/session/placement_service.h"
#include "host/session/service_tables.h"
#include "host/session/session_impl.h"

#include <cstring>

namespace strewel {

HostSession *theCurrentSession = nullptr;

namespace {

// A reference to the pointer, not a copy: assigning to it changes theCurrentSession itself.
HostSession *&current = theCurrentSession;

} // namespace

// ---- Impl -------------------------------------------------------------------------

MeshEditOp *HostSession::Impl::beginEdit() {
    if (owner.beginGivesNull || edit) return nullptr; // one edit at a time
    edit = std::make_unique<MeshEdit>(owner.scene, owner.foreground, owner.background, names);
    pacing = std::make_unique<FaultAheadPacing>();
    outOfMemory = false;
    // The handle is a serial number cast to a pointer type, so it must not be dereferenced.
    // finishEdit compares it with each lane's edit to pick out the lanes that belong to this one.
    editState = reinterpret_cast<EDStateRef>(nextEditSerial++);
    MeshEditOp &op = ops.emplace_back(meshEditOpFor(editState));
    // The first foreground layer is reported, or 0 when the foreground is empty.
    op.layerNum = owner.foreground.empty() ? 0 : owner.foreground.front();
    owner.lastEdit = EditRecord{};
    owner.lastEdit.begun = true;
    return &op;
}

void HostSession::Impl::endEdit(EDError code) {
    if (!edit) return;
    // An abandoned edit, or one that ran out of memory, is undone whatever the command asked for.
    bool abandoned = abandon.load();
    if (abandoned) code = EDERR_USERABORT;
    // Abandoning outranks running out of memory. If the command passes EDERR_NONE with only
    // outOfMemory set, the code becomes EDERR_NOMEMORY and kept is false; with both set it stays
    // EDERR_USERABORT, though both flags are recorded.
    if (outOfMemory && !abandoned) code = EDERR_NOMEMORY;
    owner.lastEdit.ended = true;
    owner.lastEdit.doneCode = code;
    owner.lastEdit.kept = code == EDERR_NONE;
    owner.lastEdit.abandoned = abandoned;
    owner.lastEdit.outOfMemory = outOfMemory;
    // Read before finishEdit, which destroys both the edit and its pacing.
    owner.lastEdit.mapClashes = edit->mapClashes();
    owner.lastEdit.faultedAhead = pacing->faultedAhead();
    finishEdit(code);
}

// The order matters: the pacing helper stops and this edit's lanes are released while the edit
// still exists, and the addition counts are read before it is destroyed. Callers must have an open
// edit, since neither pointer is checked here.
void HostSession::Impl::finishEdit(EDError code) {
    pacing->stop();
    for (LaneRecord &record : lanes)
        if (record.edit == editState) record.lane.reset();
    edit->finish(code);
    owner.lastEdit.pointsAdded = edit->pointsAdded();
    owner.lastEdit.polygonsAdded = edit->polygonsAdded();
    edit.reset();
    pacing.reset();
    editState = nullptr;
}

XPanel *HostSession::Impl::panel(LWXPanelID id) {
    auto found = panels.find(id);
    return found == panels.end() ? nullptr : found->second.get();
}

// The pointer is only compared with the addresses of known records, never read through. A
// destroyed monitor keeps its record but gives null, like an unknown pointer.
MonitorRecord *HostSession::Impl::monitor(void *data) {
    for (MonitorRecord &m : monitors)
        if (&m == data) return m.destroyed ? nullptr : &m;
    return nullptr;
}

void HostSession::Impl::message(HostMessage::Kind kind, const char *line1, const char *line2) {
    HostMessage m;
    m.kind = kind;
    m.line1 = line1 ? line1 : "";
    // Keeps a missing second line apart from an empty one, as both are stored as empty text.
    m.hasLine2 = line2 != nullptr;
    m.line2 = line2 ? line2 : "";
    owner.messages.push_back(m);
    if (owner.onMessage) owner.onMessage(m);
}

void HostSession::Impl::monitorEvent(MonitorEvent::Kind kind, const MonitorRecord &record, unsigned int value,
                                     const std::string &caption) {
    MonitorEvent e;
    e.kind = kind;
    e.title = record.title;
    e.caption = caption;
    e.value = value;
    e.progress = record.progress;
    e.total = record.total;
    e.steps = kind == MonitorEvent::Kind::Step ? 1 : 0;
    std::vector<MonitorEvent> &log = owner.monitorEvents;
    // Consecutive steps of one monitor share a log entry: steps of 1, 1 and 3 leave one entry with
    // value 5 and steps 3, holding the latest progress. Any other event, or another monitor's
    // step, starts a new entry. The callback still gets every step separately.
    if (kind == MonitorEvent::Kind::Step && steppingMonitor == &record && !log.empty()) {
        MonitorEvent &run = log.back();
        run.value += value;
        run.steps += 1;
        run.progress = record.progress;
        run.total = record.total;
    } else {
        log.push_back(e);
    }
    steppingMonitor = kind == MonitorEvent::Kind::Step ? &record : nullptr;
    if (owner.onMonitor) owner.onMonitor(e);
}

// ---- HostSession ------------------------------------------------------------------

HostSession::HostSession(Scene &scene) : scene(scene), impl(std::make_unique<Impl>(*this)) {}

HostSession::~HostSession() {
    // An edit still open belongs to no one any more: its changes are not kept.
    if (impl->edit) impl->finishEdit(EDERR_USERABORT);
    // Another session may have become current since, and its pointer must stay.
    if (current == this) current = nullptr;
}

void HostSession::makeCurrent() { current = this; }

int HostSession::run(PluginModule &module) {
    makeCurrent();
    messages.clear();
    monitorEvents.clear();
    impl->steppingMonitor = nullptr;
    lastEdit = EditRecord{};
    panelPosted = false;
    panelAtPost = PanelView{};
    panelAtClose = PanelView{};
    panelError.clear();
    cloneRecords.clear();
    runSummary = RunSummary{};
    placementReport = PlacementReport{};
    cloneRecordsLost = false;
    helperThreadsLent = 0;
    // Cleared at the start, so an abandon request counts only if it arrives during the run.
    impl->abandon = false;
    impl->outOfMemory = false;

    ActivateFunc *activate = module.activate();
    if (!activate) return -1;
    MeshEditBegin *begin = &HostSession::beginEdit;
    void *local = nullptr;
    // The bytes are copied because a function pointer has no portable cast to void pointer; this
    // relies on both having the same size.
    std::memcpy(&local, &begin, sizeof local); // the local data of a mesh-edit command is its begin function
    int result = activate(3, &HostSession::globalLookup, local, nullptr);

    // A command that returns without ending its edit has not asked for its changes to be kept.
    if (impl->edit) {
        // endEdit was not called, so the two flags are copied here; ended and doneCode keep the
        // values beginEdit gave them.
        lastEdit.abandoned = impl->abandon.load();
        lastEdit.outOfMemory = impl->outOfMemory.load();
        impl->finishEdit(EDERR_USERABORT);
    }
    return result;
}

void HostSession::expectAdditions(const AdditionEstimate &estimate) {
    // The pacing hears of the additions only if the edit accepts the estimate; without an open
    // edit the estimate is dropped.
    if (impl->edit && impl->edit->expect(estimate)) impl->pacing->expect(impl->edit->expectedAdditions());
}

// Only raises a flag; the changes are undone when the edit ends, by endEdit or at the end of the
// run.
void HostSession::requestAbandon() { impl->abandon = true; }

bool HostSession::abandonRequested() const { return impl->abandon.load(); }

void *HostSession::globalLookup(const char *serviceName, int /*useMode*/) {
    return guarded(static_cast<void *>(nullptr), [&]() -> void * {
        HostSession *s = current;
        if (!s || !serviceName) return nullptr;
        // Names must match exactly. A service whose offer flag is off gives null just as an
        // unknown name does, so the command cannot tell the two apart.
        auto is = [&](const char *name) { return std::strcmp(serviceName, name) == 0; };
        if (is(LWMESSAGEFUNCS_GLOBAL) && s->offerMessages) return const_cast<LWMessageFuncs *>(messageService());
        if (is(LWOBJECTFUNCS_GLOBAL) && s->offerObjects) return const_cast<LWObjectFuncs *>(objectService());
        if (is(LWXPANELFUNCS_GLOBAL) && s->offerPanel) return const_cast<LWXPanelFuncs *>(panelService());
        if (is(LWDYNAMONFUNCS_GLOBAL) && s->offerMonitor) return const_cast<LWDynaMonitorFuncs *>(monitorService());
        if (is(STREWEL_CLONESINK_GLOBAL) && s->offerCloneSink)
            return const_cast<StrewelCloneSinkFuncs *>(cloneSinkService());
        if (is(STREWEL_RUNCONTROL_GLOBAL) && s->offerRunControl)
            return const_cast<StrewelRunControlFuncs *>(runControlService());
        if (is(STREWEL_PLACEMENT_GLOBAL) && s->offerPlacement)
            return const_cast<StrewelPlacementFuncs *>(placementService());
        if (is(STREWEL_PARALLELBUILD_GLOBAL) && s->offerParallelBuild)
            return const_cast<StrewelParallelBuildFuncs *>(parallelBuildService());
        if (is(STREWEL_HELPERTHREADS_GLOBAL) && s->offerHelperThreads)
            return const_cast<StrewelHelperThreadsFuncs *>(helperThreadsService());
        return nullptr;
    });
}

MeshEditOp *HostSession::beginEdit(int /*pointBufferSize*/, int /*polyBufferSize*/, int /*selectionMode*/) {
    return guarded(static_cast<MeshEditOp *>(nullptr), [] {
        HostSession::Impl *impl = currentImpl();
        return impl ? impl->beginEdit() : nullptr;
    });
}

} // namespace strewel
