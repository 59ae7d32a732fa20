// The object as the page's 3D view draws it: triangles in groups, one per role (foreground,
// selected polygons, background, clones) and surface, each drawn in its surface's colour.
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
    // Above the view's point budget only every cloneStride-th clone is drawn; a clone is
    // polygonsPerClone polygons in a row (0: clones are not told apart, all are drawn).
    size_t polygonsPerClone = 0;
    size_t cloneStride = 1;
};

// At most this many vertices in one group: the page uploads a group at a time, so each upload
// stays small enough not to hold up the page.
const uint32_t kGroupVertices = 1u << 15;

// How many clones the view skips to stay within `pointBudget` points of clones: 1 draws all.
size_t cloneStrideFor(uint64_t clones, uint64_t pointsPerClone, uint64_t pointBudget);

const uint32_t kNoSurface = 0xFFFFFFFFu;

struct MeshView {
    // Little-endian, every field four bytes so the page can view the arrays in place:
    //   "STRW", version 4,
    //   surface count, per surface: name length in bytes, the name (UTF-8) padded with zeros to
    //     four bytes, red, green, blue (float32, 0..1), flags (bit 0: the object's own colour),
    //   group count, per group: role (MeshGroup), surface (index into the surfaces, kNoSurface
    //     for polygons without one), vertex count, index count, edge index count, index width
    //     (2: uint16, for a group of at most 65,536 vertices; 4: uint32),
    //     vertex count x 3 float32 positions, index count vertex indexes (triangles), then
    //     edge index count vertex indexes (pairs: the polygons' own edges, each once; for the
    //     foreground's roles only, since the outline and the wireframe follow polygons), both of
    //     the index width, then zeros to a multiple of four bytes.
    // Groups come by role, then by surface in the order the surfaces were first met; a group that
    // would pass kGroupVertices goes on in another group of the same role and surface.
    // Polygons are fanned from their first point; those with fewer than three points are not drawn.
    // Layers that are neither foreground nor background are not drawn.
    std::string bytes;
    // The point each vertex of the foreground's own polygons shows (roles Foreground and
    // Selected, in the buffer's order), so that per-point values can follow in the same order.
    struct Source {
        uint32_t layer; // index into Scene::layers
        uint32_t point;
    };
    std::vector<Source> foregroundVertices;
};

// `room`: a buffer to write into (an earlier mesh's, no longer needed), so that a preview like
// the last one is written to memory already there rather than to fresh pages.
MeshView encodeMeshView(const Scene &scene, const ViewLayers &layers, std::string room = {});

// The names of the weight maps of the given layers, in the order first met.
std::vector<std::string> weightMapNames(const Scene &scene, const std::vector<int> &layers);

// The weight map `name`'s value at each of `vertices`, as little-endian float32 in their order:
// what the page colours the foreground by. A point the map gives no value counts as 0, as it
// does for the command.
std::string weightValues(const Scene &scene, const std::vector<MeshView::Source> &vertices, const std::string &name);

} // namespace strewel::studio
