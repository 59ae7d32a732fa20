// The clone sink's side of the run. Everything here is skipped when the host
// offers no sink, so a run without one calls, draws and builds exactly what it
// always did. With one, a clone's record is sent after its parameters are drawn
// and before anything of it is built; an instanceable clone whose geometry the
// sink does not want is simply not scanned. That scan would have drawn nothing
// (instanceable means no jitter and no per-clone morph names, the only draws of
// a build), so the random sequence of the following clones is the same in
// every mode.
#include "plugin/shell/clone_reports.h"

#include "plugin/clone/clone_matrix.h"
#include "plugin/clone/clone_params.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"

namespace {

struct ReportState {
    int mode = CLONESINK_BOTH;
    int32_t polygonsRejectedBySlope = 0;
    int32_t instances = 0;
    int32_t built = 0;
};

ReportState reports;

LWPolID polygonOf(const ClonePlacement &placement) {
    const TargetPolyTable &table = targetPolyTable;
    if (!table.records || placement.polyIndex < 0 || placement.polyIndex >= table.count) return nullptr;
    return table.records[placement.polyIndex].polyId;
}

} // namespace

void beginCloneReports(const CloneSettings &settings, int32_t selectedFaces, int32_t targets) {
    reports = ReportState();
    const StrewelCloneSinkFuncs *sink = hostState.cloneSink;
    if (!sink) return;
    if (sink->mode && sink->mode() == CLONESINK_INSTANCES) reports.mode = CLONESINK_INSTANCES;
    if (settings.slopeAngleLimits == 1 && selectedFaces > targets) reports.polygonsRejectedBySlope = selectedFaces - targets;
}

bool reportClone(int32_t index, const CloneSettings &settings, const ClonePlacement &placement) {
    const StrewelCloneSinkFuncs *sink = hostState.cloneSink;
    if (!sink) return true;
    StrewelCloneRecord record{};
    record.index = index;
    record.polygon = polygonOf(placement);
    record.targetIndex = placement.polyIndex;
    record.position[0] = placement.position.x;
    record.position[1] = placement.position.y;
    record.position[2] = placement.position.z;
    cloneMatrix(settings, cloneParams, placement, record.matrix);
    record.instanceable = cloneIsInstanceable(settings) ? 1 : 0;
    bool hostWantsGeometry = sink->clone && sink->clone(&record) != 0;

    if (record.instanceable) ++reports.instances;
    bool build = !record.instanceable || reports.mode != CLONESINK_INSTANCES || hostWantsGeometry;
    if (build) ++reports.built;
    return build;
}

void reportRunSummary(const CloneSettings &settings, int32_t clonesPlaced) {
    const StrewelCloneSinkFuncs *sink = hostState.cloneSink;
    if (!sink || !sink->summary) return;
    StrewelRunSummary summary{};
    summary.clonesAsked = settings.numberOfClones;
    summary.clonesPlaced = clonesPlaced;
    summary.instancesReported = reports.instances;
    summary.clonesBuilt = reports.built;
    summary.baseSpacing = placementStats.baseSpacing;
    summary.finalSpacing = placementStats.smallestAcceptedSpacing;
    summary.clonesTakenUntested = placementStats.takenUntested;
    summary.polygonsRejectedBySlope = reports.polygonsRejectedBySlope;
    summary.candidatesRejectedByDensity = placementStats.rejectedByDensity;
    summary.candidatesRejectedBySpacing = placementStats.rejectedBySpacing;
    sink->summary(&summary);
}
