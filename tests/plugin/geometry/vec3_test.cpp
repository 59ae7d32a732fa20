#include "plugin/geometry/vec3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double kPi = std::acos(-1.0);
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectNear(const Vec3 &got, const Vec3 &want, double tolerance = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

bool sameBits(const Vec3 &a, const Vec3 &b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

TEST(Vec3, DefaultsAndArraysAreZero) {
    Vec3 v;
    EXPECT_TRUE(sameBits(v, Vec3(0.0, 0.0, 0.0)));
    Vec3 *array = new Vec3[5];
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(sameBits(array[i], Vec3(0.0, 0.0, 0.0)));
    delete[] array;
    Vec3 p(1, 2, 3);
    EXPECT_EQ(p.coords()[0], 1.0);
    EXPECT_EQ(p.coords()[2], 3.0);
}

TEST(Vec3, Normalized) {
    EXPECT_TRUE(sameBits(Vec3().normalized(), Vec3()));
    expectNear(Vec3(3, 0, 4).normalized(), Vec3(0.6, 0, 0.8), 0.0);
    // Only an exactly zero length gives the zero vector.
    expectNear(Vec3(3e-150, 0, 4e-150).normalized(), Vec3(0.6, 0, 0.8));
}

TEST(Vec3, CrossFollowsTheRightHandRule) {
    expectNear(cross(Vec3(1, 0, 0), Vec3(0, 1, 0)), Vec3(0, 0, 1), 0.0);
    expectNear(cross(Vec3(0, 1, 0), Vec3(1, 0, 0)), Vec3(0, 0, -1), 0.0);
    expectNear(cross(Vec3(1, 2, 3), Vec3(4, 5, 6)), Vec3(-3, 6, -3), 0.0);
}

TEST(Vec3, RotationSigns) {
    struct Case {
        const char *name;
        Vec3 (Vec3::*rotate)(double) const;
        Vec3 from, to;
    };
    const Case cases[] = {
        {"heading carries +X to +Z", &Vec3::rotateHeading, Vec3(1, 0, 0), Vec3(0, 0, 1)},
        {"pitch carries +Z to +Y", &Vec3::rotatePitch, Vec3(0, 0, 1), Vec3(0, 1, 0)},
        {"bank carries +Y to +X", &Vec3::rotateBank, Vec3(0, 1, 0), Vec3(1, 0, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectNear((c.from.*c.rotate)(kPi / 2), c.to);
        // The same operation with the negated angle turns back.
        Vec3 p(0.3, -1.7, 2.9);
        expectNear(((p.*c.rotate)(0.83).*c.rotate)(-0.83), p);
    }
}

TEST(Vec3, ZeroAngle) {
    Vec3 odd(kInf, -0.0, kNaN);
    // Pitch and bank hand back their operand untouched...
    EXPECT_TRUE(sameBits(odd.rotatePitch(0.0), odd));
    EXPECT_TRUE(sameBits(odd.rotateBank(-0.0), odd));
    // ... heading always evaluates its formulas, so the infinity spreads.
    Vec3 turned = Vec3(kInf, 0, 1).rotateHeading(0.0);
    EXPECT_EQ(turned.x, kInf);
    EXPECT_TRUE(std::isnan(turned.z));
}

// Equal bits, except that a not-a-number matches any not-a-number: which operand's sign a NaN
// result carries depends on the order the compiler gives the operands.
bool sameValue(const Vec3 &a, const Vec3 &b) {
    const double u[3] = {a.x, a.y, a.z}, v[3] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; ++k) {
        if (std::isnan(u[k]) && std::isnan(v[k])) continue;
        if (std::memcmp(&u[k], &v[k], sizeof(double)) != 0) return false;
    }
    return true;
}

// A turn made once gives what the rotation by its angle gives, bit for bit, for every angle the
// build meets: zero of either sign (kept or not), tiny, ordinary and huge angles, and non-numbers.
TEST(Vec3, TurnsGiveTheBitsOfTheirRotations) {
    struct Axis {
        const char *name;
        Vec3 (Vec3::*rotate)(double) const;
        AxisTurn (*turnFor)(double);
        Vec3 (Vec3::*turn)(const AxisTurn &) const;
    };
    const Axis axes[] = {{"heading", &Vec3::rotateHeading, headingTurn, &Vec3::turnHeading},
                         {"pitch", &Vec3::rotatePitch, pitchTurn, &Vec3::turnPitch},
                         {"bank", &Vec3::rotateBank, bankTurn, &Vec3::turnBank}};
    const double angles[] = {0.0, -0.0, 1e-300, 0.7, -2.5, kPi, 1e22, kInf, kNaN};
    const Vec3 points[] = {Vec3(0.3, -1.7, 2.9), Vec3(-0.0, 0.0, -0.0), Vec3(kInf, -0.0, kNaN),
                           Vec3(1e308, -1e308, 5e-324)};
    for (const Axis &axis : axes)
        for (double angle : angles) {
            AxisTurn turn = axis.turnFor(angle);
            for (const Vec3 &p : points)
                EXPECT_TRUE(sameValue((p.*axis.turn)(turn), (p.*axis.rotate)(angle))) << axis.name << " by " << angle;
        }
}

} // namespace
