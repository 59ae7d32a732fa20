// Turning a clone first by the bank and then by the heading carries its +Y
// axis onto a unit normal: the bank tilts +Y away from the vertical by the
// angle acos(ny) in the XY plane, towards +X, and the heading then swings that
// tilt about Y until it points along the normal's horizontal part
// (nx, nz) / |(nx, nz)|, whose angle from +X is acos of its x part, negative
// when nz is. Near the vertical that horizontal part is mostly rounding
// noise, so the heading is snapped to the nearer axis, or drawn at random
// when neither component stands out.
#include "plugin/placement/normal_alignment.h"

#include "plugin/placement/random_source.h"

#include <cmath>

double alignBankFor(const Vec3 &normal) {
    if (-1.0 < normal.y && normal.y < 1.0) return std::acos(normal.y);
    return 0.0;
}

double alignHeadingFor(const Vec3 &normal, RandomSource &random) {
    double nx = normal.x, nz = normal.z;
    if (nz < -0.001 || nz > 0.001) {
        double h = std::acos(nx / std::sqrt(nz * nz + nx * nx));
        return nz < 0.0 ? -h : h;
    }
    if (nx > 0.001) return 0.0;
    if (nx < -0.001) return kAlignPi;
    return random.realRange(-kAlignPi, kAlignPi);
}
