// cloneMatrix: the clone transform written out as a matrix.
//
// Without jitter every step of cloneTransform (size, size weight, random
// rotation, alignment) is linear in the point, so the transform is fixed by
// what it does to the three unit axes: those images are the matrix's columns,
// and the placement is its translation. Taking the columns from cloneTransform
// itself, rather than composing rotation matrices a second way, keeps the
// matrix the same transform by construction; a rebuilt point differs from the
// built one only by the rounding of a different order of operations.
//
// Jitter is the one step that is not linear in that sense (each point draws
// its own factor), so the columns are taken with jitter off: the matrix of a
// jittered clone is its transform before the jitter, and such a clone is
// never an instance.
//
// The columns go through the clone's turns, made once when its parameters were
// drawn: the same bits as turning by the angles (the turns are checked against
// that form), without three rounds of trigonometry a clone.
#include "plugin/clone/clone_matrix.h"

#include "plugin/clone/clone_params.h"
#include "plugin/clone/clone_transform.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/settings/clone_settings.h"

void cloneMatrix(const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement,
                 double m[3][4]) {
    CloneSettings withoutJitter = settings;
    withoutJitter.jitter = 0.0;
    const Vec3 axes[3] = {Vec3(1.0, 0.0, 0.0), Vec3(0.0, 1.0, 0.0), Vec3(0.0, 0.0, 1.0)};
    for (int c = 0; c < 3; ++c) {
        Vec3 column = cloneTransform(axes[c], withoutJitter, params, placement, params.turns);
        m[0][c] = column.x;
        m[1][c] = column.y;
        m[2][c] = column.z;
    }
    m[0][3] = placement.position.x;
    m[1][3] = placement.position.y;
    m[2][3] = placement.position.z;
}

bool cloneIsInstanceable(const CloneSettings &settings) {
    return !(settings.jitter > 0.0) && settings.autoMorphMaps == 0;
}
