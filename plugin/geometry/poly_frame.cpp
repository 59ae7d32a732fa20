// A polygon's local frame: x along its first edge, y along the normal's
// component across that edge, z along edge x normal.
//
// The heading turns the edge's horizontal projection onto +X about Y, the bank
// then tilts the edge down onto the X axis about Z, and (u, v) are the
// normal's z and y after those two turns, so the pitch about X brings the
// normal into the XY plane with positive y. toLocal undoes the three turns in
// reverse order by rotating through the negated angles; toWorld redoes them.
#include "plugin/geometry/poly_frame.h"

#include <cmath>

void PolyFrame::computeAngles() {
    const Vec3 &e = edge;
    const Vec3 &m = normal;
    heading = std::atan2(e.z, e.x);
    double r = std::sqrt(e.x * e.x + e.z * e.z);
    bank = -std::atan2(e.y, r);
    double c1 = std::cos(heading);
    double s1 = std::sin(heading);
    double c2 = std::cos(bank);
    double s2 = std::sin(bank);
    double u = c1 * m.z - s1 * m.x;
    double v = s1 * m.z * s2 + c1 * m.x * s2 + c2 * m.y;
    pitch = -std::atan2(u, v);
}

void PolyFrame::toLocal(Vec3 *points, Vec3 origin, int32_t n) const {
    // The translation is skipped for a zero origin: adding a zero would turn
    // a -0 coordinate into +0, and the frame's results are kept bit for bit.
    bool translate = !(origin.x == 0.0 && origin.y == 0.0 && origin.z == 0.0);
    Vec3 shift = Vec3() - origin;
    for (int32_t i = 0; i < n; ++i) {
        Vec3 p = points[i];
        if (translate) p = p + shift;
        p = p.rotateHeading(-heading);
        p = p.rotateBank(-bank);
        p = p.rotatePitch(-pitch);
        points[i] = p;
    }
}

void PolyFrame::toWorld(Vec3 *points, Vec3 origin, int32_t n) const {
    for (int32_t i = 0; i < n; ++i) {
        Vec3 p = points[i];
        p = p.rotatePitch(pitch);
        p = p.rotateBank(bank);
        p = p.rotateHeading(heading);
        points[i] = p + origin;
    }
}
