// Object files the program's tests run on, written once per test process from scenes built
// in memory, and the names of the shared real-world samples.
#pragma once

#include "host/scene/scene.h"

#include <string>

namespace strewel::testing {

struct CliFixtures {
    std::string dir;
    std::string scene;      // layer 1: 10 x 10 grid, surfaces "Ground" and "Cliff", weight map "wet";
                            // layer 2: a cube (8 points, 6 polygons)
    std::string pointsOnly; // layer 1: points and no polygon; layer 2: a cube
    std::string rocks;      // layer 1: a cube of 8 points; layer 2: a triangle (3 points): 11 points, 7 polygons;
                            // its "Granite" surface is red (graniteSurface)
    std::string notAnObject;
};

// The red surface description of rocks.lwo's "Granite".
RawChunk graniteSurface();

// Written on first use into a scratch folder of the build tree.
const CliFixtures &cliFixtures();

// Polygons and points in a layer of an object file read back (user numbering: 1 is the first).
struct LayerCounts {
    size_t points = 0;
    size_t polygons = 0;
};
LayerCounts layerCounts(const std::string &file, int userLayer);
size_t layerCount(const std::string &file);

// The line of a control in --show-panel's output, or "" when it has none.
std::string panelLine(const std::string &panel, const std::string &label);

} // namespace strewel::testing
