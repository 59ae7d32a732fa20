// decomposeTrs: T * R * S from a 3x4 matrix.
//
// R * S scales the source's axes first, so the i-th column of the linear part
// is the i-th column of R stretched by s_i: s_i is the column's length and the
// column over its length is R's column. That only works when the columns are
// at right angles to each other; when they are not, the transform shears and
// no T * R * S equals it, so the split is refused rather than fitted. A
// mirroring transform (negative determinant) keeps R a proper rotation by
// putting the mirror in the first scale. The quaternion comes from R by the
// usual branch on the largest diagonal term, which keeps the square root away
// from zero. Last, the split is multiplied back out and compared with the
// matrix, so whatever the rounding, an accepted split reproduces it.
#include "io/gltf/instance_trs.h"

#include <algorithm>
#include <cmath>

namespace strewel::io {

namespace {

constexpr double kTolerance = 1e-9;

double dot3(const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void quaternionOf(const double r[3][3], double q[4]) {
    double trace = r[0][0] + r[1][1] + r[2][2];
    if (trace > 0.0) {
        double s = std::sqrt(trace + 1.0) * 2.0;
        q[3] = 0.25 * s;
        q[0] = (r[2][1] - r[1][2]) / s;
        q[1] = (r[0][2] - r[2][0]) / s;
        q[2] = (r[1][0] - r[0][1]) / s;
    } else if (r[0][0] > r[1][1] && r[0][0] > r[2][2]) {
        double s = std::sqrt(1.0 + r[0][0] - r[1][1] - r[2][2]) * 2.0;
        q[3] = (r[2][1] - r[1][2]) / s;
        q[0] = 0.25 * s;
        q[1] = (r[0][1] + r[1][0]) / s;
        q[2] = (r[0][2] + r[2][0]) / s;
    } else if (r[1][1] > r[2][2]) {
        double s = std::sqrt(1.0 + r[1][1] - r[0][0] - r[2][2]) * 2.0;
        q[3] = (r[0][2] - r[2][0]) / s;
        q[0] = (r[0][1] + r[1][0]) / s;
        q[1] = 0.25 * s;
        q[2] = (r[1][2] + r[2][1]) / s;
    } else {
        double s = std::sqrt(1.0 + r[2][2] - r[0][0] - r[1][1]) * 2.0;
        q[3] = (r[1][0] - r[0][1]) / s;
        q[0] = (r[0][2] + r[2][0]) / s;
        q[1] = (r[1][2] + r[2][1]) / s;
        q[2] = 0.25 * s;
    }
    double length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    for (int k = 0; k < 4; ++k) q[k] /= length;
}

void rotationOf(const double q[4], double r[3][3]) {
    double x = q[0], y = q[1], z = q[2], w = q[3];
    r[0][0] = 1 - 2 * (y * y + z * z), r[0][1] = 2 * (x * y - z * w), r[0][2] = 2 * (x * z + y * w);
    r[1][0] = 2 * (x * y + z * w), r[1][1] = 1 - 2 * (x * x + z * z), r[1][2] = 2 * (y * z - x * w);
    r[2][0] = 2 * (x * z - y * w), r[2][1] = 2 * (y * z + x * w), r[2][2] = 1 - 2 * (x * x + y * y);
}

} // namespace

bool decomposeTrs(const double m[3][4], InstanceTrs &out) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    double axis[3][3]; // axis[c] is column c of the linear part
    double scale[3];
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) axis[c][r] = m[r][c];
        scale[c] = std::sqrt(dot3(axis[c], axis[c]));
        if (!(scale[c] > 0.0)) return false;
        for (int r = 0; r < 3; ++r) axis[c][r] /= scale[c];
    }
    if (std::fabs(dot3(axis[0], axis[1])) > kTolerance || std::fabs(dot3(axis[0], axis[2])) > kTolerance ||
        std::fabs(dot3(axis[1], axis[2])) > kTolerance)
        return false;
    double crossed[3] = {axis[1][1] * axis[2][2] - axis[1][2] * axis[2][1],
                         axis[1][2] * axis[2][0] - axis[1][0] * axis[2][2],
                         axis[1][0] * axis[2][1] - axis[1][1] * axis[2][0]};
    if (dot3(axis[0], crossed) < 0.0) {
        scale[0] = -scale[0];
        for (int r = 0; r < 3; ++r) axis[0][r] = -axis[0][r];
    }
    double rotation[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) rotation[r][c] = axis[c][r];
    quaternionOf(rotation, out.rotation);

    double rebuilt[3][3];
    rotationOf(out.rotation, rebuilt);
    double largest = std::max({std::fabs(scale[0]), std::fabs(scale[1]), std::fabs(scale[2])});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(rebuilt[r][c] * scale[c] - m[r][c]) > kTolerance * largest) return false;
    for (int k = 0; k < 3; ++k) {
        out.translation[k] = m[k][3];
        out.scale[k] = scale[k];
    }
    return true;
}

void mirrorZ(const double m[3][4], double out[3][4]) {
    const double sign[3] = {1.0, 1.0, -1.0};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[r][c] = sign[r] * m[r][c] * sign[c];
        out[r][3] = sign[r] * m[r][3];
    }
}

} // namespace strewel::io
