// The object as the page's 3D view draws it: triangles in four groups, each with its own colour.
#pragma once

#include "host/scene/scene.h"

#include <string>
#include <vector>

namespace strewel::studio {

enum class MeshGroup : uint32_t { Foreground = 0, Selected = 1, Background = 2, Clones = 3 };

struct ViewLayers {
    std::vector<int> foreground; // stored layer numbers
    std::vector<int> background;
    // Polygons of the first foreground layer from this index on were added by runs: the clones.
    size_t firstClonePolygon = 0;
};

// Little-endian, every field four bytes so the page can view the arrays in place:
//   "STRW", version 1, group count, then per group: group id, vertex count, index count,
//   vertex count x 3 float32 positions, index count uint32 vertex indexes (triangles).
// Polygons are fanned from their first point; those with fewer than three points are not drawn.
// Layers that are neither foreground nor background are not drawn.
std::string encodeMeshView(const Scene &scene, const ViewLayers &layers);

} // namespace strewel::studio
