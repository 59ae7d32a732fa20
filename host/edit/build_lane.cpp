#include "host/edit/build_lane.h"

#include "host/edit/mesh_edit.h"

#include <cstring>
#include <mutex>

namespace strewel {

namespace {

// A lane's own elements carry the top bit, which no id of the scene has, so they are never taken
// for an element of the scene, nor one of the scene for theirs.
constexpr uint64_t kLaneBit = uint64_t(1) << 63;

LWPntID lanePointId(size_t index) { return reinterpret_cast<LWPntID>(uintptr_t(kLaneBit | index)); }

LWPolID lanePolygonId(size_t index) {
    return reinterpret_cast<LWPolID>(uintptr_t(kLaneBit | element_id::kPolygonKind | index));
}

bool laneLocalPoint(LWPntID id, size_t pointCount, uint32_t &index) {
    uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(id));
    if ((word >> 32) != (kLaneBit >> 32)) return false;
    index = uint32_t(word & 0xFFFFFFFFu);
    return index < pointCount;
}

} // namespace

BuildLane::BuildLane(MeshEdit &edit) : edit_(edit), receiving_(edit.receivingLayer()) {}

// Read from the id's bits alone: whether the element would be in the receiving layer.
bool BuildLane::receives(const void *id) const {
    uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(id));
    return ((word >> 32) & element_id::kLayerMask) == uint64_t(receiving_) + 1;
}

int BuildLane::pointCount(EltOpLayer which, int mode) const {
    std::lock_guard<std::mutex> hold(edit_.laneShared_);
    return edit_.pointCount(which, mode);
}

int BuildLane::polyCount(EltOpLayer which, int mode) const {
    std::lock_guard<std::mutex> hold(edit_.laneShared_);
    return edit_.polyCount(which, mode);
}

// Records the edit kept are only read; a layer without them is filled record by record here,
// under the lane lock (a record's surface text is read from the tags a join may add to), which is
// let go for the callback.
EDError BuildLane::polyScan(EDPolyScanFunc *callback, void *userData, EltOpLayer which) {
    if (!callback) return EDERR_BADARGS;
    EDPolygonInfo info{};
    std::vector<LWPntID> ids;
    std::string surface;
    int32_t copiedTag = -1;
    for (size_t layer : edit_.layersOf(which)) {
        size_t count = 0;
        const ScanRecords *kept = nullptr;
        if (layer == receiving_) {
            std::lock_guard<std::mutex> hold(edit_.laneShared_);
            count = edit_.scene_.layers[layer].polygons.size();
        } else {
            count = edit_.scene_.layers[layer].polygons.size();
            kept = layer < edit_.scanRecords_.size() ? edit_.scanRecords_[layer].get() : nullptr;
        }
        if (kept && kept->holds(count)) {
            for (size_t i = 0; i < count; ++i)
                if (EDError rc = callback(userData, &(*kept)[i]); rc != EDERR_NONE) return rc;
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            {
                std::lock_guard<std::mutex> hold(edit_.laneShared_);
                edit_.fillPolygonInfo(info, ids, surface, copiedTag, layer, uint32_t(i));
            }
            if (EDError rc = callback(userData, &info); rc != EDERR_NONE) return rc;
        }
    }
    return EDERR_NONE;
}

int BuildLane::mapIndex(size_t layer, const VMapKey *key) {
    if (!key) return -1;
    for (const MapFound &memo : mapCache_)
        if (memo.key == key && memo.layer == layer) return memo.map;
    const std::vector<VMap> &maps = edit_.scene_.layers[layer].vmaps;
    int found = -1;
    for (size_t m = 0; m < maps.size() && found < 0; ++m)
        if (maps[m].type == key->type && maps[m].name == key->name) found = int(m);
    // The receiving layer's maps grow with the joins: its answers are not kept.
    if (layer != receiving_) mapCache_[nextMapFound_++ % (sizeof mapCache_ / sizeof mapCache_[0])] = {layer, key, found};
    return found;
}

const float *BuildLane::selectedValue(size_t layer, uint32_t point) {
    int m = mapIndex(layer, selected_);
    return m < 0 ? nullptr : edit_.scene_.layers[layer].vmaps[size_t(m)].get(point);
}

EDPointInfo *BuildLane::pointInfo(LWPntID id) {
    std::unique_lock<std::mutex> hold(edit_.laneShared_, std::defer_lock);
    if (receives(id)) hold.lock();
    ElementRef ref;
    if (!decodePoint(edit_.scene_, id, ref)) return nullptr;
    const Layer &l = edit_.scene_.layers[ref.layer];
    const float *value = selectedValue(ref.layer, ref.element);
    int dim = value ? l.vmaps[size_t(mapIndex(ref.layer, selected_))].dimension : 0;
    MeshEdit::fillPointRecord(pointRecord_, pointValue_, id, l, ref.element, value, dim);
    return &pointRecord_;
}

EDPolygonInfo *BuildLane::polyInfo(LWPolID id) {
    std::lock_guard<std::mutex> hold(edit_.laneShared_);
    ElementRef ref;
    if (!decodePolygon(edit_.scene_, id, ref)) return nullptr;
    int32_t copiedTag = -1;
    edit_.fillPolygonInfo(polyRecord_, polyRecordPoints_, polyRecordSurface_, copiedTag, ref.layer, ref.element);
    return &polyRecord_;
}

// The name index is shared and keeps answers of its own, so it is asked under the lane lock. A
// name found is remembered for the lane's life (a listed map stays listed while the edit is open);
// one not found is asked again, as a join may make its map.
void *BuildLane::pointVSet(void *vmapId, LWID type, const char *name) {
    if (vmapId) {
        std::lock_guard<std::mutex> hold(edit_.laneShared_);
        auto key = static_cast<const VMapKey *>(vmapId);
        selected_ = edit_.names_.listed(edit_.scene_, key) ? key : nullptr;
        return const_cast<VMapKey *>(selected_);
    }
    selected_ = nullptr;
    if (!name) return nullptr;
    for (const NameFound &memo : nameCache_)
        if (memo.name == name && memo.type == type && memo.key && std::strcmp(memo.key->name.c_str(), name) == 0)
            return const_cast<VMapKey *>(selected_ = memo.key);
    {
        std::lock_guard<std::mutex> hold(edit_.laneShared_);
        selected_ = edit_.names_.findListed(edit_.scene_, type, name);
    }
    if (selected_) nameCache_[nextNameFound_++ % (sizeof nameCache_ / sizeof nameCache_[0])] = {name, type, selected_};
    return const_cast<VMapKey *>(selected_);
}

int BuildLane::pointVGet(LWPntID id, float *values) {
    std::unique_lock<std::mutex> hold(edit_.laneShared_, std::defer_lock);
    if (receives(id)) hold.lock();
    ElementRef ref;
    if (!selected_ || !decodePoint(edit_.scene_, id, ref)) return 0;
    int m = mapIndex(ref.layer, selected_);
    if (m < 0) return 0;
    const VMap &map = edit_.scene_.layers[ref.layer].vmaps[size_t(m)];
    const float *v = map.get(ref.element);
    if (!v) return 0;
    if (values) std::memcpy(values, v, sizeof(float) * size_t(map.dimension));
    return 1;
}

LWPntID BuildLane::addPoint(const double *xyz) {
    if (!xyz || points_.size() >= UINT32_MAX) return nullptr;
    points_.push_back({xyz[0], xyz[1], xyz[2]});
    return lanePointId(points_.size() - 1);
}

// Checked as the edit checks: a polygon of the lane's own points, a template the scene has.
LWPolID BuildLane::addPoly(LWID type, LWPolID templ, const char *surface, int numPnts, const LWPntID *points) {
    if (numPnts < 1 || uint32_t(numPnts) > Polygon::kMaxPoints || !points || corners_.size() >= UINT32_MAX)
        return nullptr;
    StagedPolygon poly;
    poly.type = type;
    poly.firstCorner = uint32_t(corners_.size());
    poly.corners = uint32_t(numPnts);
    {
        std::unique_lock<std::mutex> hold(edit_.laneShared_, std::defer_lock);
        if (templ && receives(templ)) hold.lock();
        if (templ && !decodePolygon(edit_.scene_, templ, poly.from)) return nullptr;
    }
    poly.hasTemplate = templ != nullptr;
    size_t first = corners_.size();
    corners_.resize(first + size_t(numPnts));
    for (int k = 0; k < numPnts; ++k)
        if (!laneLocalPoint(points[k], points_.size(), corners_[first + size_t(k)])) {
            corners_.resize(first);
            return nullptr;
        }
    if (surface) {
        poly.surface = int32_t(texts_.size());
        texts_.emplace_back(surface);
    }
    polygons_.push_back(poly);
    return lanePolygonId(polygons_.size() - 1);
}

uint32_t BuildLane::stagedMap(LWID type, const char *name, int dim) {
    for (const WriteTarget &slot : writeCache_)
        if (slot.name == name && slot.type == type && slot.dim == dim && maps_[slot.map].name == name) return slot.map;
    uint32_t map = 0;
    while (map < maps_.size() && !(maps_[map].type == type && maps_[map].dim == dim && maps_[map].name == name)) ++map;
    if (map == maps_.size()) maps_.push_back({type, name, dim});
    writeCache_[nextWriteTarget_++ % (sizeof writeCache_ / sizeof writeCache_[0])] = {name, type, dim, map};
    return map;
}

EDError BuildLane::pntVMap(LWPntID id, LWID type, const char *name, int dim, const float *values) {
    uint32_t point = 0;
    if (!laneLocalPoint(id, points_.size(), point) || !name || dim < 1 || !values) return EDERR_BADARGS;
    uint32_t map = stagedMap(type, name, dim);
    values_.push_back({map, point, floats_.size()});
    floats_.insert(floats_.end(), values, values + dim);
    return EDERR_NONE;
}

void BuildLane::clear() {
    points_.clear();
    polygons_.clear();
    corners_.clear();
    values_.clear();
    floats_.clear();
    texts_.clear();
}

void BuildLane::release() {
    clear();
    std::vector<Position>().swap(points_);
    std::vector<StagedPolygon>().swap(polygons_);
    std::vector<uint32_t>().swap(corners_);
    std::vector<StagedValue>().swap(values_);
    std::vector<float>().swap(floats_);
    std::vector<std::string>().swap(texts_);
}

} // namespace strewel
