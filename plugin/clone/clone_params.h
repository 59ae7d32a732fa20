// The clone being built: its random rotation, size, morph suffix and point map.
#pragma once

#include "host/api/types.h"
#include "plugin/clone/point_clone_map.h"
#include "plugin/geometry/vec3.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A clone's rotations, ready to apply: its random bank, pitch and heading, and when clones
// align with normals, the turn that stands it on its polygon.
struct CloneTurns {
    AxisTurn bank, pitch, heading;
    bool aligned = false;
    AxisTurn alignBank, alignHeading;
};

struct CloneParams {
    Vec3 angles; // x heading, y pitch, z bank
    double scaleX = 0.0, scaleY = 0.0, scaleZ = 0.0;
    int32_t morphSuffix = 0;
    CloneTurns turns; // from the angles and the placement, made once per clone
    PointCloneMap pointMap;
    // Floats of room for reading one point's vertex-map value (see vmapValueRoom).
    size_t valueRoom = 3;
    // Room reused from point to point and polygon to polygon, so building allocates nothing
    // once the first clone is built: a point's map value, a polygon's clone points.
    std::vector<float> value;
    std::vector<LWPntID> polygonPoints;
    // The map each source morph's offsets go to, by the morph's place in the catalogue: made when
    // a clone's first point needs it and kept while the source name and the suffix stay the same,
    // instead of being spelled out again for every point.
    struct MorphTarget {
        std::string source;
        int32_t suffix = 0;
        bool made = false;
        std::string name;
    };
    std::vector<MorphTarget> morphTargets;
};

// Module-lifetime (defined with the module state in plugin/shell/module_state.cpp).
extern CloneParams cloneParams;
