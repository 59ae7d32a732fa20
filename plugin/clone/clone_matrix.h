// The whole transform of one clone as a 3x4 matrix, and whether the clone is that transform alone.
#pragma once

class CloneSettings;
struct CloneParams;
struct ClonePlacement;

// Row-major: source point p goes to (m[r][0] p.x + m[r][1] p.y + m[r][2] p.z + m[r][3]) for r = 0..2.
// Reads the parameters drawn for the clone, their turns included (drawCloneParams makes them);
// draws nothing, whatever the jitter.
void cloneMatrix(const CloneSettings &settings, const CloneParams &params, const ClonePlacement &placement,
                 double m[3][4]);

// True when building the clone gives exactly the source's points through cloneMatrix and the
// source's maps under their own names: no jitter (which scales point by point with a draw each)
// and no per-clone morph map names.
bool cloneIsInstanceable(const CloneSettings &settings);
