// Vec3: positions, offsets, normals and angle triples (x heading, y pitch, z bank).
#pragma once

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
};

Vec3 cross(const Vec3 &a, const Vec3 &b);

static_assert(sizeof(Vec3) == 3 * sizeof(double), "coords() relies on three packed doubles");
