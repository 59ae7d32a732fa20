/*
 * Two scenes are walked in step and the first mismatch is returned as a short text, so a failing
 * test says where they part. sceneDifference pairs layers by position and hands each pair to
 * layerDifference, then compares the carried chunks if asked. Counts are compared before elements,
 * which keeps the indexes taken from one side valid on the other. Surfaces and parts are compared
 * by name through tagName, because equal scenes may number their tags differently.
 */
#include "tests/io/scene_compare.h"

#include <cstring>
#include <sstream>

namespace strewel::testing {

namespace {

// memcmp that accepts the null data pointer of an empty array.
bool sameBytes(const void *a, const void *b, size_t n) { return n == 0 || std::memcmp(a, b, n) == 0; }

std::string tagName(const Scene &s, int32_t tag, const char *none) {
    if (tag < 0) return none;
    return size_t(tag) < s.tags.size() ? s.tags[size_t(tag)] : "<bad tag>";
}

std::string layerDifference(const Scene &sa, const Layer &a, const Scene &sb, const Layer &b,
                            const CompareOptions &options) {
    std::ostringstream d;
    if (a.number != b.number) return "layer number";
    if (a.name != b.name) return "name";
    if (a.flags != b.flags) return "flags";
    // Floating-point data is compared by bytes throughout: 0 and -0 differ, while a NaN equals
    // another with the same bits.
    if (!sameBytes(&a.pivot, &b.pivot, sizeof a.pivot)) return "pivot";
    // The parent number counts only when both layers have one.
    if (a.hasParent != b.hasParent || (a.hasParent && a.parent != b.parent)) return "parent";
    if (a.points.size() != b.points.size()) return "point count";
    for (size_t i = 0; i < a.points.size(); ++i)
        if (!sameBytes(&a.points[i], &b.points[i], sizeof(Position))) return "point " + std::to_string(i);
    if (a.polygons.size() != b.polygons.size()) return "polygon count";
    for (size_t i = 0; i < a.polygons.size(); ++i) {
        const Polygon &p = a.polygons[i], &q = b.polygons[i];
        std::string which = "polygon " + std::to_string(i) + " ";
        if (p.type != q.type || p.flags != q.flags || p.pointCount != q.pointCount) return which + "type/flags/count";
        // The point counts were found equal just above, so p's count bounds both index lists.
        if (!sameBytes(a.pointsOf(p), b.pointsOf(q), sizeof(uint32_t) * p.pointCount)) return which + "points";
        if (tagName(sa, p.surface, "Default") != tagName(sb, q.surface, "Default")) return which + "surface";
        if (tagName(sa, p.part, "") != tagName(sb, q.part, "")) return which + "part";
    }
    if (a.otherTags.size() != b.otherTags.size()) return "other polygon tag count";
    // Maps are matched by type, so their order in the layer does not matter, but their values are
    // compared as plain numbers and not as tag names.
    for (const PolyTagMap &t : a.otherTags) {
        const PolyTagMap *u = nullptr;
        for (const PolyTagMap &c : b.otherTags)
            if (c.type == t.type) u = &c;
        if (!u || u->valueOf != t.valueOf) return "polygon tags";
    }
    if (a.vmaps.size() != b.vmaps.size()) return "vertex map count";
    for (const VMap &m : a.vmaps) {
        // Looked up by type and name, so maps may be stored in any order. Their entries below must
        // still come in the same order.
        const VMap *n = b.findVMap(m.type, m.name);
        std::string which = "map '" + m.name + "' ";
        if (!n) return which + "missing";
        if (n->dimension != m.dimension || n->hasPointChunk != m.hasPointChunk) return which + "dimension";
        if (options.pointParams && (n->pointParams != m.pointParams || n->cornerParams != m.cornerParams))
            return which + "parameters";
        if (n->entryCount() != m.entryCount()) return which + "entry count";
        for (size_t e = 0; e < m.entryCount(); ++e)
            if (n->entryPoint(e) != m.entryPoint(e) ||
                !sameBytes(n->entryValues(e), m.entryValues(e), sizeof(float) * size_t(m.dimension)))
                return which + "entry " + std::to_string(e);
        if (n->polyEntries.size() != m.polyEntries.size()) return which + "corner entry count";
        for (size_t e = 0; e < m.polyEntries.size(); ++e)
            if (n->polyEntries[e].point != m.polyEntries[e].point || n->polyEntries[e].poly != m.polyEntries[e].poly)
                return which + "corner entry " + std::to_string(e);
        // The sizes are tested first because the byte comparison reads as many floats from n as m
        // holds.
        if (n->polyValues.size() != m.polyValues.size() ||
            !sameBytes(n->polyValues.data(), m.polyValues.data(), sizeof(float) * m.polyValues.size()))
            return which + "corner values";
    }
    if (options.carried) {
        if (a.extraChunks.size() != b.extraChunks.size()) return "extra chunk count";
        for (size_t i = 0; i < a.extraChunks.size(); ++i)
            if (a.extraChunks[i].id != b.extraChunks[i].id || a.extraChunks[i].data != b.extraChunks[i].data)
                return "extra chunk " + std::to_string(i);
    }
    return "";
}

} // namespace

std::string sceneDifference(const Scene &a, const Scene &b, CompareOptions options) {
    if (a.layers.size() != b.layers.size()) return "layer count";
    for (size_t i = 0; i < a.layers.size(); ++i) {
        std::string d = layerDifference(a, a.layers[i], b, b.layers[i], options);
        // The label is the layer's own number, which can differ from its position in the list.
        if (!d.empty()) return "layer " + std::to_string(a.layers[i].number) + ": " + d;
    }
    if (options.carried) {
        if (a.carried.size() != b.carried.size()) return "carried chunk count";
        for (size_t i = 0; i < a.carried.size(); ++i)
            if (a.carried[i].chunk.id != b.carried[i].chunk.id || a.carried[i].chunk.data != b.carried[i].chunk.data ||
                a.carried[i].afterLayer != b.carried[i].afterLayer)
                return "carried chunk " + std::to_string(i);
    }
    return "";
}

} // namespace strewel::testing
