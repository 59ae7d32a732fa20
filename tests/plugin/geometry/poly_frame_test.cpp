/*
 * Checks the turn between world space and a polygon's own frame, where the edge runs along +X and
 * a normal perpendicular to it points along +Y. A frame is given its edge and normal,
 * computeAngles derives heading, bank and pitch from them, and toLocal and toWorld then carry
 * points in place around an origin. The tests go from known angles to edges in general position,
 * then to the round trip. The last one holds LocalTurns, which takes frame and origin once, to the
 * same bits as toLocal.
 */
#include "plugin/geometry/poly_frame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const double kPi = std::acos(-1.0);

void expectNear(const Vec3 &got, const Vec3 &want, double tolerance = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tolerance);
    EXPECT_NEAR(got.y, want.y, tolerance);
    EXPECT_NEAR(got.z, want.z, tolerance);
}

double dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const Vec3 &a) { return std::sqrt(dot(a, a)); }

// The angles do not follow the edge and normal by themselves, so computeAngles has to come after
// both are set.
PolyFrame frameOf(Vec3 edge, Vec3 normal) {
    PolyFrame frame;
    frame.edge = edge;
    frame.normal = normal;
    frame.computeAngles();
    return frame;
}

// p is taken by value because toLocal overwrites its points; the caller's vector stays in world
// space.
Vec3 local(const PolyFrame &frame, Vec3 p, Vec3 origin = Vec3()) {
    frame.toLocal(&p, origin, 1);
    return p;
}

TEST(PolyFrame, StartsAtZero) {
    PolyFrame frame;
    EXPECT_EQ(frame.heading, 0.0);
    EXPECT_EQ(frame.bank, 0.0);
    EXPECT_EQ(frame.pitch, 0.0);
    EXPECT_EQ(frame.edge.x, 0.0);
    EXPECT_EQ(frame.normal.y, 0.0);
}

TEST(PolyFrame, Angles) {
    struct Case {
        const char *name;
        Vec3 edge, normal;
        double heading, bank, pitch;
    };
    // The wall's pitch follows the same rule as the zero edge's: its normal has y = 0 and z = -1,
    // and -atan2(-1, 0) is pi / 2. The zero edge gives about -0.927.
    const Case cases[] = {
        {"flat along +X", Vec3(1, 0, 0), Vec3(0, 1, 0), 0, 0, 0},
        {"flat along +Z", Vec3(0, 0, 2), Vec3(0, 1, 0), kPi / 2, 0, 0},
        {"wall facing -Z", Vec3(1, 0, 0), Vec3(0, 0, -1), 0, 0, kPi / 2},
        // A zero edge turns only about X, by the pitch of the normal's z and y.
        {"zero edge", Vec3(), Vec3(0, 0.6, 0.8), 0, 0, -std::atan2(0.8, 0.6)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PolyFrame frame = frameOf(c.edge, c.normal);
        EXPECT_NEAR(frame.heading, c.heading, 1e-15);
        EXPECT_NEAR(frame.bank, c.bank, 1e-15);
        EXPECT_NEAR(frame.pitch, c.pitch, 1e-15);
    }
}

TEST(PolyFrame, FlatFramesOnlyTranslateOrTurnAboutY) {
    PolyFrame flat = frameOf(Vec3(1, 0, 0), Vec3(0, 1, 0));
    Vec3 origin(5, -2, 7);
    Vec3 p(6.5, 1, 9);
    Vec3 q = local(flat, p, origin);
    // Exact comparison works because all angles are zero, leaving only subtractions without
    // rounding: 6.5 - 5, 1 + 2 and 9 - 7.
    EXPECT_EQ(q.x, 1.5);
    EXPECT_EQ(q.y, 3.0);
    EXPECT_EQ(q.z, 2.0);
    flat.toWorld(&q, origin, 1);
    EXPECT_EQ(q.x, p.x);
    EXPECT_EQ(q.y, p.y);
    EXPECT_EQ(q.z, p.z);

    PolyFrame alongZ = frameOf(Vec3(0, 0, 2), Vec3(0, 1, 0));
    expectNear(local(alongZ, Vec3(0, 0, 2)), Vec3(2, 0, 0));
    expectNear(local(alongZ, Vec3(0, 1, 0)), Vec3(0, 1, 0));

    PolyFrame wall = frameOf(Vec3(1, 0, 0), Vec3(0, 0, -1));
    expectNear(local(wall, Vec3(0, 0, -1)), Vec3(0, 1, 0));
}

// Edges and normals in general position, each normal perpendicular to its edge.
TEST(PolyFrame, PerpendicularNormalBecomesLocalY) {
    const Vec3 edges[] = {Vec3(1, 2, 3), Vec3(-4, 0.5, 1), Vec3(0.1, -3, -0.2), Vec3(-1, -1, 0)};
    const Vec3 helpers[] = {Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(0.3, 0.2, -1)};
    for (const Vec3 &e : edges)
        for (const Vec3 &h : helpers) {
            // The double cross product keeps the part of h perpendicular to e. For e = (1, 2, 3)
            // and h = (0, 1, 0) it is (-2, 10, -6) before normalizing. A helper parallel to an
            // edge would give zero, so none may be.
            Vec3 m = cross(cross(e, h), e).normalized();
            PolyFrame frame = frameOf(e, m);
            double len = length(e);
            expectNear(local(frame, e), Vec3(len, 0, 0), 1e-12 * len);
            expectNear(local(frame, m), Vec3(0, 1, 0));
            // m is a unit vector perpendicular to e, so this product has the edge's length.
            // Landing on +Z rather than -Z shows that the frame turns without mirroring.
            expectNear(local(frame, cross(e, m)), Vec3(0, 0, len), 1e-12 * len);
        }
}

TEST(PolyFrame, SlantedNormalKeepsItsComponentAlongTheEdge) {
    Vec3 e(2, 1, -1);
    Vec3 m = Vec3(0.4, 1.0, 0.3).normalized();
    PolyFrame frame = frameOf(e, m);
    double along = dot(m, e.normalized());
    // Pitch turns about the edge, so it can clear the normal's local z but not its x. Here along
    // squared is 2.25 / 7.5 = 0.3, which puts the normal at about (0.548, 0.837, 0).
    expectNear(local(frame, m), Vec3(along, std::sqrt(1 - along * along), 0));
}

TEST(PolyFrame, ToWorldUndoesToLocal) {
    PolyFrame frame = frameOf(Vec3(-0.7, 1.3, 2.2), Vec3(0.1, 0.9, -0.4).normalized());
    Vec3 origin(3, -1, 0.5);
    Vec3 points[3] = {Vec3(1, 2, 3), Vec3(-5, 0, 0.25), Vec3(0, 0, 0)};
    Vec3 copy[3] = {points[0], points[1], points[2]};
    frame.toLocal(copy, origin, 3);
    frame.toWorld(copy, origin, 3);
    for (int i = 0; i < 3; ++i) expectNear(copy[i], points[i]);

    // A count of zero or less leaves the points alone.
    frame.toLocal(copy, origin, 0);
    frame.toWorld(copy, origin, -2);
    for (int i = 0; i < 3; ++i) expectNear(copy[i], points[i]);
}

// The turns made once must carry points exactly as toLocal does point by point: frames with
// zero and non-zero pitch and bank, origins zero (where -0 must survive) and not, and points
// far from and on the axes.
TEST(PolyFrame, LocalTurnsGiveToLocalsBits) {
    struct Case {
        const char *name;
        Vec3 edge, normal, origin;
    };
    const Case cases[] = {
        {"flat, zero origin", Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3()},
        {"flat, turned about y", Vec3(1, 0, 2), Vec3(0, 1, 0), Vec3(3, 0, -1)},
        {"upright edge", Vec3(0, 2, 0), Vec3(0, 0, -1), Vec3(0.5, -2, 7)},
        {"slanted", Vec3(1, 0.5, 0.25), Vec3(-0.3, 0.9, 0.2), Vec3(-1e6, 3e-9, 42)},
        {"normal along the edge", Vec3(1, 0, 0), Vec3(1, 0, 0), Vec3()},
        {"zero edge", Vec3(), Vec3(0.2, -1, 0.4), Vec3(1, 1, 1)},
    };
    const Vec3 points[] = {Vec3(), Vec3(-0.0, -0.0, -0.0), Vec3(1, 2, 3), Vec3(-4e7, 1e-300, 0.5), Vec3(0, -0.0, 9)};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PolyFrame frame = frameOf(c.edge, c.normal.normalized());
        LocalTurns turns(frame, c.origin);
        for (const Vec3 &p : points) {
            Vec3 want = local(frame, p, c.origin);
            Vec3 got = turns.toLocal(p);
            // Bytes are compared because == would accept 0.0 where toLocal gives -0.0.
            EXPECT_EQ(std::memcmp(&got, &want, sizeof(Vec3)), 0)
                << "(" << got.x << ", " << got.y << ", " << got.z << ") vs (" << want.x << ", " << want.y << ", "
                << want.z << ")";
        }
    }
}

} // namespace
