#include "plugin/geometry/random_point_on_poly.h"

#include "plugin/geometry/poly_frame.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/random_source.h"
#include "plugin/shell/host_binding.h"
#include "plugin/shell/out_of_memory.h"
#include "tests/plugin/geometry/geometry_testing.h"
#include "tests/support/draw_peeks.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using geometry_testing::Poly;
using geometry_testing::reseedForOutput;
using geometry_testing::reseedForOutputs;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double dot(const Vec3 &a, const Vec3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
bool finite(const Vec3 &p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }
bool sameBits(const Vec3 &a, const Vec3 &b) { return std::memcmp(&a, &b, sizeof(Vec3)) == 0; }

// The construction step by step as first written, before the chord ends were
// made safe: frame edge v1 - v0, no clamp of x, every spanning edge counted,
// and a second chord end left unset (here NaN) when only the closing edge
// supplied one. Wherever it gives a finite point, ours must give the same bits.
Vec3 literalPoint(RandomSource &random, const TargetPoly &poly) {
    const int32_t n = poly.vertexCount;
    if (poly.vertices == nullptr || n <= 2) return Vec3();
    PolyFrame frame;
    frame.normal = poly.normal.normalized();
    frame.edge = poly.vertices[1] - poly.vertices[0];
    frame.computeAngles();
    std::vector<Vec3> copy(poly.vertices, poly.vertices + n);
    frame.toLocal(copy.data(), poly.vertices[0], n);

    Vec3 point;
    double xmin = copy[0].x, xmax = copy[0].x;
    for (int32_t k = 0; k < n; ++k) {
        if (copy[k].x > xmax) xmax = copy[k].x;
        if (copy[k].x < xmin) xmin = copy[k].x;
    }
    point.x = random.realRange(xmin, xmax);
    const double x = point.x;
    int j = 0;
    double z[2] = {kNaN, kNaN};
    Vec3 prev = copy[0];
    for (int32_t k = 1; k < n; ++k) {
        Vec3 cur = copy[k];
        if ((prev.x <= x && cur.x >= x) || (prev.x >= x && cur.x <= x)) {
            z[j] = (x - prev.x) / (prev.x - cur.x) * (prev.z - cur.z) + prev.z;
            j = j + 1;
            if (j == 2) break;
        }
        prev = cur;
    }
    if (j < 2) {
        prev = copy[n - 1];
        Vec3 cur = copy[0];
        z[j] = (x - prev.x) / (prev.x - cur.x) * (prev.z - cur.z) + prev.z;
    }
    point.z = random.realRange(z[0], z[1]);
    frame.toWorld(&point, poly.vertices[0], 1);
    return point;
}

// A regular pentagon of radius 2 turned out of every axis plane and moved.
Poly tiltedPentagon() {
    std::vector<Vec3> points;
    for (int i = 0; i < 5; ++i) {
        double t = -i * 2 * std::acos(-1.0) / 5;
        Vec3 p(2 * std::cos(t), 0, 2 * std::sin(t));
        points.push_back(p.rotatePitch(0.7).rotateBank(-0.4).rotateHeading(1.9) + Vec3(10, -3, 5));
    }
    Vec3 normal = Vec3(0, 1, 0).rotatePitch(0.7).rotateBank(-0.4).rotateHeading(1.9);
    return Poly(points, normal);
}

struct Named {
    const char *name;
    Poly poly;
};

// Convex, planar polygons of several kinds and orientations.
std::vector<Named> convexPolygons() {
    std::vector<Named> polys;
    polys.push_back({"unit square", Poly({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)}, Vec3(0, 1, 0))});
    polys.push_back({"right triangle", Poly({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 2)}, Vec3(0, 1, 0))});
    polys.push_back({"wall with an upright first edge",
                     Poly({Vec3(0, 0, 0), Vec3(0, 2, 0), Vec3(1, 2, 0), Vec3(1, 0, 0)}, Vec3(0, 0, -1))});
    polys.push_back({"slanted hexagon, unnormalised normal",
                     Poly({Vec3(1, 1, 0), Vec3(2, 1.5, 0), Vec3(3, 2.5, 1), Vec3(3, 3, 2), Vec3(2, 2.5, 2), Vec3(1, 1.5, 1)},
                          Vec3(0.5, -1, 0.5))});
    polys.push_back({"tilted pentagon", tiltedPentagon()});
    return polys;
}

// Whether p lies in the convex polygon and in its plane, within `tolerance`.
void expectOnConvexPolygon(const TargetPoly &poly, const Vec3 &p, double tolerance) {
    const Vec3 *v = poly.vertices;
    const int32_t n = poly.vertexCount;
    Vec3 area; // twice the vector area (Newell), pointing to the side the vertices turn around
    for (int32_t i = 0; i < n; ++i) area = area + cross(v[i], v[(i + 1) % n]);
    Vec3 unit = area.normalized();
    ASSERT_TRUE(finite(p));
    EXPECT_NEAR(dot(p - v[0], unit), 0.0, tolerance);
    for (int32_t i = 0; i < n; ++i) {
        const Vec3 &a = v[i];
        const Vec3 &b = v[(i + 1) % n];
        EXPECT_GE(dot(cross(b - a, p - a), unit), -tolerance) << "outside edge " << i;
    }
}

TEST(RandomPointOnPoly, DegeneratePolygonsGiveTheOriginWithoutDrawing) {
    RandomSource random;
    random.reseed(1);
    Poly none({}, Vec3(0, 1, 0));
    Poly one({Vec3(1, 2, 3)}, Vec3(0, 1, 0));
    Poly two({Vec3(1, 2, 3), Vec3(4, 5, 6)}, Vec3(0, 1, 0));
    Poly missing({Vec3(1, 2, 3), Vec3(4, 5, 6), Vec3(7, 8, 8)}, Vec3(0, 1, 0));
    delete[] missing.record().vertices;
    missing.record().vertices = nullptr;
    uint64_t before = RandomSource::drawCount();
    for (const Poly *p : {&none, &one, &two, &missing})
        EXPECT_TRUE(sameBits(randomPointOnPoly(random, p->record()), Vec3()));
    EXPECT_EQ(RandomSource::drawCount(), before);
}

TEST(RandomPointOnPoly, PointsLieOnConvexPolygons) {
    RandomSource random;
    random.reseed(12345);
    for (const Named &named : convexPolygons()) {
        SCOPED_TRACE(named.name);
        for (int i = 0; i < 2000; ++i) {
            uint64_t before = RandomSource::drawCount();
            Vec3 p = randomPointOnPoly(random, named.poly.record());
            EXPECT_LE(RandomSource::drawCount(), before + 2);
            expectOnConvexPolygon(named.poly.record(), p, 1e-12);
            if (HasFailure()) return;
        }
    }
}

TEST(RandomPointOnPoly, UnitSquareNeedsNoFrame) {
    // All frame angles are zero, so local and world coordinates coincide.
    Poly square({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)}, Vec3(0, 1, 0));
    RandomSource random;
    random.reseed(3);
    for (int i = 0; i < 500; ++i) {
        Vec3 p = randomPointOnPoly(random, square.record());
        EXPECT_EQ(p.y, 0.0);
        EXPECT_TRUE(p.x >= 0 && p.x <= 1 && p.z >= 0 && p.z <= 1);
    }
    // For x = 0 the chord runs from z = 0 to z = 1: the z draw is the plain unit value.
    reseedForOutput(random, 0);
    Vec3 p = randomPointOnPoly(random, square.record());
    reseedForOutput(random, 0);
    random.unitValue();
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.z, random.unitValue());
}

TEST(RandomPointOnPoly, NarrowPartsGetMorePoints) {
    // The draw is even in x, so the corner beyond x = 1 receives half the
    // points although it holds a quarter of the area.
    Poly triangle({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(0, 0, 2)}, Vec3(0, 1, 0));
    RandomSource random;
    random.reseed(7);
    int beyond = 0;
    const int draws = 4000;
    for (int i = 0; i < draws; ++i)
        if (randomPointOnPoly(random, triangle.record()).x > 1) ++beyond;
    EXPECT_NEAR(double(beyond) / draws, 0.5, 0.03);
}

TEST(RandomPointOnPoly, LowestDrawOnALoneFirstVertexGivesThatVertex) {
    // Vertex 0 alone has the smallest local x: both chord ends are exactly 0,
    // so the z draw is skipped.
    Poly triangle({Vec3(0, 0, 0), Vec3(2, 0, 0), Vec3(1, 0, 1)}, Vec3(0, 1, 0));
    RandomSource random;
    reseedForOutput(random, 0);
    uint64_t before = RandomSource::drawCount();
    Vec3 p = randomPointOnPoly(random, triangle.record());
    EXPECT_EQ(RandomSource::drawCount(), before + 1);
    EXPECT_EQ(p.x, 0.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 0.0);
}

TEST(RandomPointOnPoly, OrdinaryResultsMatchTheLiteralConstruction) {
    std::vector<Named> polys = convexPolygons();
    polys.push_back({"non-convex quad", Poly({Vec3(2, 0, 2), Vec3(0, 0, 1), Vec3(-2, 0, 2), Vec3(0, 0, 0)}, Vec3(0, 1, 0))});
    polys.push_back({"non-planar quad", Poly({Vec3(0, 0, 0), Vec3(1, 0.3, 0), Vec3(1, -0.2, 1), Vec3(0, 0.5, 1)}, Vec3(0.1, 1, -0.2))});
    polys.push_back({"collinear run", Poly({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(2, 0, 0), Vec3(1, 0, 1)}, Vec3(0, -1, 0))});
    polys.push_back({"normal with the edge's direction", Poly({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 0, 1)}, Vec3(1, 0, 0))});
    // Enough corners that chords are searched for rather than walked to.
    std::vector<Vec3> disc, dented;
    for (int k = 0; k < 1000; ++k) {
        double a = -2 * std::acos(-1.0) * k / 1000;
        Vec3 p(5 * std::cos(a), 0, 5 * std::sin(a));
        disc.push_back(p.rotatePitch(0.3).rotateBank(0.2).rotateHeading(-1.1) + Vec3(1, 2, 3));
        dented.push_back(Vec3(p.x, 0, k % 250 == 100 ? 0.5 * p.z : p.z));
    }
    polys.push_back({"tilted 1000-sided disc", Poly(disc, Vec3(0, 1, 0).rotatePitch(0.3).rotateBank(0.2).rotateHeading(-1.1))});
    polys.push_back({"1000-sided disc with dents", Poly(dented, Vec3(0, 1, 0))});

    RandomSource random;
    int compared = 0;
    for (const Named &named : polys) {
        SCOPED_TRACE(named.name);
        // Ordinary seeds, then draws forced to the ends of the x range.
        std::vector<int> xOutputs;
        for (int seed = 0; seed < 600; ++seed) xOutputs.push_back(-1 - seed);
        for (int output : {0, 1, 16383, 32766, 32767}) xOutputs.push_back(output);
        for (int which : xOutputs) {
            auto start = [&] {
                if (which < 0) random.reseed(-1 - which);
                else reseedForOutput(random, which);
            };
            start();
            uint64_t before = RandomSource::drawCount();
            Vec3 expected = literalPoint(random, named.poly.record());
            uint64_t literalDraws = RandomSource::drawCount() - before;
            if (!finite(expected)) continue;
            start();
            before = RandomSource::drawCount();
            Vec3 got = randomPointOnPoly(random, named.poly.record());
            EXPECT_EQ(RandomSource::drawCount() - before, literalDraws);
            ASSERT_TRUE(sameBits(got, expected)) << which << ": (" << got.x << ", " << got.y << ", " << got.z
                                                 << ") vs (" << expected.x << ", " << expected.y << ", "
                                                 << expected.z << ")";
            ++compared;
        }
    }
    EXPECT_GT(compared, 5000);
}

// The cases where the literal construction leaves a chord end undefined.
TEST(RandomPointOnPoly, ChordEndsAreAlwaysFinite) {
    struct Case {
        const char *name;
        Poly poly;
        int xOutput;
        double x;            // the expected local (here also world) x
        double zLow, zHigh;  // the chord
    };
    const double high = 0.2, low = -0.1;
    std::vector<Case> cases;
    // The top draw computes 1.0 * (0.2 - -0.1) + -0.1, a hair above 0.2; it
    // is taken as 0.2, where the upright edge from vertex 1 to 2 is skipped.
    cases.push_back({"x rounded above the range",
                     Poly({Vec3(0, 0, 0), Vec3(high, 0, 0), Vec3(high, 0, 1), Vec3(low, 0, 1)}, Vec3(0, 1, 0)), 32767,
                     high, 0, 1});
    cases.push_back({"upright edge at the top of the range",
                     Poly({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)}, Vec3(0, 1, 0)), 32767, 1, 0,
                     1});
    cases.push_back({"two upright edges in a row",
                     Poly({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 0.5), Vec3(1, 0, 1), Vec3(0, 0, 1)}, Vec3(0, 1, 0)),
                     32767, 1, 0, 1});
    ASSERT_GT(1.0 * (high - low) + low, high);

    RandomSource random;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reseedForOutput(random, c.xOutput);
        EXPECT_FALSE(finite(literalPoint(random, c.poly.record())));
        // The lowest and highest z draws reach the two chord ends.
        ASSERT_TRUE(reseedForOutputs(random, c.xOutput, 0));
        Vec3 p = randomPointOnPoly(random, c.poly.record());
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_EQ(p.z, c.zLow);
        ASSERT_TRUE(reseedForOutputs(random, c.xOutput, 32767));
        p = randomPointOnPoly(random, c.poly.record());
        EXPECT_EQ(p.z, c.zHigh);
        // And every other z lies between them.
        ASSERT_TRUE(reseedForOutputs(random, c.xOutput, 20000));
        p = randomPointOnPoly(random, c.poly.record());
        ASSERT_TRUE(finite(p));
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, 0.0);
        EXPECT_GE(p.z, c.zLow);
        EXPECT_LE(p.z, c.zHigh);
    }
}

TEST(RandomPointOnPoly, ZeroFirstEdgeStaysInThePlane) {
    // The plane's normal has an x component, so a frame turned only about X
    // (what the zero edge v1 - v0 would give) leaves the plane.
    Poly repeated({Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 1)}, Vec3(1, -1, 1));
    RandomSource random;
    random.reseed(5);
    double literalDrift = 0;
    for (int i = 0; i < 500; ++i) {
        Vec3 wrong = literalPoint(random, repeated.record());
        literalDrift = std::fmax(literalDrift, std::fabs(dot(wrong, Vec3(1, -1, 1).normalized())));
    }
    EXPECT_GT(literalDrift, 0.1);

    random.reseed(5);
    for (int i = 0; i < 500; ++i) {
        expectOnConvexPolygon(repeated.record(), randomPointOnPoly(random, repeated.record()), 1e-12);
        if (HasFailure()) return;
    }
}

TEST(RandomPointOnPoly, CoincidentPointsGiveVertexZeroWithoutDrawing) {
    const Vec3 at(3, -2, 5);
    for (Vec3 normal : {Vec3(0, 1, 0), Vec3(0.3, -0.2, 0.9), Vec3()}) {
        Poly point({at, at, at, at}, normal);
        RandomSource random;
        random.reseed(1);
        uint64_t before = RandomSource::drawCount();
        Vec3 p = randomPointOnPoly(random, point.record());
        EXPECT_EQ(RandomSource::drawCount(), before);
        EXPECT_NEAR(p.x, at.x, 1e-15);
        EXPECT_NEAR(p.y, at.y, 1e-15);
        EXPECT_NEAR(p.z, at.z, 1e-15);
    }
}

TEST(RandomPointOnPoly, NoRoomForTheLocalCopy) {
    if (!geometry_testing::requestMustFail(double(INT32_MAX) * sizeof(Vec3)))
        GTEST_SKIP() << "this machine would grant or abort the oversized request";
    // A record claiming far more points than it has; only the first two are read.
    Poly huge({Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1)}, Vec3(0, 1, 0));
    huge.record().vertexCount = INT32_MAX;
    unbindHost(); // no shortage noted before
    RandomSource random;
    random.reseed(1);
    uint64_t before = RandomSource::drawCount();
    EXPECT_TRUE(sameBits(randomPointOnPoly(random, huge.record()), Vec3()));
    EXPECT_EQ(RandomSource::drawCount(), before);
    EXPECT_THROW(stopIfOutOfMemory(), std::bad_alloc);
    unbindHost();
}

// Placement works the next candidate out ahead of the sequence and takes it over when the sequence
// gets there: the look must give the very point the draw gives, from the same state, and the same
// number of steps, over every kind of polygon and chord (ranges with equal ends take no step).
TEST(RandomPointOnPoly, LookingAheadGivesTheDrawsPointAndSteps) {
    std::vector<Named> polys = convexPolygons();
    std::vector<Vec3> disc;
    for (int k = 0; k < 40; ++k) {
        double a = -2 * std::acos(-1.0) * k / 40;
        disc.push_back(Vec3(3 * std::cos(a), 0, 3 * std::sin(a)));
    }
    polys.push_back({"forty corners, searched by runs", Poly(disc, Vec3(0, 1, 0))});
    polys.push_back({"top x draw rounded above the range",
                     Poly({Vec3(0, 0, 0), Vec3(0.2, 0, 0), Vec3(0.2, 0, 1), Vec3(-0.1, 0, 1)}, Vec3(0, 1, 0))});
    polys.push_back({"all corners at one x", Poly({Vec3(0, 0, 0), Vec3(0, 0, 0), Vec3(0, 0, 0)}, Vec3(0, 1, 0))});
    polys.push_back({"two corners", Poly({Vec3(0, 0, 0), Vec3(1, 0, 0)}, Vec3(0, 1, 0))});
    RandomSource random;
    for (const Named &named : polys) {
        SCOPED_TRACE(named.name);
        const TargetPoly &poly = named.poly.record();
        random.reseed(7);
        Vec3 ahead;
        int32_t steps = -1;
        if (poly.vertexCount > 2) {
            EXPECT_FALSE(strewel::testing::peekPointOnPoly(poly, 0, ahead, steps)) << "no draw data yet";
        }
        randomPointOnPoly(random, poly); // makes the draw data
        // Outputs across the generator's range as the x and z draws.
        for (int32_t output = 0; output <= 32767; output += 97) {
            ASSERT_TRUE(reseedForOutputs(random, output, (output * 7) % 32768));
            ASSERT_TRUE(strewel::testing::peekPointOnPoly(poly, 0, ahead, steps));
            uint64_t start = RandomSource::drawCount();
            Vec3 drawn = randomPointOnPoly(random, poly);
            EXPECT_TRUE(sameBits(ahead, drawn)) << "output " << output;
            EXPECT_EQ(uint64_t(steps), RandomSource::drawCount() - start);
            if (HasFailure()) return;
        }
        // Looked at from a few steps before the draw.
        for (int32_t seed = 0; seed < 200; ++seed)
            for (int32_t before = 1; before <= 4; ++before) {
                random.reseed(seed);
                ASSERT_TRUE(strewel::testing::peekPointOnPoly(poly, before, ahead, steps));
                for (int32_t k = 0; k < before; ++k) random.unitValue();
                uint64_t start = RandomSource::drawCount();
                EXPECT_TRUE(sameBits(ahead, randomPointOnPoly(random, poly))) << "seed " << seed;
                EXPECT_EQ(uint64_t(steps), RandomSource::drawCount() - start);
                if (HasFailure()) return;
            }
    }
}

} // namespace
