// A clone copies each background point once, with its values in the UV, weight, morph and
// selection maps under the same names (a morph map gets its suffix only when the user asks for
// numbered morph maps, and such maps are simply not sized ahead). So the run adds clones times
// the background's counts; maps of the same name in several background layers add up.
#include "cli/expected_additions.h"

#include "host/api/types.h"

namespace strewel::cli {

AdditionEstimate expectedAdditions(const Scene &scene, const std::vector<int> &background,
                                   const BackgroundSize &size, int64_t clones) {
    AdditionEstimate estimate;
    uint64_t count = clones > 0 ? uint64_t(clones) : 0;
    estimate.points = count * size.points;
    estimate.polygons = count * size.polygons;
    estimate.corners = count * size.corners;
    const uint32_t copied[] = {LWVMAP_TXUV, LWVMAP_WGHT, LWVMAP_MORF, LWVMAP_MNVW, LWVMAP_SPOT};
    for (int number : background) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (const VMap &map : layer->vmaps) {
            bool carried = false;
            for (uint32_t type : copied) carried = carried || map.type == type;
            if (!carried || map.entryCount() == 0) continue;
            AdditionEstimate::MapValues *into = nullptr;
            for (AdditionEstimate::MapValues &m : estimate.mapValues)
                if (m.type == map.type && m.name == map.name) into = &m;
            if (!into) into = &estimate.mapValues.emplace_back(AdditionEstimate::MapValues{map.type, map.name, 0});
            into->entries += count * map.entryCount();
        }
    }
    return estimate;
}

} // namespace strewel::cli
