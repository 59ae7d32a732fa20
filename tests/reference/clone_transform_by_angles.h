// The clone transform in its plain form, rotating every point by the clone's angles: the form the
// build's turns, made once per clone, are checked against.
#pragma once

#include "plugin/clone/clone_params.h"
#include "plugin/clone/clone_transform.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/settings/clone_settings.h"

namespace strewel::testing {

// Sizes, then the random bank, pitch and heading, then the turn onto the polygon's normal; no
// translation. Draws one jitter value from longLivedRandom when jitter is on.
inline Vec3 cloneTransformByAngles(Vec3 v, const CloneSettings &settings, const CloneParams &params,
                                   const ClonePlacement &placement) {
    v = cloneSizes(v, settings, params, placement);
    v = v.rotateBank(params.angles.z);
    v = v.rotatePitch(params.angles.y);
    v = v.rotateHeading(params.angles.x);
    if (settings.alignWithNormals != 1) return v;
    v = v.rotateBank(placement.alignBank);
    return v.rotateHeading(placement.alignHeading);
}

} // namespace strewel::testing
