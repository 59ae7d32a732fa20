// Where the clones stand: the placement list and the placement pass that fills it.
#pragma once

#include "plugin/geometry/vec3.h"

#include <cstdint>
#include <vector>

class CloneSettings;
struct WeightMapCatalog;

struct ClonePlacement {
    int32_t polyIndex = 0;
    Vec3 position;
    double alignHeading = 0.0;
    double alignBank = 0.0;
    double polyArea = 0.0;
};

// The placements in ascending x of their positions, equal x in the order they were placed.
// Clones are built walking it from the front.
struct PlacementList {
    std::vector<ClonePlacement> placements;
};

extern PlacementList placementList;
extern double meanPolyArea;

// Fills placementList and sets meanPolyArea. The target polygon table holds at least one record.
void placeClones(const WeightMapCatalog &catalog, const CloneSettings &settings);
void releasePlacements();
