// The two angles that turn a clone to follow its polygon's normal.
#pragma once

#include "plugin/geometry/vec3.h"

class RandomSource;

// The pi of the alignment rule: the double nearest 3.1415926535898.
constexpr double kAlignPi = 3.1415926535898;

// Angle between +Y and the normal; 0 for a normal straight up or down.
double alignBankFor(const Vec3 &normal);
// Angle from +X towards +Z of the normal's horizontal direction. Snapped to 0
// or pi when the normal barely leans off the XZ axis, drawn from `random` in
// [-pi, pi] when it is vertical within 0.001.
double alignHeadingFor(const Vec3 &normal, RandomSource &random);
