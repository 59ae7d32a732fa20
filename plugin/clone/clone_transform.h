// Where a background point or morph offset goes in the clone.
#pragma once

#include "plugin/clone/clone_params.h"
#include "plugin/geometry/vec3.h"

class CloneSettings;
struct ClonePlacement;

// The clone's rotations, made once per clone: their sines and cosines worked out beforehand.
CloneTurns cloneTurnsFor(const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement);
// The scaling steps a position or morph offset takes before any turn: size, jitter, size weight.
// Draws one jitter value from longLivedRandom when jitter is on.
Vec3 cloneSizes(Vec3 v, const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement);
// A position or morph offset carried into the clone: its sizes, then the random rotation and the
// alignment by `turns`. No translation. Draws one jitter value from longLivedRandom when jitter
// is on.
Vec3 cloneTransform(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                    const ClonePlacement &placement, const CloneTurns &turns);
// A background position carried into the clone by the turns form and moved to the placement,
// written coordinate by coordinate into `out`: the same bits as cloneTransform(...) plus the
// placement's position, without a returned record that the caller would copy whole.
void clonePosition(const double in[3], const CloneSettings &settings, const CloneParams &params,
                   const ClonePlacement &placement, const CloneTurns &turns, double out[3]);
