#include "tests/io/glb_scene.h"

#include "tests/support/scenes.h"

namespace strewel::testing {

Scene glbTestScene() {
    Scene scene;
    Layer &cube = addCube(scene, 0, 1.0, "Rock");
    cube.name = "Boulder";
    // Maps live in a vector: make them all before holding references to them.
    cube.vmap(0x54585556, "Texture", 2);
    cube.vmap(0x4D4F5246, "Tall", 3);
    cube.vmap(0x53504F54, "Spot", 3);
    cube.vmap(0x54585556, "Detail", 2);
    cube.vmap(0x57474854, "moss", 1);
    cube.vmap(0x57474854, "MOSS", 1); // the same attribute name once sanitised
    VMap &uv = *cube.findVMap(0x54585556, "Texture");
    for (uint32_t p = 0; p < 8; ++p) {
        float v[2] = {p * 0.125f, 0.5f};
        uv.set(p, v);
    }
    uint32_t second = cube.pointsOf(cube.polygons[0])[1];
    uv.polyEntries.push_back({second, 0});
    uv.polyValues.insert(uv.polyValues.end(), {0.5f, 0.75f});
    VMap &tall = *cube.findVMap(0x4D4F5246, "Tall");
    VMap &spot = *cube.findVMap(0x53504F54, "Spot");
    for (uint32_t p = 0; p < 8; ++p) {
        float up[3] = {0, 0.5f, 0.25f};
        tall.set(p, up);
    }
    float at[3] = {3, 0, 0};
    spot.set(cube.pointsOf(cube.polygons[0])[0], at);
    VMap &detail = *cube.findVMap(0x54585556, "Detail");
    VMap &moss = *cube.findVMap(0x57474854, "moss");
    VMap &mossUpper = *cube.findVMap(0x57474854, "MOSS");
    for (uint32_t p = 0; p < 8; ++p) {
        float d[2] = {0.25f, p * 0.0625f}, w = p * 0.125f, w2 = 1.0f - w;
        detail.set(p, d);
        moss.set(p, &w);
        if (p % 2) mossUpper.set(p, &w2); // the even points have no value: they get 0
    }

    Layer &grid = addQuadGrid(scene, 1, 2, 2, 1.0, "Ground");
    grid.polygons[3].surface = scene.tagIndex("Moss");

    // Lines, points and a point no polygon uses, with a UV map, a weight map and a morph.
    Layer &lines = scene.layer(2);
    for (double x : {0.0, 1.0, 2.0, 3.0}) lines.addPoint({x, 0, 0});
    uint32_t pts[2] = {0, 1};
    Polygon line;
    line.type = 0x46414345;
    line.pointCount = 2;
    lines.addPolygon(line, pts);
    uint32_t alone[1] = {2};
    Polygon point;
    point.type = 0x46414345;
    point.pointCount = 1;
    lines.addPolygon(point, alone);
    lines.vmap(0x54585556, "Texture", 2);
    lines.vmap(0x57474854, "moss", 1);
    lines.vmap(0x4D4F5246, "Lift", 3);
    for (uint32_t p = 0; p < 4; ++p) {
        float t[2] = {p * 0.25f, 0.0f}, w = 0.5f, up[3] = {0, 1, 0};
        lines.findVMap(0x54585556, "Texture")->set(p, t);
        lines.findVMap(0x57474854, "moss")->set(p, &w);
        lines.findVMap(0x4D4F5246, "Lift")->set(p, up);
    }
    return scene;
}

} // namespace strewel::testing
