// Layers and selection. A background from another file is copied into the scene as extra
// layers, because the host (like Modeler) clones from layers of the object being edited;
// the copies are dropped again before the result is written.
#include "cli/layers.h"

#include <algorithm>
#include <set>

namespace strewel::cli {

namespace {

const uint32_t kSurfChunk = 0x53555246u; // "SURF"

std::string joinNumbers(const std::vector<int> &numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

// A surface chunk starts with the surface's name, a zero-ended string.
std::string surfaceChunkName(const RawChunk &chunk) {
    auto end = std::find(chunk.data.begin(), chunk.data.end(), uint8_t(0));
    return std::string(chunk.data.begin(), end);
}

int32_t remapTag(Scene &scene, const Scene &other, int32_t tag) {
    if (tag < 0 || size_t(tag) >= other.tags.size()) return -1;
    return scene.tagIndex(other.tags[size_t(tag)]);
}

} // namespace

std::vector<int> storedLayerNumbers(const std::vector<int> &userNumbers) {
    std::vector<int> stored;
    for (int n : userNumbers) stored.push_back(n - 1);
    return stored;
}

std::string missingLayers(const Scene &scene, const std::vector<int> &stored, const std::string &what,
                          const std::string &file) {
    std::vector<int> missing;
    for (int n : stored)
        if (!scene.findLayer(n)) missing.push_back(n + 1);
    if (missing.empty()) return "";
    std::vector<int> present;
    for (const Layer &layer : scene.layers) present.push_back(layer.number + 1);
    std::sort(present.begin(), present.end());
    std::string has = present.empty()       ? "which has no layer"
                      : present.size() == 1 ? "which has layer " + joinNumbers(present)
                                            : "which has layers " + joinNumbers(present);
    return what + " layer" + (missing.size() > 1 ? "s " : " ") + joinNumbers(missing) + " not in \"" + file +
           "\", " + has;
}

std::vector<int> layersWithPoints(const Scene &scene) {
    std::vector<int> numbers;
    for (const Layer &layer : scene.layers)
        if (!layer.points.empty()) numbers.push_back(layer.number);
    return numbers;
}

std::vector<int> adoptLayers(Scene &scene, const Scene &other, const std::vector<int> &otherLayers) {
    int next = 0;
    for (const Layer &layer : scene.layers) next = std::max(next, layer.number + 1);

    std::vector<int> adopted;
    for (int number : otherLayers) {
        const Layer *source = other.findLayer(number);
        if (!source) continue;
        Layer copy = *source;
        copy.number = next++;
        copy.parent = -1;
        copy.hasParent = false;
        for (Polygon &poly : copy.polygons) {
            poly.surface = remapTag(scene, other, poly.surface);
            poly.part = remapTag(scene, other, poly.part);
        }
        scene.layers.push_back(std::move(copy));
        adopted.push_back(scene.layers.back().number);
    }
    return adopted;
}

void dropLayers(Scene &scene, const std::vector<int> &numbers) {
    auto adopted = [&](const Layer &layer) {
        return std::find(numbers.begin(), numbers.end(), layer.number) != numbers.end();
    };
    scene.layers.erase(std::remove_if(scene.layers.begin(), scene.layers.end(), adopted), scene.layers.end());
}

void adoptSurfaces(Scene &scene, const Scene &other, const std::vector<int> &otherLayers) {
    if (scene.sourceForm != other.sourceForm) return;
    std::set<std::string> described;
    for (const Scene::CarriedChunk &carried : scene.carried)
        if (carried.chunk.id == kSurfChunk) described.insert(surfaceChunkName(carried.chunk));
    std::set<std::string> used;
    for (const std::string &name : tagNamesUsed(other, otherLayers, SelectRule::By::Surface)) used.insert(name);

    for (const Scene::CarriedChunk &carried : other.carried) {
        if (carried.chunk.id != kSurfChunk) continue;
        std::string name = surfaceChunkName(carried.chunk);
        if (!used.count(name) || described.count(name)) continue;
        Scene::CarriedChunk copy = carried;
        copy.afterLayer = int(scene.layers.size()) - 1;
        scene.carried.push_back(std::move(copy));
        described.insert(name);
    }
}

size_t selectForeground(Scene &scene, const std::vector<int> &layers, const std::vector<SelectRule> &rules) {
    size_t selected = 0;
    for (int number : layers) {
        Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (Polygon &poly : layer->polygons) {
            bool pick = rules.empty();
            for (const SelectRule &rule : rules) {
                int32_t tag = rule.by == SelectRule::By::Surface ? poly.surface : poly.part;
                // Compared by text: a file may list the same name twice in its tag strings.
                if (tag >= 0 && size_t(tag) < scene.tags.size() && scene.tags[size_t(tag)] == rule.name) pick = true;
            }
            poly.selected = pick;
            selected += pick ? 1 : 0;
        }
    }
    return selected;
}

std::vector<std::string> tagNamesUsed(const Scene &scene, const std::vector<int> &layers, SelectRule::By by) {
    std::vector<std::string> names;
    for (int number : layers) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (const Polygon &poly : layer->polygons) {
            int32_t tag = by == SelectRule::By::Surface ? poly.surface : poly.part;
            if (tag < 0 || size_t(tag) >= scene.tags.size()) continue;
            const std::string &name = scene.tags[size_t(tag)];
            if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
        }
    }
    return names;
}

} // namespace strewel::cli
