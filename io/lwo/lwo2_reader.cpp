// Reading LWO2 objects, and LWO3 ones, whose geometry chunks have the same layout.
//
// The reader is a single forward pass over the top-level chunks keeping the
// state the format defines: the current layer, and per layer the number of
// points and polygons it had before its latest PNTS and POLS (the bases that
// the relative indexes of POLS, PTAG, VMAP and VMAD are added to). Every index
// is checked against what exists at that moment, so a damaged file is reported
// at the record that is wrong. Chunks this program does not interpret are kept
// byte for byte, with the layer they followed, for the writer to put back.
//
// A hostile file must not buy much memory or time with few bytes. Lookups of
// layers, maps and tag types are constant-time, so many small chunks cost
// linear time. A polygon-tag column is dense: it spans every polygon of its
// layer, so a few bytes can ask for megabytes. Its growth, and what each vertex
// map holds (in proportion to its entries, however high its point numbers), is
// charged to a budget proportional to the file's size, far above what a real
// object needs, and a file that exceeds it is refused.
#include "io/lwo/lwo.h"

#include <algorithm>
#include <unordered_map>

namespace strewel::io::lwo {

namespace {

constexpr uint32_t kTAGS = id4("TAGS"), kLAYR = id4("LAYR"), kPNTS = id4("PNTS"), kPOLS = id4("POLS"),
                   kPTAG = id4("PTAG"), kVMAP = id4("VMAP"), kVMAD = id4("VMAD"), kVMPA = id4("VMPA"),
                   kBBOX = id4("BBOX"), kSURF = id4("SURF"), kPART = id4("PART"), kCOLR = id4("COLR"),
                   kCURV = id4("CURV");

struct LayerState {
    bool declared = false; // met a LAYR (not only the implicit layer of data before the first one)
    uint32_t pointBase = 0;
    uint32_t polyBase = 0;
    std::unordered_map<std::string, size_t> mapIndex; // type and name -> index into Layer::vmaps
    std::unordered_map<uint32_t, size_t> tagIndex;    // polygon tag type -> index into Layer::otherTags
};

const size_t kMaxTagTypes = 1024;

class Lwo2Reader {
public:
    Lwo2Reader(const uint8_t *data, size_t size, Scene &scene)
        : data_(data), scene_(scene), budget_((uint64_t(64) << 20) + uint64_t(size) * 64), layerOf_(65536, -1) {}

    void chunk(const ChunkSpan &span) {
        ByteCursor in(data_, span.begin, span.end, "chunk '" + idText(span.id) + "'");
        if (span.id != kVMPA && span.id != kVMAP && span.id != kVMAD) flushParams();
        switch (span.id) {
        case kTAGS: return tags(in);
        case kLAYR: return layr(in);
        case kPNTS: return pnts(in);
        case kPOLS: return pols(in);
        case kPTAG: return ptag(in);
        case kVMAP: return vmap(in, span);
        case kVMAD: return vmad(in, span);
        case kVMPA: return vmpa(in, span);
        case kBBOX: return; // recomputed by the writer; never trusted
        default: return carry(span);
        }
    }

    void finish(size_t formEnd) {
        flushParams();
        for (Layer &layer : scene_.layers)
            for (PolyTagMap &tags : layer.otherTags) {
                if (layer.polygons.size() > tags.valueOf.size())
                    charge(4 * uint64_t(layer.polygons.size() - tags.valueOf.size()), "end of FORM", formEnd);
                tags.valueOf.resize(layer.polygons.size(), -1);
            }
    }

private:
    const uint8_t *data_;
    Scene &scene_;
    std::vector<LayerState> state_; // parallel to scene_.layers
    int current_ = -1;              // index into scene_.layers
    uint32_t tagBase_ = 0;
    // A VMPA waits here for the VMAP or VMAD it describes.
    std::vector<uint8_t> pendingParams_;
    size_t pendingOffset_ = 0;
    bool hasPending_ = false;
    uint64_t budget_;
    uint64_t spent_ = 0;
    std::vector<int> layerOf_; // layer number -> index into scene_.layers

    void charge(uint64_t bytes, const std::string &where, size_t offset) {
        spent_ += bytes;
        if (spent_ > budget_)
            fail(where, offset, "vertex maps and polygon tags would need more than " + std::to_string(budget_ >> 20) +
                                    " MiB, far more than an object of this size can use");
    }

    int layerIndex(int number) {
        if (layerOf_[size_t(number)] >= 0) return layerOf_[size_t(number)];
        scene_.layers.emplace_back();
        scene_.layers.back().number = number;
        state_.emplace_back();
        layerOf_[size_t(number)] = int(scene_.layers.size() - 1);
        return layerOf_[size_t(number)];
    }

    // Data before the first LAYR belongs to an implicit layer 0.
    Layer &layer() {
        if (current_ < 0) current_ = layerIndex(0);
        return scene_.layers[size_t(current_)];
    }
    LayerState &state() {
        layer();
        return state_[size_t(current_)];
    }

    void carry(const ChunkSpan &span) {
        Scene::CarriedChunk carried;
        carried.chunk.id = span.id;
        carried.chunk.data.assign(data_ + span.begin, data_ + span.end);
        carried.afterLayer = current_;
        scene_.carried.push_back(std::move(carried));
    }

    // A parameter chunk not followed by a map is kept with its layer as it stands.
    void flushParams() {
        if (!hasPending_) return;
        hasPending_ = false;
        RawChunk raw;
        raw.id = kVMPA;
        raw.data = std::move(pendingParams_);
        pendingParams_.clear();
        if (current_ >= 0) {
            scene_.layers[size_t(current_)].extraChunks.push_back(std::move(raw));
        } else {
            scene_.carried.push_back({std::move(raw), -1});
        }
    }

    void tags(ByteCursor &in) {
        tagBase_ = uint32_t(scene_.tags.size());
        while (!in.atEnd()) scene_.tags.push_back(in.s0());
    }

    void layr(ByteCursor &in) {
        size_t start = in.pos();
        uint16_t number = in.u2();
        uint16_t flags = in.u2();
        Position pivot;
        pivot.x = in.f4();
        pivot.y = in.f4();
        pivot.z = in.f4();
        std::string name = in.s0();
        bool hasParent = false;
        int parent = -1;
        if (in.remaining() >= 2) {
            hasParent = true;
            parent = in.i2();
        }
        current_ = layerIndex(number);
        LayerState &st = state_[size_t(current_)];
        if (st.declared) in.failAt(start, "layer number " + std::to_string(number) + " is declared twice");
        st.declared = true;
        Layer &l = scene_.layers[size_t(current_)];
        l.flags = flags;
        l.pivot = pivot;
        l.name = std::move(name);
        l.hasParent = hasParent;
        l.parent = parent;
    }

    // Point indexes (VX) reach 2^24 - 1 at most.
    void pnts(ByteCursor &in) { state().pointBase = readPointChunk(in, layer(), 0xFFFFFFu); }

    uint32_t pointIndex(ByteCursor &in, const Layer &l) {
        return indexInto(in, state_[size_t(current_)].pointBase, l.points.size(), "point", "points");
    }

    uint32_t polyIndex(ByteCursor &in, const Layer &l) {
        return indexInto(in, state_[size_t(current_)].polyBase, l.polygons.size(), "polygon", "polygons");
    }

    // A VX index read at the cursor, offset by `base`, checked against the `count` items there are.
    static uint32_t indexInto(ByteCursor &in, uint64_t base, size_t count, const char *item, const char *items) {
        size_t at = in.pos();
        uint64_t index = uint64_t(in.vx()) + base;
        if (index >= count)
            in.failAt(at, std::string(item) + " index " + std::to_string(index) + " past the end (" +
                              std::to_string(count) + " " + items + ")");
        return uint32_t(index);
    }

    // Counts the polygons and indexes of a POLS chunk without checking them, so the layer's
    // arrays are sized once instead of growing (and being copied) as they fill.
    static void countPolygons(const ByteCursor &in, uint32_t type, size_t &polygons, size_t &indexes) {
        const uint8_t *p = in.here(), *end = p + in.remaining();
        polygons = indexes = 0;
        while (end - p >= 2) {
            uint32_t stored = uint32_t(p[0]) << 8 | p[1];
            uint32_t count = type == kCURV ? (stored & 0x03FFu) | ((stored & 0xF000u) >> 2) : stored & 0x03FFu;
            p += 2;
            for (uint32_t k = 0; k < count && end - p >= 2; ++k) p += (p[0] == 0xFF) ? 4 : 2;
            ++polygons;
            indexes += count;
        }
        indexes = std::min(indexes, in.remaining() / 2);
    }

    void pols(ByteCursor &in) {
        uint32_t type = in.u4();
        Layer &l = layer();
        state().polyBase = uint32_t(l.polygons.size());
        size_t polygons, indexes;
        countPolygons(in, type, polygons, indexes);
        l.polygons.reserve(l.polygons.size() + polygons);
        l.polyPoints.reserve(l.polyPoints.size() + indexes);
        while (!in.atEnd()) {
            uint16_t stored = in.u2();
            Polygon poly;
            poly.type = type;
            if (type == kCURV) {
                // Curves use the top four bits as more vertex-count bits; only two flags remain.
                poly.pointCount = (stored & 0x03FFu) | ((stored & 0xF000u) >> 2);
                poly.flags = uint16_t((stored >> 10) & 3u);
            } else {
                poly.pointCount = stored & 0x03FFu;
                poly.flags = uint16_t(stored >> 10);
            }
            // Each index takes at least two bytes: refuse a count the chunk cannot hold before reading it.
            if (size_t(poly.pointCount) * 2 > in.remaining())
                in.fail("polygon of " + std::to_string(poly.pointCount) + " points runs past the end of the chunk");
            poly.firstPoint = uint32_t(l.polyPoints.size());
            readPointIndexes(in, l, poly.pointCount);
            l.polygons.push_back(poly);
        }
    }

    // A polygon's `count` point indexes, appended to the layer's list. They are decoded straight
    // from the bytes; an index cut short by the chunk's end or past the layer's points is read
    // again by pointIndex, which reports it.
    void readPointIndexes(ByteCursor &in, Layer &l, uint32_t count) {
        const uint8_t *start = in.here(), *p = start, *end = start + in.remaining();
        uint64_t base = state_[size_t(current_)].pointBase, points = l.points.size();
        for (uint32_t k = 0; k < count; ++k) {
            const uint8_t *at = p;
            uint32_t index;
            if (end - p >= 2 && p[0] != 0xFF) {
                index = uint32_t(p[0]) << 8 | p[1];
                p += 2;
            } else if (end - p >= 4) {
                index = uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
                p += 4;
            } else {
                in.skip(size_t(at - start));
                pointIndex(in, l); // throws
                return;
            }
            if (index + base >= points) {
                in.skip(size_t(at - start));
                pointIndex(in, l); // throws
                return;
            }
            l.polyPoints.push_back(uint32_t(index + base));
        }
        in.skip(size_t(p - start));
    }

    void ptag(ByteCursor &in) {
        uint32_t type = in.u4();
        Layer &l = layer();
        bool namesTag = type == kSURF || type == kPART || type == kCOLR;
        PolyTagMap *other = nullptr;
        if (type != kSURF && type != kPART) {
            LayerState &st = state();
            auto found = st.tagIndex.find(type);
            if (found == st.tagIndex.end()) {
                if (l.otherTags.size() >= kMaxTagTypes)
                    in.failAt(in.pos() - 4, "more than " + std::to_string(kMaxTagTypes) + " polygon tag types in one layer");
                found = st.tagIndex.emplace(type, l.otherTags.size()).first;
                l.otherTags.emplace_back();
                l.otherTags.back().type = type;
            }
            other = &l.otherTags[found->second];
            if (l.polygons.size() > other->valueOf.size())
                charge(4 * uint64_t(l.polygons.size() - other->valueOf.size()), in.where(), in.pos());
            other->valueOf.resize(l.polygons.size(), -1);
        }
        while (!in.atEnd()) {
            uint32_t poly = polyIndex(in, l);
            size_t at = in.pos();
            int32_t value = in.u2();
            if (namesTag) {
                value += int32_t(tagBase_);
                if (size_t(value) >= scene_.tags.size())
                    in.failAt(at, "tag index " + std::to_string(value) + " past the end (" +
                                      std::to_string(scene_.tags.size()) + " tags)");
            }
            if (type == kSURF)
                l.polygons[poly].surface = value;
            else if (type == kPART)
                l.polygons[poly].part = value;
            else
                other->valueOf[poly] = value;
        }
    }

    void vmpa(ByteCursor &in, const ChunkSpan &span) {
        flushParams();
        pendingParams_.assign(in.here(), in.here() + in.remaining());
        pendingOffset_ = span.header;
        hasPending_ = true;
    }

    // The map a VMAP or VMAD chunk names, made when new.
    VMap &mapFor(ByteCursor &in, Layer &l, bool perPoint) {
        size_t at = in.pos();
        uint32_t type = in.u4();
        int dimension = in.u2();
        std::string name = in.s0();
        LayerState &st = state();
        std::string key(reinterpret_cast<const char *>(&type), 4);
        key += name;
        auto found = st.mapIndex.find(key);
        if (found == st.mapIndex.end()) {
            found = st.mapIndex.emplace(std::move(key), l.vmaps.size()).first;
            l.vmaps.emplace_back();
            VMap &made = l.vmaps.back();
            made.type = type;
            made.name = name;
            made.dimension = dimension;
            made.hasPointChunk = perPoint;
        }
        VMap *map = &l.vmaps[found->second];
        if (map->dimension != dimension)
            in.failAt(at, "map '" + name + "' given dimension " + std::to_string(dimension) + " after " +
                              std::to_string(map->dimension));
        if (perPoint) map->hasPointChunk = true;
        if (hasPending_) {
            (perPoint ? map->pointParams : map->cornerParams) = std::move(pendingParams_);
            pendingParams_.clear();
            hasPending_ = false;
        }
        return *map;
    }

    void vmap(ByteCursor &in, const ChunkSpan &) {
        Layer &l = layer();
        VMap &map = mapFor(in, l, true);
        std::vector<float> values(size_t(map.dimension));
        size_t held = map.memoryBytes();
        map.reserve(map.entryCount() + in.remaining() / (2 + 4 * size_t(map.dimension)));
        while (!in.atEnd()) {
            uint32_t point = pointIndex(in, l);
            in.need(size_t(map.dimension) * 4, "values");
            for (float &v : values) v = finiteValue(in, l, map, point);
            map.set(point, values.data());
        }
        // A map holds memory in proportion to its entries (see VMap), which the chunk's bytes
        // bound; what it took is charged all the same, so the budget counts what is held.
        if (map.memoryBytes() > held) charge(map.memoryBytes() - held, in.where(), in.pos());
    }

    void vmad(ByteCursor &in, const ChunkSpan &) {
        Layer &l = layer();
        VMap &map = mapFor(in, l, false);
        while (!in.atEnd()) {
            uint32_t point = pointIndex(in, l);
            uint32_t poly = polyIndex(in, l);
            in.need(size_t(map.dimension) * 4, "values");
            map.polyEntries.push_back({point, poly});
            for (int d = 0; d < map.dimension; ++d) map.polyValues.push_back(finiteValue(in, l, map, point));
        }
    }
};

} // namespace

void readLwo2Chunks(const uint8_t *data, size_t formEnd, uint32_t formType, Scene &scene) {
    scene.sourceForm = formType;
    Lwo2Reader reader(data, formEnd, scene);
    forEachChunk(data, formEnd, [&](const ChunkSpan &span) { reader.chunk(span); });
    reader.finish(formEnd);
}

} // namespace strewel::io::lwo
