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

// toWorld's three rotations made once (see AxisTurn), for a frame that carries many points back;
// their sines, cosines and flags are kept side by side, without AxisTurn's padding.
struct WorldTurns {
    double sa[3] = {0.0, 0.0, 0.0}; // pitch, bank, heading
    double ca[3] = {1.0, 1.0, 1.0};
    bool keep[3] = {false, false, false};

    explicit WorldTurns(const PolyFrame &frame) {
        hold(0, pitchTurn(frame.pitch));
        hold(1, bankTurn(frame.bank));
        hold(2, headingTurn(frame.heading));
    }
    WorldTurns() = default;
    // The point toWorld gives for p, bit for bit.
    Vec3 toWorld(Vec3 p, Vec3 origin) const { return p.turnPitch(turn(0)).turnBank(turn(1)).turnHeading(turn(2)) + origin; }

private:
    void hold(int i, const AxisTurn &t) {
        sa[i] = t.sa;
        ca[i] = t.ca;
        keep[i] = t.keep;
    }
    AxisTurn turn(int i) const {
        AxisTurn t;
        t.sa = sa[i];
        t.ca = ca[i];
        t.keep = keep[i];
        return t;
    }
};
