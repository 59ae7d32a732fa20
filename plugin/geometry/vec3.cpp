// Vector arithmetic and the three axis rotations.
//
// Each rotation turns by a = -angle, so a positive heading carries +X to +Z,
// a positive pitch +Z to +Y and a positive bank +Y to +X; the polygon frame
// undoes a rotation by applying the same operation to the negated angle.
// Pitch and bank skip the trigonometry for an angle of exactly zero and hand
// back their operand unchanged, which keeps infinite and not-a-number
// coordinates from mixing into the others; heading has no such shortcut.
#include "plugin/geometry/vec3.h"

#include <cmath>

Vec3 Vec3::normalized() const {
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0) return Vec3();
    return Vec3(x / length, y / length, z / length);
}

Vec3 cross(const Vec3 &a, const Vec3 &b) {
    return Vec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vec3 Vec3::rotateHeading(double angle) const {
    double a = -angle;
    double sa = std::sin(a);
    double ca = std::cos(a);
    return Vec3(ca * x + sa * z, y, ca * z - sa * x);
}

Vec3 Vec3::rotatePitch(double angle) const {
    if (angle == 0.0) return *this;
    double a = -angle;
    double sa = std::sin(a);
    double ca = std::cos(a);
    return Vec3(x, ca * y - sa * z, sa * y + ca * z);
}

Vec3 Vec3::rotateBank(double angle) const {
    if (angle == 0.0) return *this;
    double a = -angle;
    double sa = std::sin(a);
    double ca = std::cos(a);
    return Vec3(ca * x - sa * y, sa * x + ca * y, z);
}

namespace {

// As the rotations above: a = -angle, and pitch and bank by exactly zero keep the vector.
AxisTurn turnOf(double angle, bool keepAtZero) {
    AxisTurn t;
    if (keepAtZero && angle == 0.0) {
        t.keep = true;
        return t;
    }
    double a = -angle;
    t.sa = std::sin(a);
    t.ca = std::cos(a);
    return t;
}

} // namespace

AxisTurn headingTurn(double angle) { return turnOf(angle, false); }
AxisTurn pitchTurn(double angle) { return turnOf(angle, true); }
AxisTurn bankTurn(double angle) { return turnOf(angle, true); }
