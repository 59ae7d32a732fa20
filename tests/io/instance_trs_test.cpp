// Splitting a clone's 3x4 transform into translation, rotation and scale: exact splits are
// found and multiply back to the matrix; shears and collapsed or broken transforms are refused.
#include "io/gltf/instance_trs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace strewel::io {
namespace {

// Builds 3x4 matrices from chosen angles, scales and offsets, hands them to decomposeTrs, and
// judges each split by what it does to points rather than by its individual numbers. The builder
// and the routine that multiplies a split back out use the same convention: column vectors, scale
// first, then rotation, then translation. Matrices meant to be refused start from a valid build
// and mostly have entries altered by hand. A last test checks mirrorZ against direct evaluation of
// a point.
struct Mat {
    double m[3][4];
};

// Rotation about Y, then X, then Z (as a column-vector product Rz Rx Ry), then the scale first.
Mat compose(double heading, double pitch, double bank, double sx, double sy, double sz, double tx = 0.5,
            double ty = -2.0, double tz = 3.25) {
    double ch = std::cos(heading), sh = std::sin(heading), cp = std::cos(pitch), sp = std::sin(pitch),
           cb = std::cos(bank), sb = std::sin(bank);
    // A positive heading carries +z towards +x: at a quarter turn, (0, 0, 1) becomes (1, 0, 0).
    double ry[3][3] = {{ch, 0, sh}, {0, 1, 0}, {-sh, 0, ch}};
    double rx[3][3] = {{1, 0, 0}, {0, cp, -sp}, {0, sp, cp}};
    double rz[3][3] = {{cb, -sb, 0}, {sb, cb, 0}, {0, 0, 1}};
    auto mul = [](const double a[3][3], const double b[3][3], double out[3][3]) {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    };
    // The product needs separate arrays because mul writes out while it is still reading a and b.
    double xy[3][3], zxy[3][3];
    mul(rx, ry, xy);
    mul(rz, xy, zxy);
    const double scale[3] = {sx, sy, sz}, t[3] = {tx, ty, tz};
    Mat out;
    for (int r = 0; r < 3; ++r) {
        // Scaling whole columns keeps them at right angles, each as long as the size of its scale,
        // which is what makes the matrix splittable.
        for (int c = 0; c < 3; ++c) out.m[r][c] = zxy[r][c] * scale[c];
        out.m[r][3] = t[r];
    }
    return out;
}

// The split multiplied back out, applied to p.
void apply(const InstanceTrs &t, const double p[3], double out[3]) {
    // The quaternion is stored x, y, z, w, and the matrix below is a pure rotation only if its
    // length is 1.
    double x = t.rotation[0], y = t.rotation[1], z = t.rotation[2], w = t.rotation[3];
    double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                      {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                      {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
    double s[3] = {p[0] * t.scale[0], p[1] * t.scale[1], p[2] * t.scale[2]};
    for (int k = 0; k < 3; ++k) out[k] = r[k][0] * s[0] + r[k][1] * s[1] + r[k][2] * s[2] + t.translation[k];
}

TEST(InstanceTrs, ExactSplitsRebuildTheMatrix) {
    const double pi = 3.141592653589793;
    // Each half turn has trace -1, so its quaternion has w = 0 and a formula dividing by w would
    // fail. The largest component is y, x and z in turn.
    struct Case {
        const char *name;
        Mat m;
    } cases[] = {
        {"identity", compose(0, 0, 0, 1, 1, 1, 0, 0, 0)},
        {"translation only", compose(0, 0, 0, 1, 1, 1)},
        {"half turn about Y (trace -1)", compose(pi, 0, 0, 1, 1, 1)},
        {"half turn about X", compose(0, pi, 0, 1, 1, 1)},
        {"half turn about Z", compose(0, 0, pi, 1, 1, 1)},
        {"quarter turns", compose(pi / 2, pi / 2, pi / 2, 1, 1, 1)},
        {"uniform scale and a turn", compose(0.3, -1.1, 2.9, 0.25, 0.25, 0.25)},
        {"per-axis scale before the turn", compose(-2.5, 0.7, 1.3, 0.4, 1.9, 1.1)},
        {"mirror by a negative uniform scale", compose(1.0, 0.2, -0.4, -0.8, -0.8, -0.8)},
        {"mirror on one axis", compose(0.1, 0.2, 0.3, 1.0, -2.0, 0.5)},
        {"huge and tiny", compose(0.9, 0.1, 2.0, 1e6, 1e-6, 3.0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        InstanceTrs t;
        ASSERT_TRUE(decomposeTrs(c.m.m, t));
        double q = std::sqrt(t.rotation[0] * t.rotation[0] + t.rotation[1] * t.rotation[1] +
                             t.rotation[2] * t.rotation[2] + t.rotation[3] * t.rotation[3]);
        EXPECT_NEAR(q, 1.0, 1e-12);
        // The allowed error grows with the largest scale: 1e-8 for the identity, 0.01 when one
        // axis is scaled by 1e6.
        double largest = std::max({std::fabs(t.scale[0]), std::fabs(t.scale[1]), std::fabs(t.scale[2])});
        // Points are compared instead of scales and quaternions because a mirrored matrix has
        // several valid splits: flipping y equals flipping x followed by a half turn about z.
        const double points[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3, -0.7, 0.2}, {-5, 2, 9}};
        for (const auto &p : points) {
            double got[3];
            apply(t, p, got);
            for (int r = 0; r < 3; ++r) {
                double want = c.m.m[r][0] * p[0] + c.m.m[r][1] * p[1] + c.m.m[r][2] * p[2] + c.m.m[r][3];
                EXPECT_NEAR(got[r], want, 1e-9 * largest * 10.0) << "row " << r;
            }
        }
    }
}

TEST(InstanceTrs, TransformsNoSplitCanHoldAreRefused) {
    Mat shear = compose(0, 0, 0, 1, 1, 1);
    shear.m[0][1] = 0.3; // x picks up some y: the columns are no longer at right angles
    // Per-axis scale applied after the turn, not before it, shears the source.
    Mat scaledAfter = compose(0.6, 0, 0, 1, 1, 1);
    // Doubling the x row gives columns 0 and 2 a dot product of 3 sin 0.6 cos 0.6, about 1.4,
    // instead of 0.
    for (int c = 0; c < 3; ++c) scaledAfter.m[0][c] *= 2.0;
    // Column 1 becomes all zeros, so it has no direction left to take a rotation axis from.
    Mat collapsed = compose(0.2, 0.4, 0.6, 1.0, 0.0, 1.0);
    Mat notANumber = compose(0.2, 0.4, 0.6, 1, 1, 1);
    // Every ordered comparison with NaN is false, so a check that only refuses when an error
    // exceeds a limit would let this through.
    notANumber.m[1][2] = std::nan("");
    Mat infiniteTranslation = compose(0, 0, 0, 1, 1, 1);
    // The 3x3 part stays the identity, so only a check of the translation itself can refuse this
    // one.
    infiniteTranslation.m[2][3] = INFINITY;
    Mat tinyShear = compose(0.3, 0.2, 0.1, 1, 1, 1);
    // This tilts columns 0 and 1 to a dot product of about 1e-6, so loosening the tolerance in
    // decomposeTrs beyond that breaks this case.
    tinyShear.m[1][0] += 1e-6;

    struct Case {
        const char *name;
        Mat m;
    } cases[] = {{"shear", shear},
                 {"per-axis scale after the turn", scaledAfter},
                 {"a zero scale", collapsed},
                 {"not a number", notANumber},
                 {"infinite translation", infiniteTranslation},
                 {"a shear of one part in a million", tinyShear}};
    for (const Case &c : cases) {
        InstanceTrs t;
        EXPECT_FALSE(decomposeTrs(c.m.m, t)) << c.name;
    }
}

TEST(InstanceTrs, MirrorZSeesTheSameTransformFromTheOtherFrame) {
    Mat m = compose(0.4, -0.9, 1.7, 0.5, 1.5, 2.5);
    double mirrored[3][4], back[3][4];
    mirrorZ(m.m, mirrored);
    // Mirroring twice must restore every entry exactly, hence the EXPECT_EQ on back below.
    mirrorZ(mirrored, back);
    const double p[3] = {0.3, -1.2, 0.8};
    // F m F applied to F p is F (m p).
    double fp[3] = {p[0], p[1], -p[2]};
    for (int r = 0; r < 3; ++r) {
        double direct = m.m[r][0] * p[0] + m.m[r][1] * p[1] + m.m[r][2] * p[2] + m.m[r][3];
        double viaMirror = mirrored[r][0] * fp[0] + mirrored[r][1] * fp[1] + mirrored[r][2] * fp[2] + mirrored[r][3];
        // Both results are the same point seen in two frames, so x and y agree and z has the
        // opposite sign.
        EXPECT_DOUBLE_EQ(viaMirror, r == 2 ? -direct : direct);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(back[r][c], m.m[r][c]);
    }
    InstanceTrs t;
    // Mirroring both sides turns the rotation into another rotation and leaves a diagonal scale
    // unchanged, so a splittable matrix stays splittable.
    EXPECT_TRUE(decomposeTrs(mirrored, t));
}

} // namespace
} // namespace strewel::io
