// Weight maps offered in the panel's popups, and their sampling over a polygon.
#pragma once

#include "host/api/meshedit.h"
#include "host/api/services.h"

#include <cstdint>
#include <vector>

struct WeightMapCatalog {
    std::vector<const char *> names; // the host's texts, not copied
    MeshEditOp *editOp = nullptr;

    // Lists the object's weight maps and gives the popup choices: "none", the names, a null end.
    // The array is the caller's (release it with delete[]); the texts are the host's.
    const char **buildWeightMapCatalog(const LWObjectFuncs *objects);
    // Name at a 1-based popup index, or nullptr.
    const char *weightMapAt(int32_t index) const;
    // Mean of the map over the polygon's points, in single precision.
    float meanPolyWeight(LWPolID poly, const char *mapName) const;
};

// Per-target-polygon means of the Size WeightMap; empty when no size map is chosen.
extern std::vector<double> sizeWeightTable;

void fillSizeWeights(int32_t targetCount, const WeightMapCatalog &catalog, int32_t sizeWeightMapIndex);
void releaseSizeWeights();
