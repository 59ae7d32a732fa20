/*
 * Builds the fixed scene whose OBJ text the tests can predict in full. One function packs a
 * surface's name and settings into the bytes of a raw chunk. The other makes the layers and then
 * attaches such chunks, which belong to the polygons' surfaces by name alone.
 */
#include "tests/io/obj_scene.h"

#include "tests/io/io_test_util.h"
#include "tests/support/scenes.h"

#include <cmath>

namespace strewel::testing {

RawChunk surfaceDescription(const std::string &name, const float *rgb, float smoothing) {
    std::string data = s0(name) + s0("");
    if (rgb) data += "COLR" + be2(14) + f4(rgb[0]) + f4(rgb[1]) + f4(rgb[2]) + be2(0);
    data += "DIFF" + be2(6) + f4(1.0f) + be2(0);
    if (smoothing > 0) data += "SMAN" + be2(4) + f4(smoothing);
    return RawChunk{0x53555246u /* SURF */, std::vector<uint8_t>(data.begin(), data.end())};
}

Scene objTestScene() {
    Scene scene;
    scene.sourceForm = 0x4C574F32u; // LWO2
    Layer &boulder = addCube(scene, 0, 1.0, "Stone");
    boulder.name = "Boulder";
    addQuadGrid(scene, 1, 2, 2, 1.0, "Moss");
    Layer &bare = addCube(scene, 2, 0.5, "Bare");
    VMap &normals = bare.vmap(0x4E4F524Du /* NORM */, "normals", 3);
    // Each normal is the point's own position scaled to length 1, so no point may lie at the
    // origin.
    for (uint32_t p = 0; p < bare.points.size(); ++p) {
        const Position &at = bare.points[p];
        double length = std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z);
        float n[3] = {float(at.x / length), float(at.y / length), float(at.z / length)};
        normals.set(p, n);
    }
    // The two arrays run in step: each entry, a point and a polygon, owns the next three floats of
    // polyValues.
    normals.polyEntries.push_back({bare.pointsOf(bare.polygons[2])[1], 2});
    normals.polyValues.insert(normals.polyValues.end(), {0.0f, 1.0f, 0.0f});
    addPolygon(scene, 2, {{0, 2, 0}, {1, 2, 0}});

    const float stone[3] = {0.25f, 0.5f, 1.0f};
    scene.carried.push_back({surfaceDescription("Stone", stone, 1.5621f), 2});
    scene.carried.push_back({surfaceDescription("Moss", nullptr, 1.0f), 2});
    return scene;
}

} // namespace strewel::testing
