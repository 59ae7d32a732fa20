// Point and polygon ids as the mesh-edit interface hands them out.
//
// An id is the element's address in the scene packed into a pointer-sized word:
// the high half holds the layer's index (plus one, so that no valid id is null)
// and a kind bit, the low half the element's index in that layer. Decoding is a
// shift and a mask, so every id lookup is O(1), and an id stays valid for as long
// as the element exists. The kind bit keeps a polygon id from being read as a
// point id and the other way round.
#pragma once

#include "host/api/types.h"
#include "host/scene/scene.h"

#include <cstddef>
#include <cstdint>

namespace strewel {

static_assert(sizeof(uintptr_t) == 8, "element ids pack two 32-bit halves into a pointer");

struct ElementRef {
    size_t layer = 0;     // index into Scene::layers
    uint32_t element = 0; // index into the layer's points or polygons
};

namespace element_id {

constexpr uint64_t kPolygonKind = uint64_t(1) << 62;
constexpr uint64_t kLayerMask = (uint64_t(1) << 30) - 1;

inline uint64_t pack(size_t layer, uint32_t element, uint64_t kind) {
    return kind | (uint64_t(layer + 1) << 32) | element;
}

// False when the word is not an id of that kind for an element that exists.
inline bool unpack(uint64_t word, uint64_t kind, const Scene &scene, bool polygon, ElementRef &out) {
    if ((word & kPolygonKind) != kind) return false;
    uint64_t layerPlusOne = (word >> 32) & kLayerMask;
    if (layerPlusOne == 0 || (word >> 63) != 0) return false;
    size_t layer = size_t(layerPlusOne - 1);
    if (layer >= scene.layers.size()) return false;
    uint32_t element = uint32_t(word & 0xFFFFFFFFu);
    const Layer &l = scene.layers[layer];
    if (element >= (polygon ? l.polygons.size() : l.points.size())) return false;
    out = {layer, element};
    return true;
}

} // namespace element_id

inline LWPntID pointId(size_t layer, uint32_t point) {
    return reinterpret_cast<LWPntID>(uintptr_t(element_id::pack(layer, point, 0)));
}

inline LWPolID polygonId(size_t layer, uint32_t polygon) {
    return reinterpret_cast<LWPolID>(uintptr_t(element_id::pack(layer, polygon, element_id::kPolygonKind)));
}

inline bool decodePoint(const Scene &scene, LWPntID id, ElementRef &out) {
    return element_id::unpack(uint64_t(reinterpret_cast<uintptr_t>(id)), 0, scene, false, out);
}

// decodePoint's test for a point of one known layer with `pointCount` points, for a caller that
// checks many ids against the same layer: the id must carry exactly that layer and the point
// kind in its high half (which is what decoding it and comparing the layer amounts to), and an
// index below the count in its low half.
inline bool decodePointOf(size_t layer, size_t pointCount, LWPntID id, uint32_t &element) {
    uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(id));
    if ((word >> 32) != uint64_t(layer + 1) || layer >= element_id::kLayerMask) return false;
    element = uint32_t(word & 0xFFFFFFFFu);
    return element < pointCount;
}

inline bool decodePolygon(const Scene &scene, LWPolID id, ElementRef &out) {
    return element_id::unpack(uint64_t(reinterpret_cast<uintptr_t>(id)), element_id::kPolygonKind, scene, true,
                              out);
}

} // namespace strewel
