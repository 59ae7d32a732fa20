// cloneTransform: how a background vector becomes part of one clone.
//
// Positions and morph offsets go through the same steps, so a morph still
// moves the cloned points the way it moved the background's: size (uniform or
// per axis), the point's own jitter factor, the size weight of the clone's
// polygon, the clone's random bank, pitch and heading, and finally the turn
// that stands the clone on its polygon's normal. Scaling happens before any
// rotation, so the size factors act along the background's own axes. The
// translation to the placement is left to the caller, since offsets must not
// be moved. The rotations are turns made once per clone from its angles (the
// tests check them against rotating by the angles point by point).
#include "plugin/clone/clone_transform.h"

#include "plugin/clone/clone_params.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"

namespace {

Vec3 scaled(Vec3 v, double factor) { return Vec3(v.x * factor, v.y * factor, v.z * factor); }

Vec3 applySize(Vec3 v, const CloneSettings &settings, const CloneParams &params) {
    if (settings.independentSizes == 1) return Vec3(v.x * params.scaleX, v.y * params.scaleY, v.z * params.scaleZ);
    return scaled(v, params.scaleX);
}

Vec3 applyJitter(Vec3 v, const CloneSettings &settings) {
    if (!(settings.jitter > 0.0)) return v;
    double j = longLivedRandom.realRange(1.0 - settings.jitter, 1.0 + settings.jitter);
    return scaled(v, j);
}

// A negative weight counts half: a weight of -1 shrinks a clone only as much as
// +0.5 would grow it.
Vec3 applySizeWeight(Vec3 v, const CloneSettings &settings, const ClonePlacement &placement) {
    if (!(settings.sizeWeightMap > 0)) return v;
    // The table holds one mean per target polygon; without an entry for the clone's polygon there
    // is no weight to apply.
    if (placement.polyIndex < 0 || size_t(placement.polyIndex) >= sizeWeightTable.size()) return v;
    double w = sizeWeightTable[size_t(placement.polyIndex)];
    if (w < 0.0) w = w / 2.0;
    return scaled(v, w * settings.sizeWeightMapInfluence + 1.0);
}

} // namespace

Vec3 cloneSizes(Vec3 v, const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement) {
    v = applySize(v, settings, params);
    v = applyJitter(v, settings);
    return applySizeWeight(v, settings, placement);
}

// A clone's rotations are the same for every one of its points, so their sines and cosines are
// worked out once per clone; the turns then apply them with the very arithmetic of the rotations.
CloneTurns cloneTurnsFor(const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement) {
    CloneTurns turns;
    turns.bank = bankTurn(params.angles.z);
    turns.pitch = pitchTurn(params.angles.y);
    turns.heading = headingTurn(params.angles.x);
    turns.aligned = settings.alignWithNormals == 1;
    if (turns.aligned) {
        turns.alignBank = bankTurn(placement.alignBank);
        turns.alignHeading = headingTurn(placement.alignHeading);
    }
    return turns;
}

Vec3 cloneTransform(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                    const ClonePlacement &placement, const CloneTurns &turns) {
    v = cloneSizes(v, settings, params, placement);
    v = v.turnBank(turns.bank).turnPitch(turns.pitch).turnHeading(turns.heading);
    if (!turns.aligned) return v;
    return v.turnBank(turns.alignBank).turnHeading(turns.alignHeading);
}

void clonePosition(const double in[3], const CloneSettings &settings, const CloneParams &params,
                   const ClonePlacement &placement, const CloneTurns &turns, double out[3]) {
    Vec3 v = cloneTransform(Vec3(in[0], in[1], in[2]), settings, params, placement, turns);
    out[0] = v.x + placement.position.x;
    out[1] = v.y + placement.position.y;
    out[2] = v.z + placement.position.z;
}
