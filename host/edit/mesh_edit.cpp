#include "host/edit/mesh_edit.h"

#include "host/edit/build_lane.h"
#include "host/edit/element_id.h"
#include "host/edit/poly_normal.h"

#include <algorithm>
#include <map>
#include <climits>
#include <cstring>
#include <new>

namespace strewel {

namespace {

constexpr size_t kNoLayer = SIZE_MAX;

// The reserved room past an array's elements, which the command's additions will fill.
template <class T> FaultAhead::Range spareRoomOf(std::vector<T> &array) {
    return {array.data() + array.size(), (array.capacity() - array.size()) * sizeof(T)};
}

int clampCount(size_t n) { return n > size_t(INT_MAX) ? INT_MAX : int(n); }

int layerIndexOf(const Scene &scene, int number) {
    for (size_t i = 0; i < scene.layers.size(); ++i)
        if (scene.layers[i].number == number) return int(i);
    return -1;
}

// Continuity flags of a curve, as the edit interface names them.
int polygonFlags(const Polygon &poly) {
    int flags = poly.selected ? EDDF_SELECT : 0;
    if (poly.flags & 1u) flags |= EDPF_CCSTART;
    if (poly.flags & 2u) flags |= EDPF_CCEND;
    return flags;
}

} // namespace

MeshEdit::MeshEdit(Scene &scene, std::vector<int> foreground, std::vector<int> background, VMapNameIndex &names)
    : scene_(scene), foreground_(std::move(foreground)), background_(std::move(background)), names_(names),
      journal_(scene) {}

std::vector<size_t> MeshEdit::layersOf(EltOpLayer which) const {
    std::vector<size_t> result;
    const std::vector<int> *numbers = which == OPLYR_BG ? &background_ : &foreground_;
    if (which != OPLYR_FG && which != OPLYR_BG && which != OPLYR_PRIMARY) return result;
    for (int number : *numbers) {
        int index = layerIndexOf(scene_, number);
        if (index >= 0) result.push_back(size_t(index));
        if (which == OPLYR_PRIMARY) break;
    }
    return result;
}

// Asked once per added element: the layer found last time is taken again while it is still
// the one with that number (a rollback may have removed it since).
size_t MeshEdit::targetLayer() {
    if (foreground_.empty()) return kNoLayer;
    int number = foreground_.front();
    if (target_ < scene_.layers.size() && scene_.layers[target_].number == number) return target_;
    int index = layerIndexOf(scene_, number);
    if (index >= 0) return target_ = size_t(index);
    // The first foreground layer is empty and absent from the file: new geometry makes it.
    scene_.layer(number);
    return target_ = scene_.layers.size() - 1;
}

int MeshEdit::pointCount(EltOpLayer which, int /*mode: points carry no selection here*/) const {
    size_t n = 0;
    for (size_t layer : layersOf(which)) n += scene_.layers[layer].points.size();
    return clampCount(n);
}

int MeshEdit::polyCount(EltOpLayer which, int mode) const {
    size_t n = 0;
    for (size_t layer : layersOf(which)) {
        const Layer &l = scene_.layers[layer];
        if (mode != EDCOUNT_SELECT) {
            n += l.polygons.size();
            continue;
        }
        for (const Polygon &poly : l.polygons) n += poly.selected ? 1 : 0;
    }
    return clampCount(n);
}

EDError MeshEdit::pointScan(EDPointScanFunc *callback, void *userData, EltOpLayer which) {
    if (!callback) return EDERR_BADARGS;
    std::vector<float> value;
    for (size_t layer : layersOf(which)) {
        size_t count = scene_.layers[layer].points.size(); // points added by the callback are not visited
        for (size_t i = 0; i < count; ++i) {
            EDPointInfo info{};
            const Position &p = scene_.layers[layer].points[i];
            info.pnt = pointId(layer, uint32_t(i));
            info.layer = scene_.layers[layer].number;
            info.position[0] = p.x;
            info.position[1] = p.y;
            info.position[2] = p.z;
            if (const float *v = selectedValue(layer, uint32_t(i))) {
                int dim = scene_.layers[layer].vmaps[size_t(mapIndex(layer, selected_))].dimension;
                value.assign(v, v + dim);
                info.vmapVec = value.data();
            }
            EDError rc = callback(userData, &info);
            if (rc != EDERR_NONE) return rc;
        }
    }
    return EDERR_NONE;
}

void MeshEdit::fillPolygonInfo(EDPolygonInfo &info, std::vector<LWPntID> &ids, std::string &surface,
                               int32_t &copiedTag, size_t layer, uint32_t polygon) const {
    const Layer &l = scene_.layers[layer];
    const Polygon &poly = l.polygons[polygon];
    const uint32_t *pts = l.pointsOf(poly);
    ids.resize(poly.pointCount);
    for (uint32_t k = 0; k < poly.pointCount; ++k) ids[k] = pointId(layer, pts[k]);
    // The surface name is copied: a callback that adds a polygon with a new surface may grow the
    // scene's tag table, and the record must stay readable until the next call. A tag's text
    // never changes while the edit is open (tags are only appended), so the copy made for the
    // previous polygon serves again when it has the same surface, as most neighbours do.
    bool hasSurface = poly.surface >= 0 && size_t(poly.surface) < scene_.tags.size();
    if (!hasSurface) surface.clear();
    else if (copiedTag != poly.surface) surface = scene_.tags[size_t(poly.surface)];
    copiedTag = hasSurface ? poly.surface : -1;
    info = EDPolygonInfo{};
    info.pol = polygonId(layer, polygon);
    info.layer = l.number;
    info.flags = polygonFlags(poly);
    info.numPnts = int(poly.pointCount);
    info.points = ids.data();
    info.surface = hasSurface ? surface.c_str() : nullptr;
    info.type = poly.type;
}

EDError MeshEdit::polyScan(EDPolyScanFunc *callback, void *userData, EltOpLayer which) {
    if (!callback) return EDERR_BADARGS;
    // Each scan has its own record, so a callback may call polyInfo or even scan again.
    EDPolygonInfo info{};
    std::vector<LWPntID> ids;
    std::string surface;
    int32_t copiedTag = -1; // the tag whose text `surface` holds
    for (size_t layer : layersOf(which)) {
        size_t count = scene_.layers[layer].polygons.size();
        if (const ScanRecords *kept = keptRecords(layer, count)) {
            for (size_t i = 0; i < count; ++i)
                if (EDError rc = callback(userData, &(*kept)[i]); rc != EDERR_NONE) return rc;
            continue;
        }
        for (size_t i = 0; i < count; ++i) {
            fillPolygonInfo(info, ids, surface, copiedTag, layer, uint32_t(i));
            EDError rc = callback(userData, &info);
            if (rc != EDERR_NONE) return rc;
        }
    }
    return EDERR_NONE;
}

// Records are made on a layer's second scan and never remade: a scan may be handing them out
// while its callback scans again.
const ScanRecords *MeshEdit::keptRecords(size_t layer, size_t count) {
    if (!foreground_.empty() && scene_.layers[layer].number == foreground_.front()) return nullptr;
    if (scanRecords_.size() <= layer) scanRecords_.resize(layer + 1);
    if (!scanRecords_[layer]) scanRecords_[layer] = std::make_unique<ScanRecords>();
    ScanRecords &kept = *scanRecords_[layer];
    if (kept.holds(count)) return &kept;
    if (!kept.metBefore()) {
        kept.meet();
        return nullptr;
    }
    if (kept.made()) return nullptr;
    EDPolygonInfo info{};
    std::vector<LWPntID> ids;
    std::string surface;
    int32_t copiedTag = -1;
    try {
        if (!kept.begin(count, scene_.layers[layer].polyPoints.size())) return nullptr;
        for (size_t i = 0; i < count; ++i) {
            fillPolygonInfo(info, ids, surface, copiedTag, layer, uint32_t(i));
            kept.add(info);
        }
    } catch (const std::bad_alloc &) {
        kept.drop(); // records only save time: without memory for them, the scan fills its own
        return nullptr;
    }
    kept.finish();
    return &kept;
}

void MeshEdit::fillPointRecord(EDPointInfo &record, std::vector<float> &room, LWPntID id, const Layer &layer,
                               uint32_t point, const float *value, int dim) {
    const Position &p = layer.points[point];
    record = EDPointInfo{};
    record.pnt = id;
    record.layer = layer.number;
    record.position[0] = p.x;
    record.position[1] = p.y;
    record.position[2] = p.z;
    // A copy, so that a later write into the same map cannot move the values under the caller.
    if (value) {
        room.assign(value, value + dim);
        record.vmapVec = room.data();
    }
}

EDPointInfo *MeshEdit::pointInfo(LWPntID id) {
    ElementRef ref;
    if (!decodePoint(scene_, id, ref)) return nullptr;
    const Layer &l = scene_.layers[ref.layer];
    const float *value = selectedValue(ref.layer, ref.element);
    int dim = value ? l.vmaps[size_t(mapIndex(ref.layer, selected_))].dimension : 0;
    fillPointRecord(pointRecord_, pointValue_, id, l, ref.element, value, dim);
    return &pointRecord_;
}

EDPolygonInfo *MeshEdit::polyInfo(LWPolID id) {
    ElementRef ref;
    if (!decodePolygon(scene_, id, ref)) return nullptr;
    int32_t copiedTag = -1; // copied afresh: the tags may have changed since the last call
    fillPolygonInfo(polyRecord_, polyRecordPoints_, polyRecordSurface_, copiedTag, ref.layer, ref.element);
    return &polyRecord_;
}

int MeshEdit::polyNormal(LWPolID id, double normal[3]) const {
    ElementRef ref;
    if (!normal) return 0;
    if (!decodePolygon(scene_, id, ref)) {
        normal[0] = normal[1] = normal[2] = 0.0;
        return 0;
    }
    const Layer &l = scene_.layers[ref.layer];
    return polygonNormal(l, l.polygons[ref.element], normal) ? 1 : 0;
}

LWPntID MeshEdit::addPoint(const double *xyz) {
    if (!xyz) return nullptr;
    size_t layer = targetLayer();
    if (layer == kNoLayer || scene_.layers[layer].points.size() >= UINT32_MAX) return nullptr;
    journal_.touchLayer(scene_, layer);
    uint32_t index = scene_.layers[layer].addPoint(xyz[0], xyz[1], xyz[2]);
    ++pointsAdded_;
    return pointId(layer, index);
}

LWPolID MeshEdit::addPoly(LWID type, LWPolID templ, const char *surface, int numPnts, const LWPntID *points) {
    if (numPnts < 1 || uint32_t(numPnts) > Polygon::kMaxPoints || !points) return nullptr;
    size_t layer = targetLayer();
    if (layer == kNoLayer || scene_.layers[layer].polygons.size() >= UINT32_MAX) return nullptr;

    // A polygon's points live in its own layer: every id must name a point of the target layer.
    // The room only grows: shrinking and growing it again between triangles and quads would
    // clear the reappearing entries every time.
    std::vector<uint32_t> &indexes = polygonPoints_;
    if (indexes.size() < size_t(numPnts)) indexes.resize(size_t(numPnts));
    size_t pointCount = scene_.layers[layer].points.size();
    for (int k = 0; k < numPnts; ++k)
        if (!decodePointOf(layer, pointCount, points[k], indexes[size_t(k)])) return nullptr;
    ElementRef from;
    if (templ != nullptr && !decodePolygon(scene_, templ, from)) return nullptr;
    return appendPolygon(layer, type, templ != nullptr ? &from : nullptr, surface, uint32_t(numPnts), indexes.data());
}

// In line in both callers: as a call of its own in addPoly it cost about 3 % of a one-thread
// clone build (bench_build, 100,000 and a million clones, against the body inside addPoly).
[[gnu::always_inline]] inline LWPolID MeshEdit::appendPolygon(size_t layer, LWID type, const ElementRef *templ, const char *surface,
                                uint32_t numPnts, const uint32_t *indexes) {
    bool hasTemplate = templ != nullptr;
    ElementRef from = hasTemplate ? *templ : ElementRef{};

    // The new polygon is unselected; its fields go straight into the layer's record.
    uint32_t polyType = type != 0 ? type : LWPOLTYPE_FACE, flags = 0;
    int32_t polySurface = -1, part = -1;
    if (hasTemplate) {
        const Polygon &t = scene_.layers[from.layer].polygons[from.element];
        polyType = type != 0 ? type : t.type;
        polySurface = t.surface;
        part = t.part;
        // Curve continuity marks describe the point run, which a copy of the same type keeps.
        if (polyType == t.type) flags = t.flags;
    }

    journal_.touchLayer(scene_, layer);
    if (surface) polySurface = scene_.tagIndex(surface);
    Layer &target = scene_.layers[layer];
    uint32_t index = target.addPolygon(polyType, polySurface, part, flags, false, numPnts, indexes);
    if (hasTemplate) {
        // Other polygon tags (smoothing groups, colours, ...) follow the template, matched by tag type.
        const Layer &source = scene_.layers[from.layer];
        for (const PolyTagMap &tags : source.otherTags) {
            if (from.element >= tags.valueOf.size() || tags.valueOf[from.element] < 0) continue;
            PolyTagMap *into = nullptr;
            for (PolyTagMap &mine : target.otherTags)
                if (mine.type == tags.type) into = &mine;
            if (!into) {
                target.otherTags.push_back({tags.type, std::vector<int32_t>(target.polygons.size(), -1)});
                into = &target.otherTags.back();
            }
            into->valueOf.resize(target.polygons.size(), -1);
            into->valueOf[index] = tags.valueOf[from.element];
        }
    }
    ++polygonsAdded_;
    cornersAdded_ += size_t(numPnts);
    return polygonId(layer, index);
}

int MeshEdit::mapIndex(size_t layer, const VMapKey *key) {
    if (!key) return -1;
    for (const MapFound &memo : mapFound_)
        if (memo.key == key && memo.layer == layer &&
            (memo.map >= 0 || (layer < mapsOfLayer_.size() && mapsOfLayer_[layer].size() == memo.indexed)))
            return memo.map;
    if (mapsOfLayer_.size() < scene_.layers.size()) {
        mapsOfLayer_.resize(scene_.layers.size());
        mapsIndexed_.resize(scene_.layers.size(), false);
    }
    auto &maps = mapsOfLayer_[layer];
    if (!mapsIndexed_[layer]) {
        const Layer &l = scene_.layers[layer];
        for (size_t m = 0; m < l.vmaps.size(); ++m)
            maps.emplace(names_.intern(l.vmaps[m].type, l.vmaps[m].name.c_str()), int(m));
        mapsIndexed_[layer] = true;
    }
    auto found = maps.find(key);
    int m = found == maps.end() ? -1 : found->second;
    mapFound_[nextMapFound_++ % (sizeof mapFound_ / sizeof mapFound_[0])] = {layer, key, m, maps.size()};
    return m;
}

const float *MeshEdit::selectedValue(size_t layer, uint32_t point) {
    int m = mapIndex(layer, selected_);
    return m < 0 ? nullptr : scene_.layers[layer].vmaps[size_t(m)].get(point);
}

int MeshEdit::writeTarget(size_t layer, LWID type, const char *name, int dim) {
    for (const WriteTarget &slot : writeCache_)
        if (slot.name == name && slot.type == type && slot.layer == layer && std::strcmp(slot.key->name.c_str(), name) == 0)
            return slot.map;
    WriteTarget &slot = writeCache_[nextWriteTarget_++ % (sizeof writeCache_ / sizeof writeCache_[0])];
    const VMapKey *key = names_.intern(type, name);
    int m = mapIndex(layer, key);
    if (m < 0) {
        journal_.touchLayer(scene_, layer);
        noteCreatedMap(layer, type, name);
        Layer &l = scene_.layers[layer];
        l.vmap(type, name, dim);
        m = int(l.vmaps.size() - 1);
        mapsOfLayer_[layer].emplace(key, m);
    }
    if (!expectedValues_.empty()) reserveMapValues(layer, scene_.layers[layer].vmaps[size_t(m)]);
    slot = {name, type, layer, key, m};
    return m;
}

EDError MeshEdit::pntVMap(LWPntID id, LWID type, const char *name, int dim, const float *values) {
    ElementRef ref;
    if (!decodePoint(scene_, id, ref) || !name || dim < 1 || !values) return EDERR_BADARGS;
    return writeValue(ref, type, name, dim, values);
}

EDError MeshEdit::writeValue(const ElementRef &ref, LWID type, const char *name, int dim, const float *values) {
    VMap &map = scene_.layers[ref.layer].vmaps[size_t(writeTarget(ref.layer, type, name, dim))];
    // The map's dimension is fixed; reading a different count of floats would run past the caller's array.
    if (map.dimension != dim) {
        noteClash(map, dim);
        return EDERR_BADARGS;
    }
    journal_.beforeValueWrite(scene_, ref.layer, size_t(&map - scene_.layers[ref.layer].vmaps.data()), ref.element);
    map.set(ref.element, values);
    return EDERR_NONE;
}

// A command copying a map writes it once per point: the list stays as short as the maps it names.
void MeshEdit::noteClash(const VMap &map, int given) {
    for (const MapClash &known : mapClashes_)
        if (known.type == map.type && known.given == given && known.name == map.name) return;
    mapClashes_.push_back({map.type, map.name, map.dimension, given});
}

void *MeshEdit::pointVSet(void *vmapId, LWID type, const char *name) {
    if (vmapId) {
        auto key = static_cast<const VMapKey *>(vmapId); // only compared until listed() vouches for it
        selected_ = names_.listed(scene_, key) ? key : nullptr;
    } else {
        selected_ = name ? names_.findListed(scene_, type, name) : nullptr;
    }
    return const_cast<VMapKey *>(selected_);
}

int MeshEdit::pointVGet(LWPntID id, float *values) {
    ElementRef ref;
    if (!selected_ || !decodePoint(scene_, id, ref)) return 0;
    int m = mapIndex(ref.layer, selected_);
    if (m < 0) return 0;
    const VMap &map = scene_.layers[ref.layer].vmaps[size_t(m)];
    const float *v = map.get(ref.element);
    if (!v) return 0;
    if (values) std::memcpy(values, v, sizeof(float) * size_t(map.dimension));
    return 1;
}

// Only a receiving layer that exists is sized: making one here would add an empty layer to an
// object the run then leaves unchanged.
bool MeshEdit::expect(const AdditionEstimate &estimate) {
    int index = foreground_.empty() ? -1 : layerIndexOf(scene_, foreground_.front());
    if (index < 0) return false;
    size_t layer = size_t(index);
    auto count = [](uint64_t n) { return size_t(std::min<uint64_t>(n, SIZE_MAX / 64)); };
    Layer &l = scene_.layers[layer];
    l.reserveMore(count(estimate.points), count(estimate.polygons), count(estimate.corners));
    expectedPoints_ = l.points.size() + count(estimate.points);
    expectedAdditions_ = count(estimate.points) + count(estimate.polygons);
    expectedValues_ = estimate.mapValues;
    return true;
}

MeshEdit::SpareRoom MeshEdit::spareRoom() {
    size_t layer = targetLayer();
    if (layer == kNoLayer) return {};
    Layer &l = scene_.layers[layer];
    return {{spareRoomOf(l.points), spareRoomOf(l.polygons), spareRoomOf(l.polyPoints)},
            l.points.capacity() - l.points.size(),
            l.polygons.capacity() - l.polygons.size(),
            l.polyPoints.capacity() - l.polyPoints.size()};
}

void MeshEdit::reserveMapValues(size_t layer, VMap &map) {
    if (foreground_.empty() || scene_.layers[layer].number != foreground_.front()) return;
    for (AdditionEstimate::MapValues &expected : expectedValues_)
        if (expected.entries > 0 && expected.type == map.type && expected.name == map.name) {
            map.reserve(map.entryCount() + size_t(std::min<uint64_t>(expected.entries, SIZE_MAX / 64)), expectedPoints_);
            expected.entries = 0; // sized once
        }
}

bool MeshEdit::readyForLanes() {
    int receiving = foreground_.empty() ? -1 : layerIndexOf(scene_, foreground_.front());
    if (receiving < 0) return false;
    target_ = size_t(receiving);
    std::vector<size_t> background = layersOf(OPLYR_BG);
    for (size_t layer : background)
        if (layer == size_t(receiving)) return false;
    // A layer's records are made on its second scan (keptRecords); lanes never make them.
    for (size_t layer : background)
        for (int scan = 0; scan < 2; ++scan) keptRecords(layer, scene_.layers[layer].polygons.size());
    return true;
}

// The lane's calls replayed kind by kind: points, then polygons, then map values. Each kind's
// order is the lane's, and nothing one kind adds depends on where the others stand (a polygon
// names points already there, a value's point is there, the maps are made in the order of their
// first values), so the result is the one of the calls in their interleaved order.
void MeshEdit::join(BuildLane &lane) {
    if (lane.empty()) return;
    std::lock_guard<std::mutex> hold(laneShared_);
    size_t layer = targetLayer();
    if (layer == kNoLayer) return lane.clear();
    Layer &l = scene_.layers[layer];
    const std::vector<Position> &points = lane.points();
    // More than the layer can number: no object that large fits in memory either.
    if (l.points.size() + points.size() > UINT32_MAX || l.polygons.size() + lane.polygons().size() > UINT32_MAX)
        throw std::bad_alloc();
    journal_.touchLayer(scene_, layer);
    uint32_t base = uint32_t(l.points.size());
    for (const Position &p : points) l.addPoint(p.x, p.y, p.z);
    pointsAdded_ += points.size();

    const std::vector<uint32_t> &corners = lane.corners();
    std::vector<uint32_t> &indexes = polygonPoints_;
    for (const BuildLane::StagedPolygon &poly : lane.polygons()) {
        if (indexes.size() < poly.corners) indexes.resize(poly.corners);
        for (uint32_t k = 0; k < poly.corners; ++k) indexes[k] = base + corners[poly.firstCorner + k];
        const char *surface = poly.surface >= 0 ? lane.text(poly.surface).c_str() : nullptr;
        appendPolygon(layer, poly.type, poly.hasTemplate ? &poly.from : nullptr, surface, poly.corners, indexes.data());
    }

    const std::vector<float> &floats = lane.floats();
    for (const BuildLane::StagedValue &value : lane.values()) {
        const BuildLane::StagedMap &map = lane.maps()[value.map];
        writeValue({layer, base + value.point}, map.type, map.name.c_str(), map.dim, &floats[value.firstFloat]);
    }
    lane.clear();
}

void MeshEdit::finish(EDError code) {
    if (code != EDERR_NONE) {
        journal_.rollback(scene_);
        names_.invalidate();
        return;
    }
    orderCreatedMaps();
}

// A map the edit makes in a layer is made by the first write to it. A command copying maps point
// by point writes a map first at the first point that has a value in it, so the maps it makes
// stand in the order the source's points happen to reach them (a morph that moves only the far
// side of a rock comes after one that moves the near side, whatever the source's order), and the
// order of the kinds is the command's. Where the name stands elsewhere in the object already, its
// first place in the object's listing (layers by number, maps in layer order) is the order it is
// to have: noted here, before the map exists, and put right when the edit ends.
void MeshEdit::noteCreatedMap(size_t layer, LWID type, const char *name) {
    CreatedMap created{layer, scene_.layers[layer].vmaps.size(), createdMaps_.size(), false, 0, 0, 0};
    if (names_.findListed(scene_, type, name)) {
        for (size_t i = 0; i < scene_.layers.size(); ++i) {
            const Layer &l = scene_.layers[i];
            for (size_t m = 0; m < l.vmaps.size(); ++m) {
                if (l.vmaps[m].type != type || l.vmaps[m].name != name) continue;
                bool before = !created.listed || l.number < created.number ||
                              (l.number == created.number && i < created.sourceLayer);
                if (before) created = {layer, created.index, created.made, true, l.number, i, m};
                break;
            }
        }
    }
    createdMaps_.push_back(created);
}

// Each layer's maps made by the edit follow its maps from before, as they were made. They are put
// in the order of the object's listing where their names stand elsewhere, the others after them
// as they were made (maps of new names, such as a command's suffixed morphs). The maps move
// whole, values and all; nothing else in the layer changes.
void MeshEdit::orderCreatedMaps() {
    if (createdMaps_.empty()) return;
    std::map<size_t, std::vector<CreatedMap>> byLayer;
    for (const CreatedMap &created : createdMaps_) byLayer[created.layer].push_back(created);
    bool moved = false;
    for (auto &[layer, made] : byLayer) {
        std::stable_sort(made.begin(), made.end(), [](const CreatedMap &a, const CreatedMap &b) {
            if (a.listed != b.listed) return a.listed;
            if (!a.listed) return a.made < b.made;
            if (a.number != b.number) return a.number < b.number;
            return a.sourceLayer != b.sourceLayer ? a.sourceLayer < b.sourceLayer : a.sourceMap < b.sourceMap;
        });
        std::vector<VMap> &maps = scene_.layers[layer].vmaps;
        size_t first = maps.size() - made.size();
        bool inOrder = true;
        for (size_t k = 0; k < made.size() && inOrder; ++k) inOrder = made[k].index == first + k;
        if (inOrder) continue;
        std::vector<VMap> tail;
        tail.reserve(made.size());
        for (const CreatedMap &created : made) tail.push_back(std::move(maps[created.index]));
        for (size_t k = 0; k < tail.size(); ++k) maps[first + k] = std::move(tail[k]);
        moved = true;
    }
    createdMaps_.clear();
    if (moved) names_.invalidate();
}

} // namespace strewel
