/*
 * Builds the scene the clone tests share: a flat ground grid in layer 0 to place clones on, and in
 * layer 1 a small object whose polygons share points and whose vertex maps cover only some of
 * them.
 */
#include "tests/plugin/clone/clone_scene.h"

#include "host/api/types.h"
#include "tests/support/scenes.h"

namespace clone_scene {

using namespace strewel;

namespace {

void addPoly(Scene &scene, Layer &layer, uint32_t type, const char *surface, std::vector<uint32_t> points) {
    Polygon poly;
    poly.type = type;
    poly.pointCount = uint32_t(points.size());
    poly.surface = scene.tagIndex(surface);
    layer.addPolygon(poly, points.data());
}

} // namespace

void build(Scene &scene) {
    strewel::testing::addQuadGrid(scene, 0, 4, 4, 1.0);
    Layer &bg = scene.layer(1);
    // Added in this order to an empty layer, so P0 and the rest index both this array and the
    // layer. P0 sits at the origin, which lets tests read a clone's placement from its copy.
    const Position positions[pointCount] = {{0, 0, 0},     {0.5, 0, 0},  {0.5, 1, 0},    {0, 1, 0.25},
                                            {1, 0, 0.125}, {1, 1.5, 0},  {5, 5, 5},      {0, 0.75, 1}};
    for (const Position &p : positions) bg.addPoint(p);
    addPoly(scene, bg, LWPOLTYPE_FACE, "Rock", {P0, P1, P2, P3});
    addPoly(scene, bg, LWPOLTYPE_FACE, "Moss", {P1, P4, P5, P2});
    addPoly(scene, bg, LWPOLTYPE_CURV, "Rock", {P3, P7});
    // Repeats P7 within one polygon, so a clone must reuse the point it already built.
    addPoly(scene, bg, LWPOLTYPE_PTCH, "Moss", {P7, P4, P7});

    VMap &uv = bg.vmap(LWVMAP_TXUV, "UV", 2);
    for (uint32_t p : {P0, P1, P2, P3}) {
        const float st[2] = {0.125f * float(p), 1.0f - 0.25f * float(p)};
        uv.set(p, st);
    }
    const float weight = 0.625f;
    bg.vmap(LWVMAP_WGHT, "Weight", 1).set(P1, &weight);
    VMap &bend = bg.vmap(LWVMAP_MORF, "Bend", 3);
    for (uint32_t p : bendPoints) {
        // Offset equals position, so a turned and scaled clone's offset must match its point minus
        // its anchor.
        const float offset[3] = {float(positions[p].x), float(positions[p].y), float(positions[p].z)};
        bend.set(p, offset);
    }
    // Length is the square root of 0.0625 + 0.25 + 0.5625 = 0.875.
    const float twist[3] = {0.25f, -0.5f, 0.75f};
    bg.vmap(LWVMAP_MORF, "Twist", 3).set(P2, twist);
    const float crease = 0.375f;
    bg.vmap(LWVMAP_MNVW, "Crease", 1).set(P4, &crease);
    VMap &pose = bg.vmap(LWVMAP_SPOT, "Pose", 3);
    const float pose0[3] = {3.0f, 2.0f, 1.0f};
    const float pose2[3] = {-1.5f, 0.5f, 2.25f};
    pose.set(P0, pose0);
    pose.set(P2, pose2);
}

} // namespace clone_scene
