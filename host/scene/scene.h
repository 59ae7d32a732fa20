// The host's in-memory object: numbered layers of points, polygons and vertex maps.
//
// This is the model that the object-file readers fill, the mesh-edit interface
// exposes to a command, and the writers save. Everything is stored in flat
// arrays indexed by position so that a million points or polygons cost a
// handful of allocations, not a million.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace strewel {

struct Position {
    double x = 0, y = 0, z = 0;
};

// A polygon of a layer. Its points are a run of Layer::polyPoints.
//
// A run can add millions of polygons, so the record is packed into 20 bytes: its point count,
// curve flags and selection share one 32-bit word.
struct Polygon {
    // The most points one polygon can have (what the packed count can hold).
    static constexpr uint32_t kMaxPoints = (1u << 25) - 1;

    uint32_t type = 0;       // four-letter id packed big-endian ("FACE", "CURV", ...)
    uint32_t firstPoint = 0; // index of the first entry in Layer::polyPoints
    int32_t surface = -1;    // index into Scene::tags, -1 for none
    int32_t part = -1;       // index into Scene::tags, -1 for none
    uint32_t pointCount : 25;
    uint32_t flags : 6;      // the high six bits of the stored vertex count (curve continuity, ...)
    bool selected : 1;       // the user's selection, reported as bit 0 of the edit flags

    Polygon() : pointCount(0), flags(0), selected(false) {}
};
static_assert(sizeof(Polygon) == 20, "a polygon record takes 20 bytes");

// A polygon tag type other than SURF and PART (SMGP, COLR, ...): one value per polygon.
struct PolyTagMap {
    uint32_t type = 0;
    std::vector<int32_t> valueOf; // per polygon of the layer; -1 when the polygon has none
};

// A vertex map of one layer. Per-point values are kept in the order they were
// first set (the order a file lists them in); discontinuous per-polygon values
// are kept beside them.
class VMap {
public:
    uint32_t type = 0;
    std::string name;
    int dimension = 0;
    // True when the file had a per-point (VMAP) chunk for this map, even an empty one.
    bool hasPointChunk = true;
    // Parameters (a VMPA chunk's bytes) the file gave just before this map's VMAP and before
    // its VMAD chunks; empty when it gave none. Kept so a rewrite puts them back in place.
    std::vector<uint8_t> pointParams;
    std::vector<uint8_t> cornerParams;

    // Value of a point, or nullptr when the point has none. O(1). In line: writers and the
    // mesh edit ask it for every corner or point of every map.
    const float *get(uint32_t point) const {
        int32_t entry = lookup(point);
        if (entry < 0) return nullptr;
        // A map of dimension 0 (a point selection set) stores no values; a set point still gets a pointer.
        return dimension == 0 ? kNoValues : values_.data() + size_t(entry) * size_t(dimension);
    }
    // Sets (or replaces) a point's value; `values` holds `dimension` floats. O(1) amortised.
    void set(uint32_t point, const float *values);
    // Removes every per-point entry whose point index is >= pointCount (used to undo an edit).
    void truncatePoints(uint32_t pointCount);
    // Position of a point's entry in the entry order, or -1 when the point has no value. O(1).
    int32_t entryIndex(uint32_t point) const;
    // Drops the entries from `entryCount` on, the most recently added ones (used to undo an edit).
    void truncateEntries(size_t entryCount);

    size_t entryCount() const { return points_.size(); }
    // The bytes the map's entries, values and point index take, as allocated.
    size_t memoryBytes() const;
    uint32_t entryPoint(size_t entry) const { return points_[entry]; }
    const float *entryValues(size_t entry) const { return values_.data() + entry * dimension; }
    // Room for `entries` entries in all, and for point indexes below `points`, so that setting
    // that many values moves nothing.
    void reserve(size_t entries, size_t points = 0);

    // Discontinuous values: a point's value as seen from one polygon.
    struct PolyEntry {
        uint32_t point;
        uint32_t poly;
    };
    std::vector<PolyEntry> polyEntries;
    std::vector<float> polyValues; // dimension floats per polyEntries entry

private:
    std::vector<uint32_t> points_;
    std::vector<float> values_;
    // Point -> entry. Dense (an array spanning the points up to the highest, -1 for none) while
    // the entries fill at least about a quarter of it; a hash of the points that have a value
    // once they do not. So a map costs memory in proportion to what it holds, however high the
    // numbers of its few points, and a dense map keeps its plain array lookup.
    std::vector<int32_t> entryOfPoint_;
    std::unordered_map<uint32_t, int32_t> sparseEntryOf_;
    bool sparse_ = false;
    uint32_t highestPoint_ = 0; // while sparse: at least the highest point with an entry

    static const float kNoValues[1];
    int32_t lookup(uint32_t point) const {
        if (!sparse_) return point < entryOfPoint_.size() ? entryOfPoint_[point] : -1;
        return lookupSparse(point);
    }
    int32_t lookupSparse(uint32_t point) const;
    void index(uint32_t point, int32_t entry);
    void unindex(uint32_t point);
    void makeSparse();
    void makeDense();
};

// A chunk of the object file that we carry through without interpreting it.
struct RawChunk {
    uint32_t id = 0;
    std::vector<uint8_t> data;
};

struct Layer {
    int number = 0;       // as stored in the file: layer 1 of the user interface is number 0
    std::string name;
    uint16_t flags = 0;   // bit 0: hidden
    Position pivot;
    int parent = -1;      // number of the parent layer, -1 for none
    bool hasParent = false;

    std::vector<Position> points;
    std::vector<Polygon> polygons;
    std::vector<uint32_t> polyPoints; // point indexes of every polygon, back to back
    std::vector<PolyTagMap> otherTags;
    std::vector<VMap> vmaps;
    std::vector<RawChunk> extraChunks; // unknown chunks met inside this layer, in file order

    const uint32_t *pointsOf(const Polygon &poly) const { return polyPoints.data() + poly.firstPoint; }
    // Room for this many more points, polygons and polygon corners, asked of the system as huge
    // pages where it has them, so that adding them copies nothing and faults in few pages.
    void reserveMore(size_t points, size_t polygons, size_t corners);
    uint32_t addPoint(const Position &p);
    // The same from the coordinates, for the caller adding millions of points (a position staged
    // on the stack and copied whole stalls, as a staged polygon record does; see addPolygon).
    uint32_t addPoint(double x, double y, double z);
    // Appends a polygon; `points` holds poly.pointCount indexes (firstPoint is filled in).
    uint32_t addPolygon(Polygon poly, const uint32_t *points);
    // The same from the record's fields, for a caller that adds millions of polygons: a record
    // staged on the stack has its packed fields written piece by piece, and copying it whole
    // right after stalls the processor until those writes land, on every polygon.
    uint32_t addPolygon(uint32_t type, int32_t surface, int32_t part, uint32_t flags, bool selected,
                        uint32_t pointCount, const uint32_t *points);

    VMap *findVMap(uint32_t type, const std::string &name);
    const VMap *findVMap(uint32_t type, const std::string &name) const;
    // Finds the map or creates it with the given dimension.
    VMap &vmap(uint32_t type, const std::string &name, int dimension);
};

struct Scene {
    // Layers in file order (which need not be number order).
    std::vector<Layer> layers;
    // The object's tag strings (surface, part and other polygon-tag names), in TAGS order.
    std::vector<std::string> tags;
    // Object-level chunks we do not interpret (SURF, CLIP, ENVL, VMPA, DESC, ...), in file order,
    // each with the index of the layer it followed (-1: before the first layer).
    struct CarriedChunk {
        RawChunk chunk;
        int afterLayer = -1;
    };
    std::vector<CarriedChunk> carried;
    // Form type the object was read from ("LWO2", "LWO3", "LWOB", "OBJ "), 0 when built in memory.
    uint32_t sourceForm = 0;

    Layer *findLayer(int number);
    const Layer *findLayer(int number) const;
    // Finds the layer or appends an empty one with that number.
    Layer &layer(int number);
    // Index of a tag string, added when missing.
    int32_t tagIndex(const std::string &text);
    // Index of a tag string, or -1.
    int32_t findTag(const std::string &text) const;

    size_t pointCount() const;
    size_t polygonCount() const;
};

} // namespace strewel
