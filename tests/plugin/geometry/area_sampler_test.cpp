// The area sampling of the even placement: one fixed triangulation per polygon that covers it
// exactly (concave, bent, many corners), and points that land by area, uniformly within each
// polygon and in proportion to area x weight across polygons. Fixed streams: never flaky.
#include "plugin/geometry/area_sampler.h"
#include "plugin/geometry/polygon_triangles.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/stream_random.h"
#include "tests/plugin/geometry/geometry_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

const double kPi = 3.14159265358979323846;

using geometry_testing::Records;

// In the plane y = 0, from (x, z) pairs.
std::vector<Vec3> flat(const std::vector<std::pair<double, double>> &xz) {
    std::vector<Vec3> v;
    for (auto [x, z] : xz) v.emplace_back(x, 0.0, z);
    return v;
}

// A star of `points` tips, radii 1 and 0.4: concave at every inner corner.
std::vector<Vec3> star(int points) {
    std::vector<Vec3> v;
    for (int k = 0; k < 2 * points; ++k) {
        double a = kPi * k / points, r = k % 2 == 0 ? 1.0 : 0.4;
        v.emplace_back(r * std::cos(a), 0.0, r * std::sin(a));
    }
    return v;
}

double shoelace(const std::vector<Vec3> &v) {
    double twice = 0.0;
    for (size_t i = 0; i < v.size(); ++i) {
        const Vec3 &a = v[i], &b = v[(i + 1) % v.size()];
        twice += a.x * b.z - b.x * a.z;
    }
    return std::fabs(twice) / 2.0;
}

// Even-odd rule in the plane y = 0.
bool inside(const std::vector<Vec3> &v, double x, double z) {
    bool in = false;
    for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
        if ((v[i].z > z) != (v[j].z > z) && x < (v[j].x - v[i].x) * (z - v[i].z) / (v[j].z - v[i].z) + v[i].x) in = !in;
    }
    return in;
}

const std::vector<std::pair<const char *, std::vector<Vec3>>> &planarShapes() {
    static const std::vector<std::pair<const char *, std::vector<Vec3>>> shapes = {
        {"triangle", flat({{0, 0}, {3, 0}, {0, 4}})},
        {"square", flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}})},
        // Its first fan triangle lies wholly outside it.
        {"concave quad", flat({{2, 2}, {0, 1}, {-2, 2}, {0, 0}})},
        {"L shape", flat({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}})},
        {"star of 150 tips", star(150)},
        {"clockwise L", flat({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}})},
    };
    return shapes;
}

TEST(PolygonTriangles, CoverEveryPlanarPolygonExactly) {
    for (const auto &[name, v] : planarShapes()) {
        SCOPED_TRACE(name);
        std::vector<CornerTriangle> triangles = triangulatePolygon(v.data(), int32_t(v.size()));
        ASSERT_EQ(triangles.size(), v.size() - 2);
        double sum = 0.0;
        for (const CornerTriangle &t : triangles) {
            double area = spaceTriangleArea(v[size_t(t.a)], v[size_t(t.b)], v[size_t(t.c)]);
            sum += area;
            // Every triangle lies in the polygon: its centre does.
            double cx = (v[size_t(t.a)].x + v[size_t(t.b)].x + v[size_t(t.c)].x) / 3.0;
            double cz = (v[size_t(t.a)].z + v[size_t(t.b)].z + v[size_t(t.c)].z) / 3.0;
            if (area > 1e-12) EXPECT_TRUE(inside(v, cx, cz)) << cx << ", " << cz;
        }
        // Disjoint triangles inside the polygon that add up to its area cover it.
        EXPECT_NEAR(sum, shoelace(v), 1e-9 * shoelace(v));
    }
}

TEST(PolygonTriangles, FewCornersGiveNone) {
    Vec3 two[2] = {Vec3(0, 0, 0), Vec3(1, 0, 0)};
    EXPECT_TRUE(triangulatePolygon(two, 2).empty());
    EXPECT_TRUE(triangulatePolygon(nullptr, 0).empty());
}

TEST(AreaSampler, PointsLieInTheirPolygonUniformlyByArea) {
    for (const auto &[name, v] : planarShapes()) {
        SCOPED_TRACE(name);
        Records r({v});
        AreaSampler sampler;
        sampler.build(r.records, 1, nullptr);
        EXPECT_NEAR(sampler.totalArea(), shoelace(v), 1e-9 * shoelace(v));
        // Each point inside; split by the centroid's x, the two sides get their share of area.
        double minX = v[0].x, maxX = v[0].x;
        for (const Vec3 &p : v) minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        double cut = (minX + maxX) / 2.0;
        // The area left of the cut, measured on a fine grid of the polygon.
        double leftArea = 0.0, cell = (maxX - minX) / 400.0;
        double minZ = v[0].z, maxZ = v[0].z;
        for (const Vec3 &p : v) minZ = std::min(minZ, p.z), maxZ = std::max(maxZ, p.z);
        for (double x = minX + cell / 2; x < cut; x += cell)
            for (double z = minZ + cell / 2; z < maxZ; z += cell)
                if (inside(v, x, z)) leftArea += cell * cell;
        const int n = 40000;
        int left = 0, outside = 0;
        StreamRandom random(11, StreamRandom::Purpose::Candidate, 0);
        for (int i = 0; i < n; ++i) {
            AreaSampler::Drawn d = sampler.draw(random);
            EXPECT_EQ(d.polyIndex, 0);
            if (!inside(v, d.position.x, d.position.z)) ++outside;
            if (d.position.x < cut) ++left;
        }
        EXPECT_LE(outside, n / 2000) << "points off the polygon (its edges count either way)";
        double expected = leftArea / sampler.totalArea();
        // Four standard deviations of a binomial count, plus the grid's own error.
        EXPECT_NEAR(double(left) / n, expected, 4.0 * std::sqrt(expected * (1 - expected) / n) + 0.01);
    }
}

TEST(AreaSampler, BentPolygonsAreSampledOnTheirOwnTriangles) {
    // A quad with one corner raised: no plane holds it. Its area is its two triangles'.
    std::vector<Vec3> bent = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 1, 1), Vec3(0, 0, 1)};
    Records r({bent});
    AreaSampler sampler;
    sampler.build(r.records, 1, nullptr);
    std::vector<CornerTriangle> t = triangulatePolygon(bent.data(), 4);
    double sum = 0.0;
    for (const CornerTriangle &c : t) sum += spaceTriangleArea(bent[size_t(c.a)], bent[size_t(c.b)], bent[size_t(c.c)]);
    EXPECT_DOUBLE_EQ(sampler.totalArea(), sum);
    StreamRandom random(3, StreamRandom::Purpose::Candidate, 0);
    for (int i = 0; i < 1000; ++i) {
        Vec3 p = sampler.draw(random).position;
        // On one of the two triangles: the plane of (0,0,0),(1,0,0),(1,1,1) is y = z; of the
        // other, (0,0,0),(1,1,1),(0,0,1) is y = x.
        bool onOne = std::fabs(p.y - p.z) < 1e-9 || std::fabs(p.y - p.x) < 1e-9;
        EXPECT_TRUE(onOne) << p.x << " " << p.y << " " << p.z;
    }
}

TEST(AreaSampler, PolygonsGetPointsByAreaTimesWeight) {
    // Areas 1, 3 and 2 (the last of weight 0, never drawn), and a two-point polygon of no area.
    Records r({flat({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), flat({{2, 0}, {5, 0}, {5, 1}, {2, 1}}),
               flat({{6, 0}, {8, 0}, {8, 1}, {6, 1}}), flat({{9, 0}, {10, 0}})});
    struct Case {
        const char *name;
        std::vector<double> weights; // empty: none
        std::vector<double> shares;
    };
    const Case cases[] = {
        {"by area", {}, {1.0 / 6, 3.0 / 6, 2.0 / 6, 0.0}},
        {"weighted", {2.0, 1.0, 0.0, 5.0}, {2.0 / 5, 3.0 / 5, 0.0, 0.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AreaSampler sampler;
        sampler.build(r.records, 4, c.weights.empty() ? nullptr : c.weights.data());
        const int n = 60000;
        std::vector<int> counts(4, 0);
        StreamRandom random(5, StreamRandom::Purpose::Candidate, 1);
        for (int i = 0; i < n; ++i) ++counts[size_t(sampler.draw(random).polyIndex)];
        for (size_t k = 0; k < 4; ++k) {
            double p = c.shares[k];
            EXPECT_NEAR(double(counts[k]) / n, p, 4.0 * std::sqrt(p * (1 - p) / n) + 1e-12) << "polygon " << k;
        }
    }
}

TEST(StreamRandom, IsSplitMix64AndStreamsAreTheirOwn) {
    // SplitMix64's published first output from state 0 (state += gamma, then the mix).
    EXPECT_EQ(StreamRandom::mix(0x9E3779B97F4A7C15ull), 0xE220A8397B1DCDAFull);
    StreamRandom a(7, StreamRandom::Purpose::Clone, 3), b(7, StreamRandom::Purpose::Clone, 3);
    StreamRandom other(7, StreamRandom::Purpose::Clone, 4), candidate(7, StreamRandom::Purpose::Candidate, 3);
    uint64_t first = a.next();
    EXPECT_EQ(first, b.next());
    EXPECT_NE(first, other.next());
    EXPECT_NE(first, candidate.next());
    // Integers are uniform, ends included.
    std::vector<int> counts(5, 0);
    for (int i = 0; i < 50000; ++i) ++counts[size_t(a.intRange(4, 0))];
    for (int c : counts) EXPECT_NEAR(c, 10000, 400);
}

} // namespace
