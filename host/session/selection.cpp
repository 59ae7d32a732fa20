// Marking the user's selection before a command runs. Only the listed layers change; in them a
// polygon is selected exactly when it matches, so a second call replaces the first one's choice.
#include "host/session/host_session.h"

#include <algorithm>

namespace strewel {

namespace {

template <class Match>
size_t selectWhere(Scene &scene, const std::vector<int> &layers, Match match) {
    size_t selected = 0;
    for (Layer &layer : scene.layers) {
        if (std::find(layers.begin(), layers.end(), layer.number) == layers.end()) continue;
        for (Polygon &poly : layer.polygons) {
            poly.selected = match(poly);
            selected += poly.selected ? 1 : 0;
        }
    }
    return selected;
}

} // namespace

void selectAll(Scene &scene, const std::vector<int> &layers) {
    selectWhere(scene, layers, [](const Polygon &) { return true; });
}

size_t selectBySurface(Scene &scene, const std::vector<int> &layers, const std::string &surface) {
    int32_t tag = scene.findTag(surface);
    return selectWhere(scene, layers, [tag](const Polygon &p) { return tag >= 0 && p.surface == tag; });
}

size_t selectByPart(Scene &scene, const std::vector<int> &layers, const std::string &part) {
    int32_t tag = scene.findTag(part);
    return selectWhere(scene, layers, [tag](const Polygon &p) { return tag >= 0 && p.part == tag; });
}

} // namespace strewel
