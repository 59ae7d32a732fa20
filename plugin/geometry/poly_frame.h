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

// toLocal's three rotations (by the negated angles) made once, for a frame that carries many
// points into it from one origin.
struct LocalTurns {
    AxisTurn heading, bank, pitch;
    bool translate = false; // toLocal skips the translation for a zero origin (it keeps -0)
    Vec3 shift;

    LocalTurns(const PolyFrame &frame, Vec3 origin)
        : heading(headingTurn(-frame.heading)), bank(bankTurn(-frame.bank)), pitch(pitchTurn(-frame.pitch)),
          translate(!(origin.x == 0.0 && origin.y == 0.0 && origin.z == 0.0)), shift(Vec3() - origin) {}
    // The point toLocal gives for p, bit for bit.
    Vec3 toLocal(Vec3 p) const {
        if (translate) p = p + shift;
        return p.turnHeading(heading).turnBank(bank).turnPitch(pitch);
    }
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
