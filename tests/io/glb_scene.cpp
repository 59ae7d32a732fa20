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

    Layer &grid = addQuadGrid(scene, 1, 2, 2, 1.0, "Ground");
    grid.polygons[3].surface = scene.tagIndex("Moss");

    Layer &lines = scene.layer(2);
    lines.addPoint({0, 0, 0});
    lines.addPoint({1, 0, 0});
    uint32_t pts[2] = {0, 1};
    Polygon line;
    line.type = 0x46414345;
    line.pointCount = 2;
    lines.addPolygon(line, pts);
    return scene;
}

} // namespace strewel::testing
