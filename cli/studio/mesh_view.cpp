#include "cli/studio/mesh_view.h"

#include <algorithm>
#include <cstring>

namespace strewel::studio {

namespace {

// One group's triangles. A point is copied once per group and layer: `slot` maps the layer's
// point index to its vertex in the group, so polygons sharing a point share the vertex.
struct GroupBuilder {
    MeshGroup group = MeshGroup::Foreground;
    std::vector<float> positions;
    std::vector<uint32_t> indexes;
    std::vector<int64_t> slot;

    void startLayer(const Layer &layer) { slot.assign(layer.points.size(), -1); }

    uint32_t vertex(const Layer &layer, uint32_t point) {
        if (slot[point] < 0) {
            slot[point] = int64_t(positions.size() / 3);
            const Position &p = layer.points[point];
            positions.push_back(float(p.x));
            positions.push_back(float(p.y));
            positions.push_back(float(p.z));
        }
        return uint32_t(slot[point]);
    }

    void addPolygon(const Layer &layer, const Polygon &poly) {
        if (poly.pointCount < 3) return;
        const uint32_t *pts = layer.pointsOf(poly);
        for (uint32_t k = 0; k < poly.pointCount; ++k)
            if (pts[k] >= layer.points.size()) return; // a damaged polygon is left out, not drawn wrong
        uint32_t first = vertex(layer, pts[0]);
        for (uint32_t k = 1; k + 1 < poly.pointCount; ++k) {
            indexes.push_back(first);
            indexes.push_back(vertex(layer, pts[k]));
            indexes.push_back(vertex(layer, pts[k + 1]));
        }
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

} // namespace

std::string encodeMeshView(const Scene &scene, const ViewLayers &layers) {
    GroupBuilder groups[4];
    for (uint32_t g = 0; g < 4; ++g) groups[g].group = MeshGroup(g);
    int cloneLayer = layers.foreground.empty() ? -1 : layers.foreground.front();
    for (const Layer &layer : scene.layers) {
        bool fg = contains(layers.foreground, layer.number);
        if (!fg && !contains(layers.background, layer.number)) continue;
        for (GroupBuilder &g : groups) g.startLayer(layer);
        for (size_t i = 0; i < layer.polygons.size(); ++i) {
            const Polygon &poly = layer.polygons[i];
            MeshGroup which = !fg                                                  ? MeshGroup::Background
                              : layer.number == cloneLayer && i >= layers.firstClonePolygon ? MeshGroup::Clones
                              : poly.selected                                       ? MeshGroup::Selected
                                                                                    : MeshGroup::Foreground;
            groups[uint32_t(which)].addPolygon(layer, poly);
        }
    }

    std::string out = "STRW";
    putWord(out, 1);
    putWord(out, 4);
    for (const GroupBuilder &g : groups) {
        putWord(out, uint32_t(g.group));
        putWord(out, uint32_t(g.positions.size() / 3));
        putWord(out, uint32_t(g.indexes.size()));
        for (float f : g.positions) putFloat(out, f);
        for (uint32_t i : g.indexes) putWord(out, i);
    }
    return out;
}

} // namespace strewel::studio
