/*
 * Checks a polygon's area as a sum of unsigned fan triangle areas, and the total over the first
 * records of a table. The tables are built with Records, which owns the vertices, so it must
 * outlive the calls that read its raw array.
 */
#include "plugin/geometry/target_poly.h"
#include "tests/plugin/geometry/geometry_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using geometry_testing::Records;

TEST(PolygonArea, Examples) {
    struct Case {
        const char *name;
        std::vector<Vec3> vertices;
        double area;
    };
    // The non-convex quad gives 2 + 4 = 6, though its outline encloses only 2; under three points
    // there is no triangle, hence 0.
    const std::vector<Case> cases = {
        {"unit square", {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)}, 1.0},
        {"3-4-5 triangle", {Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 4, 0)}, 6.0},
        // The first fan triangle lies wholly outside; every triangle counts positively.
        {"non-convex quad", {Vec3(2, 0, 2), Vec3(0, 0, 1), Vec3(-2, 0, 2), Vec3(0, 0, 0)}, 6.0},
        {"one point", {Vec3(1, 2, 3)}, 0.0},
        {"two points", {Vec3(1, 2, 3), Vec3(4, 5, 6)}, 0.0},
        {"no points", {}, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Records r({c.vertices});
        EXPECT_NEAR(polygonArea(0, r.records), c.area, 1e-12);
    }
}

TEST(PolygonArea, TotalSumsInRecordOrder) {
    Records r({{Vec3(0, 0, 0), Vec3(3, 0, 0), Vec3(0, 4, 0)},
               {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(1, 0, 1), Vec3(0, 0, 1)},
               {Vec3(0, 0, 0), Vec3(1, 0, 0)}});
    EXPECT_EQ(totalArea(r.records, 0), 0.0);
    EXPECT_EQ(totalArea(r.records, 1), polygonArea(0, r.records));
    // Compared exactly, so the additions follow record order from 0.0: floating-point sums depend
    // on grouping. The two-point record adds the last 0.0.
    EXPECT_EQ(totalArea(r.records, 3), (0.0 + polygonArea(0, r.records)) + polygonArea(1, r.records) + 0.0);
}

TEST(PolygonArea, CollinearPointsGiveZeroNotNaN) {
    // For these collinear points Heron's product rounds to a tiny negative number.
    const Vec3 a(0, 0, 0), b(0.1, 0.1, 0), c(1.3, 1.3, 0);
    auto dist = [](Vec3 p, Vec3 q) {
        Vec3 d = p - q;
        return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    };
    double la = dist(a, b), lb = dist(b, c), lc = dist(c, a);
    double s = (la + lb + lc) * 0.5;
    // Guards the premise: s - lc must round below zero, or the checks below would pass without
    // meeting a negative product.
    ASSERT_LT((s - la) * s * (s - lb) * (s - lc), 0.0);

    EXPECT_EQ(triangleArea(a, b, c), 0.0);
    // The fan's first triangle is the degenerate one; a NaN from it would spread to the whole sum.
    // Only a, c, (0, 1, 0) adds area, about 0.65.
    Records r({{a, b, c, Vec3(0, 1, 0)}});
    double area = polygonArea(0, r.records);
    EXPECT_TRUE(std::isfinite(area));
    EXPECT_NEAR(area, triangleArea(a, c, Vec3(0, 1, 0)), 1e-15);
}

} // namespace
