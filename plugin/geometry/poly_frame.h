// PolyFrame: a polygon's local frame, x along its first edge, y along its normal.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstdint>

struct PolyFrame {
    Vec3 edge;
    Vec3 normal;
    double heading = 0.0;
    double bank = 0.0;
    double pitch = 0.0;

    void computeAngles();
    void toLocal(Vec3 *points, Vec3 origin, int32_t n) const;
    void toWorld(Vec3 *points, Vec3 origin, int32_t n) const;
};

// toWorld's three rotations made once (see AxisTurn), for a frame that carries many points back.
struct WorldTurns {
    AxisTurn pitch, bank, heading;

    explicit WorldTurns(const PolyFrame &frame)
        : pitch(pitchTurn(frame.pitch)), bank(bankTurn(frame.bank)), heading(headingTurn(frame.heading)) {}
    WorldTurns() = default;
    // The point toWorld gives for p, bit for bit.
    Vec3 toWorld(Vec3 p, Vec3 origin) const { return p.turnPitch(pitch).turnBank(bank).turnHeading(heading) + origin; }
};
