// The large job the program benchmarks run on: a grid of quads in layer 1 and a 42-point ball
// in layer 2, written by the benchmark itself.
#pragma once

#include "host/api/types.h"
#include "host/scene/scene.h"
#include "io/object_file.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace strewel::bench {

// A ball of 5 rings of 8 points and two poles: 42 points, 56 polygons.
inline void addBall(Layer &layer, int32_t surface) {
    const double ringY[5] = {0.8, 0.5, 0.0, -0.5, -0.8};
    const double ringR[5] = {0.6, 0.85, 1.0, 0.85, 0.6};
    const double c[8] = {1, 0.7071, 0, -0.7071, -1, -0.7071, 0, 0.7071};
    const double s[8] = {0, 0.7071, 1, 0.7071, 0, -0.7071, -1, -0.7071};
    uint32_t top = layer.addPoint({0, 0.1, 0});
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j) layer.addPoint({0.1 * ringR[i] * c[j], 0.1 * ringY[i], 0.1 * ringR[i] * s[j]});
    uint32_t bottom = layer.addPoint({0, -0.1, 0});
    auto ring = [](int i, int j) { return uint32_t(1 + i * 8 + (j % 8)); };
    Polygon poly;
    poly.type = LWPOLTYPE_FACE;
    poly.surface = surface;
    for (int j = 0; j < 8; ++j) {
        poly.pointCount = 3;
        uint32_t cap[3] = {top, ring(0, j + 1), ring(0, j)};
        layer.addPolygon(poly, cap);
        uint32_t base[3] = {bottom, ring(4, j), ring(4, j + 1)};
        layer.addPolygon(poly, base);
        poly.pointCount = 4;
        for (int i = 0; i < 4; ++i) {
            uint32_t quad[4] = {ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)};
            layer.addPolygon(poly, quad);
        }
    }
}

// A `grid` x `grid` field of 0.2-wide "Grass" quads (layer 1) and the "Stone" ball (layer 2).
inline Scene fieldWithBall(int grid) {
    Scene scene;
    Layer &ground = scene.layer(0);
    int32_t grass = scene.tagIndex("Grass");
    for (int i = 0; i <= grid; ++i)
        for (int k = 0; k <= grid; ++k) ground.addPoint({i * 0.2, 0.0, k * 0.2});
    Polygon quad;
    quad.type = LWPOLTYPE_FACE;
    quad.pointCount = 4;
    quad.surface = grass;
    for (int i = 0; i < grid; ++i)
        for (int k = 0; k < grid; ++k) {
            uint32_t a = uint32_t(i * (grid + 1) + k), b = a + uint32_t(grid + 1);
            uint32_t pts[4] = {a, a + 1, b + 1, b};
            ground.addPolygon(quad, pts);
        }
    addBall(scene.layer(1), scene.tagIndex("Stone"));
    return scene;
}

// A temporary folder holding the field written as an object, and the strewel program beside the
// plug-in. The results run to hundreds of megabytes or more: the folder goes with the workspace.
struct FieldWorkspace {
    std::string dir, input, strewel;
    FieldWorkspace(const char *folder, int grid) {
        // A folder of this process's own: two benchmarks at once must not share (or remove) it.
        dir = (std::filesystem::temp_directory_path() / (std::string(folder) + "-" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir);
        input = dir + "/field.lwo";
        strewel = (std::filesystem::path(STREWEL_PLUGIN_PATH).parent_path() / "strewel").string();
        Scene scene = fieldWithBall(grid);
        std::string error;
        if (!writeObject(scene, input, error)) std::abort();
    }
    ~FieldWorkspace() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

} // namespace strewel::bench
