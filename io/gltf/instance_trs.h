// A clone's 3x4 transform as translation, rotation and scale: the form instanced output holds.
#pragma once

namespace strewel::io {

struct InstanceTrs {
    double translation[3] = {0, 0, 0};
    double rotation[4] = {0, 0, 0, 1}; // unit quaternion x, y, z, w
    double scale[3] = {1, 1, 1};
};

// Splits m (row-major, fourth column the translation) into T * R * S. False when no such split
// gives m back to within 1e-9 of its largest scale: a shear, a zero or non-finite scale. The
// caller then keeps the clone as geometry rather than an approximation.
bool decomposeTrs(const double m[3][4], InstanceTrs &out);

// The same transform seen in a frame with Z negated (LightWave's left-handed frame to glTF's
// right-handed one, or back): F m F with F = diag(1, 1, -1).
void mirrorZ(const double m[3][4], double out[3][4]);

} // namespace strewel::io
