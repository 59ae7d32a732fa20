// The run proper, as a straight sequence of steps: list the maps, ask the
// user, collect the target polygons, weigh them, place the clones, build them
// one by one, end the edit, release. Every exit past the layer checks goes
// through the same ending (edit ended, run state released, catalogue
// released), so no run collection outlives the run.
//
// A step that runs out of memory throws std::bad_alloc (a host callback notes
// the shortage instead, and the step that asked for the callbacks throws for
// it); Activate then stops the run through AbandonRun, which ends the edit with
// an error code so that the host throws the half-built clones away.
#include "plugin/shell/run_sequence.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/prepare_clone.h"
#include "plugin/clone/vmap_catalog.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/settings/settings_panel.h"
#include "plugin/shell/clone_reports.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/out_of_memory.h"
#include "plugin/shell/parallel_build.h"
#include "plugin/shell/run_abandon.h"
#include "plugin/shell/placement_choice.h"

#include <cassert>
#include <cstddef>
#include <new>
#include <vector>

namespace {

// What the run holds of its own from the listing step to its end.
struct RunHoldings {
    WeightMapCatalog *catalog = nullptr;
    const char **weightMapChoices = nullptr;
    LWMonitor *monitor = nullptr;
};

RunHoldings run;

// Without an object-query service the object shows no maps: the popups offer
// only "none" and no vertex map is copied.
const char **noWeightMapChoices() { return new const char *[2] { "none", nullptr }; }

void listWeightMaps() {
    run.catalog = new WeightMapCatalog();
    run.catalog->editOp = hostState.edit;
    run.weightMapChoices = hostState.objects ? run.catalog->buildWeightMapCatalog(hostState.objects)
                                             : noWeightMapChoices();
}

void listVertexMaps() {
    if (!hostState.objects) return;
    vmapCatalog.txuv = buildVMapNameList(hostState.objects, LWVMAP_TXUV);
    vmapCatalog.wght = buildVMapNameList(hostState.objects, LWVMAP_WGHT);
    vmapCatalog.morf = buildVMapNameList(hostState.objects, LWVMAP_MORF);
    vmapCatalog.mnvw = buildVMapNameList(hostState.objects, LWVMAP_MNVW);
    vmapCatalog.spot = buildVMapNameList(hostState.objects, LWVMAP_SPOT);
}

// True when the user confirmed; the record then holds the form's values. The
// panel is gone either way.
bool askUser() {
    bool confirmed = showSettingsPanel(cloneSettings, run.weightMapChoices) != 0;
    if (confirmed) settingsFromPanel(cloneSettings);
    destroySettingsPanel();
    return confirmed;
}

void collectTargets() {
    if (allocateTargetPolys(hostState.selectedFaceCount) != 0) throw std::bad_alloc();
    targetPolyTable.count = 0;
    MeshEditOp *op = hostState.edit;
    hostState.scanStatus = op->polyScan(op->state, collectTargetPoly, &cloneSettings, OPLYR_FG);
    stopIfOutOfMemory();
}

void weighSizes() {
    if (cloneSettings.sizeWeightMap <= 0) return;
    fillSizeWeights(targetPolyTable.count, *run.catalog, cloneSettings.sizeWeightMap);
    stopIfOutOfMemory();
}

// The clones are built from the placements alone: what placement read of the target polygons
// is freed before the build adds millions of points.
void place() {
    placeChosen(*run.catalog, cloneSettings);
    stopIfOutOfMemory();
    releaseTargetGeometry();
}

// A negative clone count builds nothing; the monitor is told 0 rather than the
// count's unsigned wrap-around.
unsigned int cloneTotal() {
    return cloneSettings.numberOfClones > 0 ? static_cast<unsigned int>(cloneSettings.numberOfClones) : 0u;
}

void openMonitor() {
    if (!hostState.monitors) return;
    run.monitor = hostState.monitors->create("Hello", "Randomising positions...");
    if (run.monitor) run.monitor->init(run.monitor->data, cloneTotal());
}

void closeMonitor() {
    if (!run.monitor) return;
    run.monitor->done(run.monitor->data);
    if (hostState.monitors) hostState.monitors->destroy(run.monitor);
    run.monitor = nullptr;
}

// Walks the placements from the front. The monitor's answer is not consulted:
// every placement is built even when the user asks to stop (a host's run
// control alone can give the run up, run_abandon.h). A host's clone
// sink hears of each clone between its draws and its building. Where the host offers lanes and
// each clone draws from its own stream, the clones are built on several threads with the same
// result (parallel_build.h).
void buildClones() {
    openMonitor();
    beginCloneReports(cloneSettings, hostState.selectedFaceCount, targetPolyTable.count);
    const std::vector<ClonePlacement> &placements = placementList.placements;
    size_t total = cloneTotal();
    measureValueRoom();
    bool built = buildClonesOnLanes(cloneSettings, total, run.monitor);
    for (size_t k = 0; !built && k < total && k < placements.size(); ++k) {
        if (run.monitor) run.monitor->step(run.monitor->data, 1);
        stopIfAbandoned();
        currentPlacement = &placements[k];
        CloneDraws draws(cloneSettings, int32_t(k));
        drawCloneParams(cloneSettings, placements[k]);
        if (reportClone(int32_t(k), cloneSettings, placements[k])) buildClone(cloneSettings);
        stopIfOutOfMemory();
    }
    currentPlacement = nullptr;
    closeMonitor();
    reportRunSummary(cloneSettings, int32_t(placements.size()));
}

void releaseCatalog() {
    delete[] run.weightMapChoices;
    run.weightMapChoices = nullptr;
    delete run.catalog;
    run.catalog = nullptr;
}

// The common ending of every path that did not fail.
void finishRun() {
    EndEdit(hostState.scanStatus);
    ReleaseRunState();
    releaseCatalog();
}

void runSteps() {
    listWeightMaps();
    listVertexMaps();
    if (!askUser()) return finishRun();

    collectTargets();
    if (targetPolyTable.count == 0) {
        if (cloneSettings.slopeAngleLimits == 1)
            ShowError("Change slope angle settings", "There are no valid polys to clone on.");
        // Without slope limits every selected FACE polygon is taken, so the table can only be
        // empty here if the host's scan disagreed with its own count; there is nothing to
        // place clones on either way.
        return finishRun();
    }

    stopIfAbandoned();
    weighSizes();
    stopIfAbandoned();
    place();
    buildClones();
    finishRun();
}

void freeVertexMapLists() {
    freeVMapNameList(vmapCatalog.txuv);
    freeVMapNameList(vmapCatalog.wght);
    freeVMapNameList(vmapCatalog.morf);
    freeVMapNameList(vmapCatalog.mnvw);
    freeVMapNameList(vmapCatalog.spot);
}

} // namespace

void RunProper() {
    assert(hostState.edit && hostState.editOpen && "the run starts with the edit open");
    assert(hostState.selectedFaceCount != 0 && "the run starts after the layer checks passed");
    runSteps();
}

// Each release leaves its collection empty and does nothing to one that is
// already empty, so this is safe on every path, the early ones included.
void ReleaseRunState() {
    releaseTargetPolys();
    releasePlacements();
    cloneParams.pointMap.release();
    std::vector<CloneParams::MorphTarget>().swap(cloneParams.morphTargets);
    freeVertexMapLists();
    releaseSizeWeights();
}

namespace {

void endEarly(EDError status) {
    currentPlacement = nullptr;
    endCloneDraws();
    destroySettingsPanel();
    closeMonitor();
    EndEdit(status);
    ReleaseRunState();
    releaseCatalog();
}

} // namespace

void AbandonRun(const char *line1, const char *line2) {
    endEarly(EDERR_NOMEMORY);
    ShowError(line1, line2);
}

void EndGivenUpRun() { endEarly(EDERR_USERABORT); }
