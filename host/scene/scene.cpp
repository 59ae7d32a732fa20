#include "scene.h"

#include "host/scene/huge_pages.h"

#include <algorithm>
#include <cstring>

namespace strewel {

namespace {

// A run that is about to add millions of elements sizes the array once: growing it by doubling
// would copy it a dozen times and leave it up to twice as large as needed.
template <class T> void reserveMoreOf(std::vector<T> &array, size_t more) {
    if (more == 0 || array.capacity() - array.size() >= more) return;
    array.reserve(array.size() + more);
    adviseHugePages(array.data(), array.capacity() * sizeof(T));
}

// A dense index may span this many points more than four times the map's entries: small maps
// stay dense whatever their points.
constexpr size_t kDenseSlack = 1024;

} // namespace

int32_t VMap::lookupSparse(uint32_t point) const {
    auto found = sparseEntryOf_.find(point);
    return found == sparseEntryOf_.end() ? -1 : found->second;
}

void VMap::makeSparse() {
    sparseEntryOf_.clear();
    sparseEntryOf_.reserve(points_.size());
    highestPoint_ = 0;
    for (size_t e = 0; e < points_.size(); ++e) {
        sparseEntryOf_[points_[e]] = int32_t(e);
        highestPoint_ = std::max(highestPoint_, points_[e]);
    }
    std::vector<int32_t>().swap(entryOfPoint_);
    sparse_ = true;
}

void VMap::makeDense() {
    entryOfPoint_.assign(size_t(highestPoint_) + 1, -1);
    for (size_t e = 0; e < points_.size(); ++e) entryOfPoint_[points_[e]] = int32_t(e);
    std::unordered_map<uint32_t, int32_t>().swap(sparseEntryOf_);
    sparse_ = false;
}

void VMap::index(uint32_t point, int32_t entry) {
    if (!sparse_) {
        if (point >= entryOfPoint_.size()) {
            // Grow geometrically so that appending points one by one stays O(1) amortised, but
            // only while the entries would fill enough of the array; room reserved beforehand is
            // filled before the array is moved.
            size_t capacity = entryOfPoint_.capacity();
            size_t room = capacity > entryOfPoint_.size() ? capacity : entryOfPoint_.size() * 2;
            size_t size = std::max<size_t>(size_t(point) + 1, room);
            if (size > capacity && size > 4 * points_.size() + kDenseSlack) return makeSparse();
            entryOfPoint_.resize(size, -1);
        }
        entryOfPoint_[point] = entry;
        return;
    }
    sparseEntryOf_[point] = entry;
    highestPoint_ = std::max(highestPoint_, point);
    // Back to the array once the entries fill half the span: a conversion needs the entries to
    // double between two, so its cost is spread over them.
    if (size_t(highestPoint_) + 1 <= 2 * points_.size()) makeDense();
}

void VMap::unindex(uint32_t point) {
    if (!sparse_)
        entryOfPoint_[point] = -1;
    else
        sparseEntryOf_.erase(point);
}

const float VMap::kNoValues[1] = {0};

void VMap::set(uint32_t point, const float *values) {
    int32_t entry = lookup(point);
    if (entry >= 0) {
        if (dimension > 0) std::memcpy(values_.data() + size_t(entry) * dimension, values, sizeof(float) * dimension);
        return;
    }
    // The entry is stored before it is indexed, so running out of memory on the way leaves at
    // most an unindexed last entry, which undoing the edit cuts off.
    points_.push_back(point);
    try {
        values_.insert(values_.end(), values, values + dimension);
        index(point, int32_t(points_.size() - 1));
    } catch (...) {
        points_.pop_back();
        values_.resize(points_.size() * size_t(dimension));
        throw;
    }
}

void VMap::truncatePoints(uint32_t pointCount) {
    size_t kept = 0;
    for (size_t e = 0; e < points_.size(); ++e) {
        if (points_[e] >= pointCount) continue;
        points_[kept] = points_[e];
        if (dimension > 0)
            std::memmove(values_.data() + kept * dimension, values_.data() + e * dimension, sizeof(float) * dimension);
        ++kept;
    }
    points_.resize(kept);
    values_.resize(kept * dimension);
    if (sparse_) {
        sparseEntryOf_.clear();
        for (size_t e = 0; e < points_.size(); ++e) sparseEntryOf_[points_[e]] = int32_t(e);
        highestPoint_ = std::min(highestPoint_, pointCount > 0 ? pointCount - 1 : 0);
        return;
    }
    if (entryOfPoint_.size() > pointCount) entryOfPoint_.resize(pointCount);
    std::fill(entryOfPoint_.begin(), entryOfPoint_.end(), -1);
    for (size_t e = 0; e < points_.size(); ++e) entryOfPoint_[points_[e]] = int32_t(e);
}

int32_t VMap::entryIndex(uint32_t point) const { return lookup(point); }

void VMap::truncateEntries(size_t entryCount) {
    if (entryCount >= points_.size()) return;
    // Entries are appended in the order they were first set, so the newest are at the end and
    // forgetting them leaves every older entry (and its index) exactly as it was.
    for (size_t e = entryCount; e < points_.size(); ++e)
        if (lookup(points_[e]) == int32_t(e)) unindex(points_[e]);
    points_.resize(entryCount);
    values_.resize(entryCount * dimension);
}

void VMap::reserve(size_t entries, size_t points) {
    if (entries > points_.size()) reserveMoreOf(points_, entries - points_.size());
    size_t floats = entries * size_t(dimension > 0 ? dimension : 0);
    if (floats > values_.size()) reserveMoreOf(values_, floats - values_.size());
    // The dense index is sized only for a map that will fill enough of it to stay dense.
    bool staysDense = !sparse_ && points <= 4 * entries + kDenseSlack;
    if (staysDense && points > entryOfPoint_.size()) reserveMoreOf(entryOfPoint_, points - entryOfPoint_.size());
}

void Layer::reserveMore(size_t morePoints, size_t morePolygons, size_t moreCorners) {
    reserveMoreOf(points, morePoints);
    reserveMoreOf(polygons, morePolygons);
    reserveMoreOf(polyPoints, moreCorners);
    for (PolyTagMap &tags : otherTags) reserveMoreOf(tags.valueOf, polygons.size() + morePolygons - tags.valueOf.size());
}

size_t VMap::memoryBytes() const {
    // A hash entry holds its key, value and link, and each bucket a pointer.
    return points_.capacity() * sizeof(uint32_t) + values_.capacity() * sizeof(float) +
           entryOfPoint_.capacity() * sizeof(int32_t) + sparseEntryOf_.size() * 4 * sizeof(void *) +
           sparseEntryOf_.bucket_count() * sizeof(void *);
}

uint32_t Layer::addPoint(const Position &p) {
    points.push_back(p);
    return uint32_t(points.size() - 1);
}

uint32_t Layer::addPoint(double x, double y, double z) {
    Position &p = points.emplace_back();
    p.x = x;
    p.y = y;
    p.z = z;
    return uint32_t(points.size() - 1);
}

uint32_t Layer::addPolygon(Polygon poly, const uint32_t *pts) {
    return addPolygon(poly.type, poly.surface, poly.part, poly.flags, poly.selected, poly.pointCount, pts);
}

uint32_t Layer::addPolygon(uint32_t type, int32_t surface, int32_t part, uint32_t flags, bool selected,
                           uint32_t pointCount, const uint32_t *pts) {
    uint32_t first = uint32_t(polyPoints.size());
    // A polygon has a few corners: appended one by one, not through a call to memmove.
    for (uint32_t k = 0; k < pointCount; ++k) polyPoints.push_back(pts[k]);
    Polygon &poly = polygons.emplace_back();
    poly.type = type;
    poly.firstPoint = first;
    poly.surface = surface;
    poly.part = part;
    poly.pointCount = pointCount;
    poly.flags = flags;
    poly.selected = selected;
    for (PolyTagMap &tags : otherTags) tags.valueOf.resize(polygons.size(), -1);
    return uint32_t(polygons.size() - 1);
}

VMap *Layer::findVMap(uint32_t type, const std::string &name) {
    for (VMap &map : vmaps)
        if (map.type == type && map.name == name) return &map;
    return nullptr;
}

const VMap *Layer::findVMap(uint32_t type, const std::string &name) const {
    for (const VMap &map : vmaps)
        if (map.type == type && map.name == name) return &map;
    return nullptr;
}

VMap &Layer::vmap(uint32_t type, const std::string &name, int dimension) {
    if (VMap *found = findVMap(type, name)) return *found;
    vmaps.emplace_back();
    VMap &map = vmaps.back();
    map.type = type;
    map.name = name;
    map.dimension = dimension;
    return map;
}

Layer *Scene::findLayer(int number) {
    for (Layer &l : layers)
        if (l.number == number) return &l;
    return nullptr;
}

const Layer *Scene::findLayer(int number) const {
    for (const Layer &l : layers)
        if (l.number == number) return &l;
    return nullptr;
}

Layer &Scene::layer(int number) {
    if (Layer *found = findLayer(number)) return *found;
    layers.emplace_back();
    layers.back().number = number;
    return layers.back();
}

int32_t Scene::tagIndex(const std::string &text) {
    int32_t found = findTag(text);
    if (found >= 0) return found;
    tags.push_back(text);
    return int32_t(tags.size() - 1);
}

int32_t Scene::findTag(const std::string &text) const {
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == text) return int32_t(i);
    return -1;
}

size_t Scene::pointCount() const {
    size_t n = 0;
    for (const Layer &l : layers) n += l.points.size();
    return n;
}

size_t Scene::polygonCount() const {
    size_t n = 0;
    for (const Layer &l : layers) n += l.polygons.size();
    return n;
}

} // namespace strewel
