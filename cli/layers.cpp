// Layers and selection. A background from another file is copied into the scene as extra
// layers, because the host (like Modeler) clones from layers of the object being edited;
// the copies are dropped again before the result is written.
#include "cli/layers.h"

#include "host/services/closest_labels.h"
#include "host/services/panel_units.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace strewel::cli {

namespace {

// Settles which layers a run reads and edits, carries layers and surface chunks from one Scene
// into another, and marks foreground polygons as selected. Layers are known here by their stored
// number, one below the typed one, and no state outlives a call: changes go into the scene passed
// in. missingLayers is the function that reports an absent number; the copying and selecting
// functions skip it silently. The numbers adoptLayers gives back are what dropLayers needs to undo
// the copy, while adoptSurfaces wants the layer numbers of the other scene.
const uint32_t kSurfChunk = 0x53555246u; // "SURF"

std::string joinNumbers(const std::vector<int> &numbers) {
    std::string out;
    for (int n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

// A surface chunk starts with the surface's name, a zero-ended string.
std::string surfaceChunkName(const RawChunk &chunk) {
    // Without a zero byte the search ends at the end of the data, so the whole chunk becomes the
    // name and nothing past it is read.
    auto end = std::find(chunk.data.begin(), chunk.data.end(), uint8_t(0));
    return std::string(chunk.data.begin(), end);
}

// Objects read from LWO3 and from the oldest forms keep surface descriptions in layouts of their
// own; every other object keeps them in LWO2's (the glTF reader writes its materials so, and an
// OBJ has none), so descriptions move between any two of those.
int surfaceLayout(uint32_t form) {
    if (form == 0x4C574F33u) return 3;                       // LWO3
    if (form == 0x4C574F42u || form == 0x4C574C4Fu) return 1; // LWOB, LWLO
    return 2;
}

// Tag indexes of another scene as indexes of this one, adding the names it lacks. Names are
// found through a hash built once and each tag is mapped once, so an object of many surfaces
// costs linear time. The first tag of a name is taken, as Scene::tagIndex does.
class TagRemap {
public:
    TagRemap(Scene &scene, const Scene &other) : scene_(scene), other_(other), mapped_(other.tags.size(), kNotYet) {
        // emplace leaves an existing entry alone, which is what makes the lowest index win for a
        // repeated name.
        for (size_t i = 0; i < scene.tags.size(); ++i) indexOf_.emplace(scene.tags[i], int32_t(i));
    }

    int32_t operator()(int32_t tag) {
        // A tag outside the other scene's list becomes -1, which selectForeground and tagNamesUsed
        // pass over.
        if (tag < 0 || size_t(tag) >= other_.tags.size()) return -1;
        int32_t &mapped = mapped_[size_t(tag)];
        if (mapped == kNotYet) {
            const std::string &name = other_.tags[size_t(tag)];
            // Offers the next free index for the name. With 3 tags in the scene, a new name gets
            // 3, which equals the list's size, so it is appended and lands at 3; a known name
            // comes back with its older index, say 1, and nothing is appended.
            auto found = indexOf_.emplace(name, int32_t(scene_.tags.size())).first;
            if (size_t(found->second) == scene_.tags.size()) scene_.tags.push_back(name);
            mapped = found->second;
        }
        return mapped;
    }

private:
    static constexpr int32_t kNotYet = -2;
    // Both scenes are held by reference and must outlive the remap. The scene's names are hashed
    // once, so nothing else may change its tag list meanwhile.
    Scene &scene_;
    const Scene &other_;
    std::vector<int32_t> mapped_;
    std::unordered_map<std::string, int32_t> indexOf_;
};

} // namespace

std::vector<int> storedLayerNumbers(const std::vector<int> &userNumbers) {
    std::vector<int> stored;
    for (int n : userNumbers) stored.push_back(n - 1);
    return stored;
}

// For stored numbers 1 and 4 and a scene holding 0 and 1, the text reads: background layer 5 not
// in "rocks.lwo", which has layers 1, 2.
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

// Keeps two minima in one pass, with -1 for not found yet. Layers 0 (empty), 2 and 1 (both with
// points) give 0 and 1, so the answer is 1.
int defaultForeground(const Scene &scene) {
    int lowest = -1, lowestWithPoints = -1;
    for (const Layer &layer : scene.layers) {
        if (lowest < 0 || layer.number < lowest) lowest = layer.number;
        if (!layer.points.empty() && (lowestWithPoints < 0 || layer.number < lowestWithPoints))
            lowestWithPoints = layer.number;
    }
    return lowestWithPoints >= 0 ? lowestWithPoints : lowest;
}

int defaultBackground(const Scene &scene, const std::vector<int> &foreground) {
    // The pivot is the first number listed, not the smallest. With foreground 2, 0 and points in
    // layers 0 to 3, layer 1 falls below and 3 above, so 3 is chosen. An empty foreground puts
    // every layer from 0 up above.
    int first = foreground.empty() ? -1 : foreground.front();
    int above = -1, below = -1;
    for (const Layer &layer : scene.layers) {
        if (layer.points.empty() || std::count(foreground.begin(), foreground.end(), layer.number) > 0) continue;
        int &best = layer.number > first ? above : below;
        if (best < 0 || layer.number < best) best = layer.number;
    }
    return above >= 0 ? above : below;
}

std::vector<int> layersWithPoints(const Scene &scene) {
    std::vector<int> numbers;
    for (const Layer &layer : scene.layers)
        if (!layer.points.empty()) numbers.push_back(layer.number);
    return numbers;
}

std::vector<int> adoptLayers(Scene &scene, const Scene &other, const std::vector<int> &otherLayers) {
    // One past the highest number in use, or 0 for an empty scene; gaps are not filled, so layers
    // 1 and 4 lead to 5.
    int next = 0;
    for (const Layer &layer : scene.layers) next = std::max(next, layer.number + 1);

    std::vector<int> adopted;
    TagRemap remapTag(scene, other);
    for (int number : otherLayers) {
        const Layer *source = other.findLayer(number);
        // Skipped numbers make the result shorter than the request, so the two lists cannot be
        // paired by position.
        if (!source) continue;
        Layer copy = *source;
        copy.number = next++;
        copy.parent = -1;
        copy.hasParent = false;
        for (Polygon &poly : copy.polygons) {
            poly.surface = remapTag(poly.surface);
            poly.part = remapTag(poly.part);
        }
        scene.layers.push_back(std::move(copy));
        adopted.push_back(scene.layers.back().number);
    }
    return adopted;
}

// Removes layers only, keeping the order of the rest. Tag names and surface chunks brought in with
// them stay in the scene.
void dropLayers(Scene &scene, const std::vector<int> &numbers) {
    auto adopted = [&](const Layer &layer) {
        return std::find(numbers.begin(), numbers.end(), layer.number) != numbers.end();
    };
    scene.layers.erase(std::remove_if(scene.layers.begin(), scene.layers.end(), adopted), scene.layers.end());
}

void adoptSurfaces(Scene &scene, const Scene &other, const std::vector<int> &otherLayers) {
    if (surfaceLayout(scene.sourceForm) != surfaceLayout(other.sourceForm)) return;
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

namespace {

// The names a rule picks among those the layers use: its own spelling when a polygon uses it,
// otherwise every name that differs from it only in case ("grass" for "Grass").
std::vector<std::string> namesPicked(const std::vector<std::string> &used, const std::string &name) {
    if (std::find(used.begin(), used.end(), name) != used.end()) return {name};
    std::vector<std::string> picked;
    std::string lowered = panel_units::lowerCase(name);
    for (const std::string &other : used)
        if (panel_units::lowerCase(other) == lowered) picked.push_back(other);
    return picked;
}

} // namespace

size_t selectForeground(Scene &scene, const std::vector<int> &layers, const std::vector<SelectRule> &rules) {
    // Which tag indexes each kind of rule picks, compared by text: a file may list the same name
    // twice in its tag strings.
    std::vector<char> surfacePicked(scene.tags.size(), 0), partPicked(scene.tags.size(), 0);
    for (auto by : {SelectRule::By::Surface, SelectRule::By::Part}) {
        bool asked = std::any_of(rules.begin(), rules.end(), [&](const SelectRule &rule) { return rule.by == by; });
        if (!asked) continue;
        std::vector<std::string> used = tagNamesUsed(scene, layers, by);
        std::unordered_set<std::string> names;
        for (const SelectRule &rule : rules)
            if (rule.by == by)
                for (const std::string &name : namesPicked(used, rule.name)) names.insert(name);
        std::vector<char> &picked = by == SelectRule::By::Surface ? surfacePicked : partPicked;
        for (size_t tag = 0; tag < scene.tags.size(); ++tag) picked[tag] = names.count(scene.tags[tag]) ? 1 : 0;
    }
    auto pickedBy = [&](const std::vector<char> &picked, int32_t tag) {
        return tag >= 0 && size_t(tag) < picked.size() && picked[size_t(tag)];
    };
    size_t selected = 0;
    for (int number : layers) {
        Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (Polygon &poly : layer->polygons) {
            bool pick = rules.empty() || pickedBy(surfacePicked, poly.surface) || pickedBy(partPicked, poly.part);
            poly.selected = pick;
            selected += pick ? 1 : 0;
        }
    }
    return selected;
}

std::string selectionRefusal(const Scene &scene, const std::vector<int> &layers, const std::vector<SelectRule> &rules) {
    std::string refusals, lists;
    for (auto by : {SelectRule::By::Surface, SelectRule::By::Part}) {
        std::string list;
        for (const std::string &name : tagNamesUsed(scene, layers, by))
            list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
        lists += std::string(by == SelectRule::By::Surface ? "surfaces: " : "; parts: ") + (list.empty() ? "none" : list);
    }
    for (const SelectRule &rule : rules) {
        std::vector<std::string> used = tagNamesUsed(scene, layers, rule.by);
        if (!namesPicked(used, rule.name).empty()) continue;
        const char *kind = rule.by == SelectRule::By::Surface ? "surface" : "part";
        std::string line = "--select " + std::string(kind) + ":" + rule.name + " picks no foreground polygon: none has the " +
                           kind + " \"" + rule.name + "\"";
        std::vector<std::string> near = closestLabels(rule.name, used);
        for (size_t i = 0; i < near.size(); ++i)
            line += (i == 0 ? "; did you mean \"" : i + 1 == near.size() ? "\" or \"" : "\", \"") + near[i] +
                    (i + 1 == near.size() ? "\"?" : "");
        refusals += (refusals.empty() ? "" : "\n") + line + " (" + lists + ")";
    }
    return refusals;
}

std::vector<std::string> tagNamesUsed(const Scene &scene, const std::vector<int> &layers, SelectRule::By by) {
    std::vector<std::string> names;
    // Checking the index first spares hashing a string for each polygon; the second set is still
    // needed because two indexes may carry the same text.
    std::unordered_set<int32_t> seen; // tag indexes already looked at
    std::unordered_set<std::string> listed;
    for (int number : layers) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (const Polygon &poly : layer->polygons) {
            int32_t tag = by == SelectRule::By::Surface ? poly.surface : poly.part;
            if (tag < 0 || size_t(tag) >= scene.tags.size() || !seen.insert(tag).second) continue;
            const std::string &name = scene.tags[size_t(tag)];
            if (listed.insert(name).second) names.push_back(name);
        }
    }
    return names;
}

} // namespace strewel::cli
