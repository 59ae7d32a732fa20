// Shading normals: smooth across shallow edges, creased at right angles.
#include "io/gltf/corner_normals.h"
#include "tests/support/scenes.h"
#include "tests/support/test_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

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

// The shading normal of one corner as the rule states it, over the whole layer: the faces that
// use the corner's point, in polygon order and each once, whose direction lies within the angle
// of the corner's face, summed by their Newell area vectors (single precision) and normalised.
struct Newell {
    io::Normal3f area{0, 0, 0}, direction{0, 0, 0};
};

Newell newellOf(const Layer &l, uint32_t i) {
    const Polygon &poly = l.polygons[i];
    const uint32_t *pts = l.pointsOf(poly);
    double nx = 0, ny = 0, nz = 0;
    for (uint32_t k = 0; k < poly.pointCount; ++k) {
        const Position &a = l.points[pts[k]];
        const Position &b = l.points[pts[k + 1 == poly.pointCount ? 0 : k + 1]];
        nx += (a.y - b.y) * (a.z + b.z);
        ny += (a.z - b.z) * (a.x + b.x);
        nz += (a.x - b.x) * (a.y + b.y);
    }
    Newell n;
    n.area = {float(nx), float(ny), float(nz)};
    double length = std::sqrt(nx * nx + ny * ny + nz * nz);
    if (length > 0 && std::isfinite(length)) n.direction = {float(nx / length), float(ny / length), float(nz / length)};
    return n;
}

io::Normal3f referenceNormal(const Layer &l, const std::vector<bool> &isFace, double angle, uint32_t poly, uint32_t k) {
    uint32_t point = l.pointsOf(l.polygons[poly])[k];
    io::Normal3f own = newellOf(l, poly).direction;
    double sx = 0, sy = 0, sz = 0;
    for (uint32_t f = 0; f < l.polygons.size(); ++f) {
        const uint32_t *pts = l.pointsOf(l.polygons[f]);
        if (!isFace[f] || std::find(pts, pts + l.polygons[f].pointCount, point) == pts + l.polygons[f].pointCount)
            continue;
        Newell n = newellOf(l, f);
        if (double(n.direction.x) * own.x + double(n.direction.y) * own.y + double(n.direction.z) * own.z <
            std::cos(angle))
            continue;
        sx += n.area.x;
        sy += n.area.y;
        sz += n.area.z;
    }
    double length = std::sqrt(sx * sx + sy * sy + sz * sz);
    if (length > 0 && std::isfinite(length)) return {float(sx / length), float(sy / length), float(sz / length)};
    if (own.x != 0 || own.y != 0 || own.z != 0) return own;
    return {0, 1, 0};
}

// A bumpy grid, so that neighbouring faces differ and creases appear where the bumps are steep.
void bumpyGrid(Scene &scene) {
    Layer &l = testing::addQuadGrid(scene, 0, 9, 7, 0.5);
    for (size_t i = 0; i < l.points.size(); ++i) l.points[i].y = 0.6 * std::sin(double(i) * 1.7) * std::cos(double(i) * 0.3);
}

// The polygons of a layer again, in a shuffled order: faces that share a point lie far apart.
void shuffled(Scene &scene) {
    bumpyGrid(scene);
    testing::shufflePolygons(scene.layer(0), 7);
}

// A cube, then a row of triangles whose first and last share a hub point no other uses, then
// a face listing a point twice and a two-point line (not a face).
void hubAndOddities(Scene &scene) {
    Layer &l = testing::addCube(scene, 0, 1.0);
    uint32_t hub = l.addPoint({0, 3, 0});
    Polygon tri;
    tri.type = 0x46414345;
    tri.pointCount = 3;
    for (int i = 0; i < 12; ++i) {
        uint32_t a = l.addPoint({double(i), 2.0 + 0.1 * i, 1.0}), b = l.addPoint({double(i), 2.0, 2.0 + 0.2 * i});
        uint32_t c = i == 0 || i == 11 ? hub : l.addPoint({double(i) + 0.5, 2.5, 1.5});
        uint32_t pts[3] = {a, b, c};
        l.addPolygon(tri, pts);
    }
    Polygon quad = tri;
    quad.pointCount = 4;
    uint32_t twice[4] = {0, 1, 3, 1};
    l.addPolygon(quad, twice);
    Polygon line = tri;
    line.pointCount = 2;
    uint32_t ends[2] = {0, hub};
    l.addPolygon(line, ends);
    // A face without area at a corner of the cube, and a cone of 40 faces around one apex,
    // between which a corner of each face is also a corner of the cube's point 7.
    uint32_t flat[3] = {1, l.addPoint({2, -1, -1}), l.addPoint({3, -1, -1})};
    l.addPolygon(tri, flat);
    uint32_t apex = l.addPoint({0, 5, 0}), rim = 0;
    for (int i = 0; i < 40; ++i) {
        double a = 2 * M_PI * i / 40;
        uint32_t next = l.addPoint({2 * std::cos(a), 4 + 0.1 * (i % 3), 2 * std::sin(a)});
        if (i > 0) {
            uint32_t side[3] = {apex, next, rim};
            l.addPolygon(tri, side);
        }
        uint32_t toCube[3] = {next, 7, i % 2 ? apex : rim};
        if (i > 0) l.addPolygon(tri, toCube);
        rim = next;
    }
}

// Clones as a scatter makes them: cubes one after another, each turned a little.
void cubes(Scene &scene) {
    for (int c = 0; c < 6; ++c) {
        Scene one;
        Layer &cube = testing::addCube(one, 0, 0.5 + 0.1 * c);
        Layer &l = scene.layer(0);
        uint32_t base = uint32_t(l.points.size());
        for (const Position &p : cube.points) l.addPoint({p.x + 3 * c, p.y + 0.2 * p.x * c, p.z});
        for (const Polygon &poly : cube.polygons) {
            std::vector<uint32_t> pts(cube.pointsOf(poly), cube.pointsOf(poly) + poly.pointCount);
            for (uint32_t &p : pts) p += base;
            l.addPolygon(poly, pts.data());
        }
    }
}

// Three faces around one point, the middle one first: each side lies 30 degrees from the middle
// face but 41 degrees from the other side. At a 34-degree angle the middle corner sums all three
// faces, while each side's corner leaves the other side out.
void foldAroundAPoint(Scene &scene) {
    Layer &l = scene.layer(0);
    uint32_t p = l.addPoint({0, 0, 0}), a = l.addPoint({1, 0, -1}), b = l.addPoint({1, 0, 1});
    uint32_t c = l.addPoint({-0.112, 0.5, -1.112}), d = l.addPoint({-0.112, 0.5, 1.112});
    Polygon tri;
    tri.type = 0x46414345;
    tri.pointCount = 3;
    for (std::array<uint32_t, 3> pts : {std::array<uint32_t, 3>{p, a, b}, {a, p, c}, {p, b, d}}) l.addPolygon(tri, pts.data());
}

struct ShadingCase {
    std::string name;
    std::function<void(Scene &)> make;
    double angle;
    friend void PrintTo(const ShadingCase &c, std::ostream *os) { *os << c.name; }
};

class SlicedShading : public ::testing::TestWithParam<ShadingCase> {};

// However the polygons are sliced, and in whichever order the corners are asked for (so that
// slices are made again), every corner's normal is the whole-layer rule's, bit for bit.
TEST_P(SlicedShading, EveryCornerMatchesTheWholeLayerRule) {
    Scene scene;
    GetParam().make(scene);
    const Layer &l = scene.layer(0);
    std::vector<bool> isFace(l.polygons.size());
    for (size_t i = 0; i < isFace.size(); ++i) isFace[i] = l.polygons[i].pointCount >= 3;
    std::vector<std::vector<io::Normal3f>> expected(l.polygons.size());
    for (uint32_t i = 0; i < l.polygons.size(); ++i)
        for (uint32_t k = 0; isFace[i] && k < l.polygons[i].pointCount; ++k)
            expected[i].push_back(referenceNormal(l, isFace, GetParam().angle, i, k));
    for (uint32_t slice : {1u, 2u, 3u, 5u, 16u, io::CornerNormals::kSlicePolygons}) {
        io::CornerNormals shading(l, isFace, GetParam().angle, slice);
        for (bool backwards : {false, true})
            for (size_t n = 0; n < l.polygons.size(); ++n) {
                uint32_t i = uint32_t(backwards ? l.polygons.size() - 1 - n : n);
                for (uint32_t k = 0; isFace[i] && k < l.polygons[i].pointCount; ++k) {
                    io::Normal3f got = shading.at(i, k);
                    EXPECT_EQ(std::memcmp(&got, &expected[i][k], sizeof got), 0)
                        << "slice " << slice << (backwards ? " backwards" : "") << ", polygon " << i << " corner " << k;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Meshes, SlicedShading,
                         ::testing::Values(ShadingCase{"bumpy grid", bumpyGrid, io::kSmoothingAngle},
                                           ShadingCase{"bumpy grid creased at 20 degrees", bumpyGrid, 0.35},
                                           ShadingCase{"shuffled grid", shuffled, 0.35},
                                           ShadingCase{"hub and oddities", hubAndOddities, io::kSmoothingAngle},
                                           ShadingCase{"turned cubes", cubes, io::kSmoothingAngle},
                                           ShadingCase{"fold around a point", foldAroundAPoint, 0.6}),
                         [](const auto &info) { return testing::testNameOf(info.param.name); });

} // namespace
} // namespace strewel
