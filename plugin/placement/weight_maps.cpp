// Weight maps for the panel's popups and their sampling over one polygon.
//
// A polygon's weight is the plain mean of the map's values at its points,
// summed and divided in single precision because the host keeps map values
// as floats: the result is the float the host's own arithmetic would give,
// not the double-precision mean of the same values. A point the map does not
// cover counts as 0, so partly covered polygons weigh less.
#include "plugin/placement/weight_maps.h"

#include "plugin/geometry/target_poly.h"

#include <cstddef>

std::vector<double> sizeWeightTable;

const char **WeightMapCatalog::buildWeightMapCatalog(const LWObjectFuncs *objects) {
    names.clear();
    int32_t mapCount = objects ? objects->numVMaps(LWVMAP_WGHT) : 0;
    int32_t listed = mapCount > 0 ? mapCount : 0;
    const char **choices = new const char *[std::size_t(listed) + 2];
    choices[0] = "none";
    for (int32_t i = 0; i < listed; ++i) {
        const char *name = objects->vmapName(LWVMAP_WGHT, i);
        names.push_back(name);
        choices[i + 1] = name;
    }
    choices[listed + 1] = nullptr;
    return choices;
}

const char *WeightMapCatalog::weightMapAt(int32_t index) const {
    if (index < 1 || std::size_t(index) > names.size()) return nullptr;
    return names[std::size_t(index) - 1];
}

float WeightMapCatalog::meanPolyWeight(LWPolID poly, const char *mapName) const {
    if (names.empty() || !mapName || !editOp || !editOp->state) return 1.0f;
    EDStateRef state = editOp->state;
    editOp->pointVSet(state, nullptr, LWVMAP_WGHT, mapName);
    const EDPolygonInfo *info = editOp->polyInfo(state, poly);
    if (!info) return 0.0f;
    // A polygon without points has no mean; 0 keeps a not-a-number weight out
    // of the spacing and the clone sizes.
    if (info->numPnts < 1 || !info->points) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < info->numPnts; ++i) {
        const EDPointInfo *point = editOp->pointInfo(state, info->points[i]);
        if (point && point->vmapVec) sum = sum + point->vmapVec[0];
    }
    return sum / float(info->numPnts);
}

void fillSizeWeights(int32_t targetCount, const WeightMapCatalog &catalog, int32_t sizeWeightMapIndex) {
    releaseSizeWeights();
    sizeWeightTable.assign(targetCount > 0 ? std::size_t(targetCount) : 0, 1.0);
    const char *name = catalog.weightMapAt(sizeWeightMapIndex);
    if (!name) return;
    for (std::size_t i = 0; i < sizeWeightTable.size(); ++i)
        sizeWeightTable[i] = catalog.meanPolyWeight(targetPolyTable.records[i].polyId, name);
}

void releaseSizeWeights() { std::vector<double>().swap(sizeWeightTable); }
