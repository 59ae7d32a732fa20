#include "cli/studio/mesh_view.h"

#include "cli/studio/surface_colours.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace strewel::studio {

namespace {

const uint32_t kUnused = 0xFFFFFFFFu;
const uint32_t kWeight = 0x57474854u; // "WGHT"

// The page reads the arrays in place as little-endian, which is this machine's order too.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the view's buffer is written as the machine holds it");

// One group's triangles. A point is copied once per group and layer: `slot` maps the layer's
// point index to its vertex in the group, so polygons sharing a point share the vertex. The
// map is made when the group first meets a layer, so a group pays only for the layers it is in.
struct GroupBuilder {
    MeshGroup role = MeshGroup::Foreground;
    uint32_t surface = kNoSurface;
    std::vector<float> positions;
    std::vector<uint32_t> indexes;
    std::vector<uint64_t> edges; // the polygons' own edges (no fan diagonals), smaller index high
    std::vector<MeshView::Source> sources;
    std::vector<uint32_t> slot;
    size_t slotLayer = SIZE_MAX;

    uint32_t vertex(const Layer &layer, uint32_t layerIndex, uint32_t point) {
        if (slotLayer != layerIndex) {
            slot.assign(layer.points.size(), kUnused);
            slotLayer = layerIndex;
        }
        if (slot[point] == kUnused) {
            slot[point] = uint32_t(positions.size() / 3);
            const Position &p = layer.points[point];
            positions.push_back(float(p.x));
            positions.push_back(float(p.y));
            positions.push_back(float(p.z));
            // Only the foreground's own vertices are followed by per-point values.
            if (role == MeshGroup::Foreground || role == MeshGroup::Selected) sources.push_back({layerIndex, point});
        }
        return slot[point];
    }

    void addPolygon(const Layer &layer, uint32_t layerIndex, const Polygon &poly) {
        const uint32_t *pts = layer.pointsOf(poly);
        uint32_t first = vertex(layer, layerIndex, pts[0]);
        for (uint32_t k = 1; k + 1 < poly.pointCount; ++k) {
            indexes.push_back(first);
            indexes.push_back(vertex(layer, layerIndex, pts[k]));
            indexes.push_back(vertex(layer, layerIndex, pts[k + 1]));
        }
        if (role != MeshGroup::Foreground && role != MeshGroup::Selected) return;
        // The outline and the wireframe follow the polygons, so a quad reads as a quad.
        for (uint32_t k = 0; k < poly.pointCount; ++k) {
            uint32_t a = slot[pts[k]], b = slot[pts[(k + 1) % poly.pointCount]];
            if (a != b) edges.push_back(a < b ? uint64_t(a) << 32 | b : uint64_t(b) << 32 | a);
        }
    }

    // An edge two polygons share is drawn once.
    void uniqueEdges() {
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    }
};

void putWord(std::string &out, uint32_t word) {
    char bytes[4] = {char(word & 0xFF), char((word >> 8) & 0xFF), char((word >> 16) & 0xFF), char(word >> 24)};
    out.append(bytes, 4);
}

void putFloat(std::string &out, float value) {
    uint32_t word;
    std::memcpy(&word, &value, sizeof word);
    putWord(out, word);
}

bool contains(const std::vector<int> &list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

bool drawable(const Layer &layer, const Polygon &poly) {
    if (poly.pointCount < 3) return false;
    const uint32_t *pts = layer.pointsOf(poly);
    for (uint32_t k = 0; k < poly.pointCount; ++k)
        if (pts[k] >= layer.points.size()) return false; // a damaged polygon is left out, not drawn wrong
    return true;
}

// Surfaces by name (a file may list one name twice in its tags), numbered as first met.
class SurfaceTable {
public:
    explicit SurfaceTable(const Scene &scene) : scene_(scene), ofTag_(scene.tags.size(), kUnused) {}

    uint32_t of(int32_t tag) {
        if (tag < 0 || size_t(tag) >= scene_.tags.size()) return kNoSurface;
        uint32_t &known = ofTag_[size_t(tag)];
        if (known == kUnused) {
            const std::string &name = scene_.tags[size_t(tag)];
            auto found = std::find(names_.begin(), names_.end(), name);
            known = uint32_t(found - names_.begin());
            if (found == names_.end()) names_.push_back(name);
        }
        return known;
    }
    const std::vector<std::string> &names() const { return names_; }

private:
    const Scene &scene_;
    std::vector<uint32_t> ofTag_;
    std::vector<std::string> names_;
};

} // namespace

MeshView encodeMeshView(const Scene &scene, const ViewLayers &layers) {
    SurfaceTable surfaces(scene);
    std::vector<GroupBuilder> groups;
    std::map<std::pair<uint32_t, uint32_t>, size_t> groupOf; // (role, surface) -> group
    // The group a polygon of `points` points goes to: the open one of its role and surface, or a
    // new one when that would pass kGroupVertices.
    auto group = [&](MeshGroup role, uint32_t surface, uint32_t points) -> GroupBuilder & {
        auto found = groupOf.emplace(std::make_pair(uint32_t(role), surface), groups.size());
        if (!found.second && groups[found.first->second].positions.size() / 3 + points > kGroupVertices) {
            std::vector<uint32_t>().swap(groups[found.first->second].slot); // full: it takes no more points
            found.first->second = groups.size();
        }
        if (found.first->second == groups.size()) {
            groups.emplace_back();
            groups.back().role = role;
            groups.back().surface = surface;
        }
        return groups[found.first->second];
    };
    int cloneLayer = layers.foreground.empty() ? -1 : layers.foreground.front();
    for (size_t l = 0; l < scene.layers.size(); ++l) {
        const Layer &layer = scene.layers[l];
        bool fg = contains(layers.foreground, layer.number);
        if (!fg && !contains(layers.background, layer.number)) continue;
        size_t last = SIZE_MAX; // neighbouring polygons mostly share a group
        for (size_t i = 0; i < layer.polygons.size(); ++i) {
            const Polygon &poly = layer.polygons[i];
            if (!drawable(layer, poly)) continue;
            bool clone = layer.number == cloneLayer && i >= layers.firstClonePolygon;
            if (clone && layers.polygonsPerClone && layers.cloneStride > 1 &&
                (i - layers.firstClonePolygon) / layers.polygonsPerClone % layers.cloneStride != 0)
                continue;
            MeshGroup role = !fg    ? MeshGroup::Background
                             : clone ? MeshGroup::Clones
                             : poly.selected ? MeshGroup::Selected
                                             : MeshGroup::Foreground;
            uint32_t surface = surfaces.of(poly.surface);
            if (last == SIZE_MAX || groups[last].role != role || groups[last].surface != surface ||
                groups[last].positions.size() / 3 + poly.pointCount > kGroupVertices) {
                GroupBuilder &open = group(role, surface, poly.pointCount); // may move `groups`
                last = size_t(&open - groups.data());
            }
            groups[last].addPolygon(layer, uint32_t(l), poly);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const GroupBuilder &a, const GroupBuilder &b) {
        return uint32_t(a.role) < uint32_t(b.role);
    });

    MeshView view;
    std::string &out = view.bytes;
    out = "STRW";
    putWord(out, 3);
    std::vector<SurfaceColour> colours = surfaceColours(scene, surfaces.names());
    putWord(out, uint32_t(colours.size()));
    for (const SurfaceColour &c : colours) {
        putWord(out, uint32_t(c.name.size()));
        out += c.name;
        out.append((4 - c.name.size() % 4) % 4, '\0');
        for (float f : c.rgb) putFloat(out, f);
        putWord(out, c.fromObject ? 1 : 0);
    }
    putWord(out, uint32_t(groups.size()));
    for (GroupBuilder &g : groups) {
        g.uniqueEdges();
        putWord(out, uint32_t(g.role));
        putWord(out, g.surface);
        putWord(out, uint32_t(g.positions.size() / 3));
        putWord(out, uint32_t(g.indexes.size()));
        putWord(out, uint32_t(g.edges.size() * 2));
        size_t at = out.size();
        out.resize(at + g.positions.size() * 4 + g.indexes.size() * 4 + g.edges.size() * 8);
        std::memcpy(&out[at], g.positions.data(), g.positions.size() * 4);
        at += g.positions.size() * 4;
        std::memcpy(&out[at], g.indexes.data(), g.indexes.size() * 4);
        at += g.indexes.size() * 4;
        for (uint64_t e : g.edges) {
            uint32_t pair[2] = {uint32_t(e >> 32), uint32_t(e)};
            std::memcpy(&out[at], pair, 8);
            at += 8;
        }
        if (g.role == MeshGroup::Foreground || g.role == MeshGroup::Selected)
            view.foregroundVertices.insert(view.foregroundVertices.end(), g.sources.begin(), g.sources.end());
    }
    return view;
}

size_t cloneStrideFor(uint64_t clones, uint64_t pointsPerClone, uint64_t pointBudget) {
    uint64_t points = clones * pointsPerClone;
    if (points <= pointBudget || pointBudget == 0) return 1;
    return size_t((points + pointBudget - 1) / pointBudget);
}

std::vector<std::string> weightMapNames(const Scene &scene, const std::vector<int> &layers) {
    std::vector<std::string> names;
    for (int number : layers) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (const VMap &map : layer->vmaps)
            if (map.type == kWeight && map.dimension >= 1 &&
                std::find(names.begin(), names.end(), map.name) == names.end())
                names.push_back(map.name);
    }
    return names;
}

std::string weightValues(const Scene &scene, const std::vector<MeshView::Source> &vertices, const std::string &name) {
    std::vector<const VMap *> mapOfLayer(scene.layers.size(), nullptr);
    for (size_t l = 0; l < scene.layers.size(); ++l) mapOfLayer[l] = scene.layers[l].findVMap(kWeight, name);
    std::vector<float> values(vertices.size(), 0.0f);
    for (size_t v = 0; v < vertices.size(); ++v) {
        const VMap *map = vertices[v].layer < mapOfLayer.size() ? mapOfLayer[vertices[v].layer] : nullptr;
        const float *value = map && map->dimension >= 1 ? map->get(vertices[v].point) : nullptr;
        if (value) values[v] = *value;
    }
    std::string out(values.size() * 4, '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

} // namespace strewel::studio
