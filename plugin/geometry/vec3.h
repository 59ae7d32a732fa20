// Vec3: positions, offsets, normals and angle triples (x heading, y pitch, z bank).
#pragma once

// A rotation about one axis by a fixed angle, its sine and cosine worked out once, for turning
// many vectors by the same angle. Turning by it does the arithmetic of the matching rotate call
// on the same values, so it gives the same numbers without the trigonometry.
struct AxisTurn {
    double sa = 0.0, ca = 1.0; // sine and cosine of the negated angle
    bool keep = false;         // pitch and bank by exactly zero hand the vector back unchanged
};

AxisTurn headingTurn(double angle);
AxisTurn pitchTurn(double angle);
AxisTurn bankTurn(double angle);

class Vec3 {
public:
    double x = 0.0, y = 0.0, z = 0.0;

    Vec3() = default;
    Vec3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

    // The three coordinates as an array, the form the host's addPoint takes.
    double *coords() { return &x; }
    const double *coords() const { return &x; }

    Vec3 operator+(const Vec3 &o) const { return Vec3(x + o.x, y + o.y, z + o.z); }
    Vec3 operator-(const Vec3 &o) const { return Vec3(x - o.x, y - o.y, z - o.z); }

    Vec3 normalized() const;
    // Rotations about Y (heading), X (pitch) and Z (bank), angle in radians.
    Vec3 rotateHeading(double angle) const;
    Vec3 rotatePitch(double angle) const;
    Vec3 rotateBank(double angle) const;

    // The same three rotations by a turn made beforehand (headingTurn(angle) and so on): the
    // same operations on the same values. Only a not-a-number result may differ, in its sign,
    // which follows the order the compiler gives the operands; no writer stores one.
    Vec3 turnHeading(const AxisTurn &t) const { return Vec3(t.ca * x + t.sa * z, y, t.ca * z - t.sa * x); }
    Vec3 turnPitch(const AxisTurn &t) const {
        if (t.keep) return *this;
        return Vec3(x, t.ca * y - t.sa * z, t.sa * y + t.ca * z);
    }
    Vec3 turnBank(const AxisTurn &t) const {
        if (t.keep) return *this;
        return Vec3(t.ca * x - t.sa * y, t.sa * x + t.ca * y, z);
    }
};

Vec3 cross(const Vec3 &a, const Vec3 &b);

static_assert(sizeof(Vec3) == 3 * sizeof(double), "coords() relies on three packed doubles");
