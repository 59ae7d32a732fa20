// Shading normals: smooth across shallow edges, creased at right angles.
#include "io/gltf/corner_normals.h"
#include "tests/support/scenes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace strewel {
namespace {

TEST(CornerNormals, SmoothAcrossAShallowRidgeSharpOnACube) {
    // A ridge: two quads rising 0.2 to a shared edge along Z, each facing up and outward.
    Scene scene;
    Layer &roof = scene.layer(0);
    const Position pts[6] = {{-1, 0, 0}, {-1, 0, 1}, {0, 0.2, 0}, {0, 0.2, 1}, {1, 0, 0}, {1, 0, 1}};
    for (const Position &p : pts) roof.addPoint(p);
    Polygon quad;
    quad.type = 0x46414345;
    quad.pointCount = 4;
    const uint32_t left[4] = {0, 1, 3, 2}, right[4] = {2, 3, 5, 4};
    roof.addPolygon(quad, left);
    roof.addPolygon(quad, right);
    io::CornerNormals shading(roof, {true, true});
    std::vector<io::Normal3f> normals;
    for (uint32_t i = 0; i < 2; ++i)
        for (uint32_t k = 0; k < 4; ++k) normals.push_back(shading.at(i, k));
    // Ridge points average both faces (straight up); outer points keep their face's tilt.
    EXPECT_NEAR(normals[2].x, 0.0f, 1e-7);
    EXPECT_NEAR(normals[2].y, 1.0f, 1e-7);
    EXPECT_EQ(std::memcmp(&normals[2], &normals[4], sizeof normals[2]), 0); // same point, same faces
    EXPECT_LT(normals[0].x, -0.1f);
    EXPECT_NEAR(std::hypot(normals[0].x, normals[0].y, normals[0].z), 1.0f, 1e-6);

    Scene boxScene;
    Layer &box = testing::addCube(boxScene, 0, 1.0);
    io::CornerNormals boxShading(box, std::vector<bool>(6, true));
    for (uint32_t i = 0; i < 6; ++i) {
        io::Normal3f first = boxShading.at(i, 0);
        for (uint32_t k = 1; k < 4; ++k) {
            io::Normal3f other = boxShading.at(i, k);
            EXPECT_EQ(std::memcmp(&other, &first, sizeof first), 0);
        }
        EXPECT_EQ(std::fabs(first.x) + std::fabs(first.y) + std::fabs(first.z), 1.0f);
    }
}

} // namespace
} // namespace strewel
