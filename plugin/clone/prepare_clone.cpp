// prepareClone: draw one clone's parameters, then have the host rebuild the
// background there.
//
// The draws continue the run's one random sequence in a fixed order (heading,
// pitch, bank, the size factors, the morph suffix), so a seed fixes which
// clone gets which rotation and size. A range whose ends are equal takes no
// draw, which shifts every later draw one place earlier; that is part of the
// sequence, not a special case to smooth over.
#include "plugin/clone/prepare_clone.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/clone_polygon.h"
#include "plugin/clone/clone_transform.h"
#include "plugin/clone/vmap_value_room.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"

#include <cmath>

const ClonePlacement *currentPlacement = nullptr;

namespace {

void drawAngles(const CloneSettings &settings, CloneParams &params) {
    params.angles.x = longLivedRandom.realRange(settings.headingMin, settings.headingMax);
    params.angles.y = longLivedRandom.realRange(settings.pitchMin, settings.pitchMax);
    params.angles.z = longLivedRandom.realRange(settings.bankMin, settings.bankMax);
}

// A clone on a polygon larger than the mean grows with the area ratio; on a
// smaller one the ratio stops at 0.7, so clones on slivers stay visible. A
// ratio that is not a number (no mean area) also falls back to 0.7.
double areaFactorOf(const CloneSettings &settings, const ClonePlacement &placement) {
    if (settings.sizeDependsOnPolyArea != 1) return 1.0;
    double r = placement.polyArea / meanPolyArea;
    if (r < 0.7 || std::isnan(r)) r = 0.7;
    return r * settings.dependencePower;
}

double drawScale(double variation, double areaFactor) {
    return longLivedRandom.realRange(1.0 - variation, 1.0 + variation) * areaFactor;
}

void drawSizes(const CloneSettings &settings, double areaFactor, CloneParams &params) {
    params.scaleX = drawScale(settings.sizeVariation, areaFactor);
    if (settings.independentSizes != 1) return;
    params.scaleY = drawScale(settings.sizeVariationY, areaFactor);
    params.scaleZ = drawScale(settings.sizeVariationZ, areaFactor);
}

// The draw includes both ends, so N gives suffixes 1 to N + 1. The +1 wraps
// like the 32-bit register it was meant for instead of overflowing when N is
// the largest integer.
int32_t drawMorphSuffix(const CloneSettings &settings) {
    if (settings.autoMorphMaps == 0) return 0;
    int32_t drawn = longLivedRandom.intRange(0, settings.autoMorphMaps);
    return int32_t(uint32_t(drawn) + 1u);
}

void scanBackground(const CloneSettings &settings) {
    MeshEditOp *edit = hostState.edit;
    if (!edit || !edit->polyScan) return;
    edit->polyScan(edit->state, clonePolygon, const_cast<CloneSettings *>(&settings), OPLYR_BG);
}

} // namespace

void drawCloneParams(const CloneSettings &settings, const ClonePlacement &placement) {
    currentPlacement = &placement;
    drawAngles(settings, cloneParams);
    drawSizes(settings, areaFactorOf(settings, placement), cloneParams);
    cloneParams.turns = cloneTurnsFor(settings, cloneParams, placement);
    cloneParams.pointMap.clear();
    cloneParams.morphSuffix = drawMorphSuffix(settings);
}

// The maps a clone creates take their type's own count of floats, which the room's least (3)
// covers, so the maps listed before the first clone set it for the whole run.
void measureValueRoom() { cloneParams.valueRoom = vmapValueRoom(hostState.objects); }

void buildClone(const CloneSettings &settings) { scanBackground(settings); }

void prepareClone(const CloneSettings &settings, const ClonePlacement &placement) {
    measureValueRoom();
    drawCloneParams(settings, placement);
    buildClone(settings);
}
