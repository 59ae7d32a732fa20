// Where a background point or morph offset goes in the clone.
#pragma once

#include "plugin/clone/clone_params.h"
#include "plugin/geometry/vec3.h"

class CloneSettings;
struct ClonePlacement;

// A position or morph offset carried into the clone: size, jitter, size weight, random rotation,
// alignment. No translation. Draws one jitter value from longLivedRandom when jitter is on.
Vec3 cloneTransform(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                    const ClonePlacement &placement);
// The same with the clone's rotations made beforehand by cloneTurnsFor: the same bits, without
// the trigonometry per point.
CloneTurns cloneTurnsFor(const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement);
Vec3 cloneTransform(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                    const ClonePlacement &placement, const CloneTurns &turns);
// A background position carried into the clone by the turns form and moved to the placement,
// written coordinate by coordinate into `out`: the same bits as cloneTransform(...) plus the
// placement's position, without a returned record that the caller would copy whole.
void clonePosition(const double in[3], const CloneSettings &settings, const CloneParams &params,
                   const ClonePlacement &placement, const CloneTurns &turns, double out[3]);
