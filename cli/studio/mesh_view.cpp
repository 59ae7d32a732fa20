#include "cli/studio/mesh_view.h"

#include "cli/studio/surface_colours.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace strewel::studio {

namespace {

// Marks an entry not yet filled, both in a group's point slots and in the surface table.
const uint32_t kUnused = 0xFFFFFFFFu;
const uint32_t kWeight = 0x57474854u; // "WGHT"

// The page reads the arrays in place as little-endian, which is this machine's order too.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the view's buffer is written as the machine holds it");

// Which vertex of which group each point of the layer being encoded became: a group's id + 1
// (0: none) in the high half, the vertex in the low half. One table for the layer, made once as
// the layer is reached: a table of the layer's size for every group cost a preview of 20,000
// clones (26 groups on an 840,000-point layer) 87 MB cleared, most of its encoding time.
struct PointOwners {
    std::vector<uint64_t> of;
    void reset(size_t points) { of.assign(points, 0); }
};

// One group's triangles. A point is copied once per group and layer, so polygons sharing a point
// share the vertex: the first group to meet a point owns its entry in PointOwners, and another
// group that meets it while it is owned keeps its own vertex for it aside (`shared`, few: the
// points on the borders between groups). A full group gives its entries up, so the next one of
// its role and surface owns them in turn.
struct GroupBuilder {
    MeshGroup role = MeshGroup::Foreground;
    uint32_t surface = kNoSurface;
    uint64_t owner = 0; // this group's id + 1, shifted to the high half
    std::vector<float> positions;
    std::vector<uint32_t> indexes;
    std::vector<uint64_t> edges; // the polygons' own edges (no fan diagonals), smaller index high
    std::vector<MeshView::Source> sources;
    std::vector<uint32_t> points; // the layer's point each vertex shows, for giving entries up
    std::unordered_map<uint32_t, uint32_t> shared;
    size_t sharedLayer = SIZE_MAX;

    uint32_t vertex(PointOwners &owners, const Layer &layer, uint32_t layerIndex, uint32_t point) {
        uint64_t &entry = owners.of[point];
        if ((entry & ~uint64_t(0xFFFFFFFFu)) == owner) return uint32_t(entry);
        if (sharedLayer != layerIndex) {
            shared.clear();
            sharedLayer = layerIndex;
        }
        if (!shared.empty()) {
            auto found = shared.find(point);
            if (found != shared.end()) return found->second;
        }
        uint32_t v = uint32_t(positions.size() / 3);
        const Position &p = layer.points[point];
        positions.push_back(float(p.x));
        positions.push_back(float(p.y));
        positions.push_back(float(p.z));
        points.push_back(point);
        // Only the foreground's own vertices are followed by per-point values.
        if (role == MeshGroup::Foreground || role == MeshGroup::Selected) sources.push_back({layerIndex, point});
        if (entry == 0)
            entry = owner | v;
        else
            shared.emplace(point, v);
        return v;
    }

    // Full: the points it owns are free for the next group of its role and surface.
    void giveUp(PointOwners &owners) {
        for (uint32_t point : points)
            if (point < owners.of.size() && (owners.of[point] & ~uint64_t(0xFFFFFFFFu)) == owner) owners.of[point] = 0;
        std::vector<uint32_t>().swap(points);
        shared.clear();
    }

    void addPolygon(PointOwners &owners, const Layer &layer, uint32_t layerIndex, const Polygon &poly) {
        const uint32_t *pts = layer.pointsOf(poly);
        uint32_t first = vertex(owners, layer, layerIndex, pts[0]);
        for (uint32_t k = 1; k + 1 < poly.pointCount; ++k) {
            indexes.push_back(first);
            indexes.push_back(vertex(owners, layer, layerIndex, pts[k]));
            indexes.push_back(vertex(owners, layer, layerIndex, pts[k + 1]));
        }
        if (role != MeshGroup::Foreground && role != MeshGroup::Selected) return;
        // The outline and the wireframe follow the polygons, so a quad reads as a quad.
        for (uint32_t k = 0; k < poly.pointCount; ++k) {
            uint32_t a = vertex(owners, layer, layerIndex, pts[k]);
            uint32_t b = vertex(owners, layer, layerIndex, pts[(k + 1) % poly.pointCount]);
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

// A group's vertex indexes take two bytes each where its vertices allow (every group of
// kGroupVertices or fewer), which is a third of the buffer of a big preview less to encode, send
// and upload; a group holding one polygon of more points takes four.
uint32_t indexBytes(const GroupBuilder &g) { return g.positions.size() / 3 <= 0x10000 ? 2 : 4; }

size_t padded(size_t bytes) { return (bytes + 3) / 4 * 4; }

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

    // With the tags A, B, A, the first and third give the same number. The search by name runs
    // once per tag, and later polygons read the stored answer. A tag outside the list means no
    // surface.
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

MeshView encodeMeshView(const Scene &scene, const ViewLayers &layers, std::string room) {
    SurfaceTable surfaces(scene);
    std::vector<GroupBuilder> groups;
    std::map<std::pair<uint32_t, uint32_t>, size_t> groupOf; // (role, surface) -> group
    PointOwners owners;
    // The group a polygon of `points` points goes to: the open one of its role and surface, or a
    // new one when that would pass kGroupVertices.
    auto group = [&](MeshGroup role, uint32_t surface, uint32_t points) -> GroupBuilder & {
        auto found = groupOf.emplace(std::make_pair(uint32_t(role), surface), groups.size());
        if (!found.second && groups[found.first->second].positions.size() / 3 + points > kGroupVertices) {
            groups[found.first->second].giveUp(owners); // full: it takes no more points
            found.first->second = groups.size();
        }
        if (found.first->second == groups.size()) {
            groups.emplace_back();
            groups.back().role = role;
            groups.back().surface = surface;
            groups.back().owner = uint64_t(groups.size()) << 32;
        }
        return groups[found.first->second];
    };
    int cloneLayer = layers.foreground.empty() ? -1 : layers.foreground.front();
    for (size_t l = 0; l < scene.layers.size(); ++l) {
        const Layer &layer = scene.layers[l];
        bool fg = contains(layers.foreground, layer.number);
        if (!fg && !contains(layers.background, layer.number)) continue;
        owners.reset(layer.points.size());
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
            groups[last].addPolygon(owners, layer, uint32_t(l), poly);
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const GroupBuilder &a, const GroupBuilder &b) {
        return uint32_t(a.role) < uint32_t(b.role);
    });

    MeshView view;
    std::string &out = view.bytes;
    out = std::move(room);
    out.clear();
    std::vector<SurfaceColour> colours = surfaceColours(scene, surfaces.names());
    // The whole buffer is asked for once, at its final size, and each array written into it once:
    // growing it group by group copied tens of megabytes several times over, into fresh memory.
    size_t total = 12 + 4;
    for (const SurfaceColour &c : colours) total += 4 + (c.name.size() + 3) / 4 * 4 + 16;
    for (GroupBuilder &g : groups) {
        g.uniqueEdges();
        total += 24 + g.positions.size() * 4 + padded((g.indexes.size() + g.edges.size() * 2) * indexBytes(g));
    }
    out.reserve(total);
    out = "STRW";
    putWord(out, 4);
    putWord(out, uint32_t(colours.size()));
    for (const SurfaceColour &c : colours) {
        putWord(out, uint32_t(c.name.size()));
        out += c.name;
        out.append((4 - c.name.size() % 4) % 4, '\0');
        for (float f : c.rgb) putFloat(out, f);
        putWord(out, c.fromObject ? 1 : 0);
    }
    putWord(out, uint32_t(groups.size()));
    std::vector<uint16_t> narrow;
    for (GroupBuilder &g : groups) {
        uint32_t width = indexBytes(g);
        putWord(out, uint32_t(g.role));
        putWord(out, g.surface);
        putWord(out, uint32_t(g.positions.size() / 3));
        putWord(out, uint32_t(g.indexes.size()));
        putWord(out, uint32_t(g.edges.size() * 2));
        putWord(out, width);
        out.append(reinterpret_cast<const char *>(g.positions.data()), g.positions.size() * 4);
        // The edges as pairs after the triangles, each pair smaller index first as sorted.
        std::vector<uint32_t> &all = g.indexes;
        all.reserve(all.size() + g.edges.size() * 2);
        for (uint64_t e : g.edges) {
            all.push_back(uint32_t(e >> 32));
            all.push_back(uint32_t(e));
        }
        if (width == 2) {
            narrow.assign(all.begin(), all.end());
            out.append(reinterpret_cast<const char *>(narrow.data()), narrow.size() * 2);
        } else {
            out.append(reinterpret_cast<const char *>(all.data()), all.size() * 4);
        }
        out.append(padded(all.size() * width) - all.size() * width, '\0');
        if (g.role == MeshGroup::Foreground || g.role == MeshGroup::Selected)
            view.foregroundVertices.insert(view.foregroundVertices.end(), g.sources.begin(), g.sources.end());
    }
    return view;
}

size_t cloneStrideFor(uint64_t clones, uint64_t pointsPerClone, uint64_t pointBudget) {
    uint64_t points = clones * pointsPerClone;
    if (points <= pointBudget || pointBudget == 0) return 1;
    // Rounds up so that the clones kept come close to the budget: 1,000 clones of 50 points
    // against 20,000 gives a stride of 3, hence 334 clones and 16,700 points. A budget of zero
    // means no thinning.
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
    // Looks the map up once per layer, not once per vertex.
    for (size_t l = 0; l < scene.layers.size(); ++l) mapOfLayer[l] = scene.layers[l].findVMap(kWeight, name);
    std::vector<float> values(vertices.size(), 0.0f);
    for (size_t v = 0; v < vertices.size(); ++v) {
        // A vertex whose layer lacks the map, or whose point has no value in it, keeps the 0 set
        // above, so the result has one float for each vertex given.
        const VMap *map = vertices[v].layer < mapOfLayer.size() ? mapOfLayer[vertices[v].layer] : nullptr;
        const float *value = map && map->dimension >= 1 ? map->get(vertices[v].point) : nullptr;
        if (value) values[v] = *value;
    }
    std::string out(values.size() * 4, '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

} // namespace strewel::studio
