// Writing a scene as Wavefront OBJ text, with its materials in a .mtl file beside it.
//
// All layers go into one vertex list (OBJ has no layers), each layer an object
// ("o", named as the layer) with its indexes offset by the points before it. A
// layer's UV map (the one named like the reader's, else its first TXUV map)
// gives one texture coordinate per mapped point, plus one per corner value, so
// a seam reads back as the same corner values. Numbers are written in their
// shortest exact form, so a read gives back the same doubles and floats.
// Groups name parts (as the reader reads them) and materials name surfaces: a
// layer's polygons are written grouped by part, then by surface (PolygonOrder), so
// a part is one "g" and a surface one "usemtl" run within it, and the polygons
// of no part come first, under no "g" at all. LightWave's frame is
// left-handed, the frame OBJ readers take right-handed, so z is negated
// (points and normals) and each face lists its corners the other way round,
// which keeps its front its front: the same frame and facing as the glb
// writer's. A face gets normals ("vn") when its surface is
// smoothed (the surface description's smoothing angle: each corner's normal is
// averaged over the faces around its point within that angle, as LightWave
// shades it) or its layer has a normal map (its values, per corner where it
// has them, else the smoothing normal, flat for an unsmoothed surface). A vn is
// written just before the face that first needs it and reused by the next
// corner of the same point with the same normal, so a smooth surface has
// about one per point and the text still streams.
#include "io/atomic_file.h"
#include "io/byte_cursor.h"
#include "io/decimal_text.h"
#include "io/encode_guard.h"
#include "io/finite_values.h"
#include "io/unfinished_files.h"
#include "host/runtime/helper_threads.h"
#include "host/scene/huge_pages.h"
#include "io/gltf/corner_normals.h"
#include "io/lwo/surface_looks.h"
#include "io/obj/obj.h"
#include "io/obj/polygon_order.h"
#include "io/ordered_blocks.h"
#include "io/text_buffer.h"
#include "io/write_behind.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

namespace strewel::io {

namespace {

constexpr uint32_t kTXUV = id4("TXUV"), kSMGP = id4("SMGP"), kCURV = id4("CURV"), kBONE = id4("BONE"),
                   kMBAL = id4("MBAL"), kNORM = id4("NORM");

// OBJ has faces, lines and points; curves and bones become lines, metaballs points.
char objKeyOf(const Polygon &poly) {
    if (poly.type == kMBAL || poly.pointCount == 1) return 'p';
    if (poly.type == kCURV || poly.type == kBONE || poly.pointCount == 2) return 'l';
    return 'f';
}

// Which tags some polygon of the scene uses as its surface.
std::vector<bool> surfacesInUse(const Scene &scene) {
    std::vector<bool> used(scene.tags.size());
    for (const Layer &l : scene.layers)
        for (const Polygon &poly : l.polygons)
            if (poly.surface >= 0 && size_t(poly.surface) < used.size()) used[size_t(poly.surface)] = true;
    return used;
}

// A name on one line of text.
std::string oneLine(const std::string &text) {
    std::string line = text;
    for (char &c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

// Before each polygon, the lines that restate what changed since the one before: a "g" with
// the part's name when the part changes to a named one (never a bare "g": the polygons of no
// part come first in their object, before any group), a "usemtl" with the surface, an "s" with
// the smoothing group. -2 stands for "not stated yet in this object".
struct FaceState {
    int32_t part = -2, surface = -2, smoothing = -2;
};

// The part a polygon's group names, -1 for none (no tag, or a tag with no name to give it).
int32_t namedPart(const Scene &scene, const Polygon &poly) {
    return poly.part >= 0 && size_t(poly.part) < scene.tags.size() && !scene.tags[size_t(poly.part)].empty() ? poly.part
                                                                                                          : -1;
}

// A line's numbers go straight into the text's room: a shortest double or float takes at most
// 24 characters and an index at most 20, kDecimalRoom covers them with their scratch.
char *putNumber(char *at, double v) { return writeShortest(at, v); }
char *putNumber(char *at, float v) { return writeShortest(at, v); }

// A "v", "vt" or "vn" line: the key and two or three numbers.
template <class T> void numbersLine(TextBuffer &to, const char *key, const T *values, int count) {
    char *at = to.room(4 + 3 * (1 + kDecimalRoom));
    while (*key) *at++ = *key++;
    for (int k = 0; k < count; ++k) {
        *at++ = ' ';
        at = putNumber(at, values[k]);
    }
    *at++ = '\n';
    to.commit(at);
}

// What one layer's polygon lines are made from; read only, so that ranges of polygons can be
// formatted on several threads at once.
class FaceLines {
public:
    FaceLines(const Scene &scene, const Layer &layer, size_t pointBase, const VMap *uv,
              const std::vector<int64_t> &uvOfPoint, const std::vector<size_t> &cornerOrder, size_t cornerBase,
              const PolygonOrder &order)
        : scene_(scene), l_(layer), pointBase_(pointBase), uv_(uv), uvOfPoint_(uvOfPoint), cornerOrder_(cornerOrder),
          cornerBase_(cornerBase), order_(order) {
        for (const PolyTagMap &m : layer.otherTags)
            if (m.type == kSMGP) smoothing_ = &m;
    }

    // The state lines polygon i needs, `state` updated; false (and nothing written) for a
    // polygon of no points, which has no line.
    bool stateLines(TextBuffer &to, uint32_t i, FaceState &state) const {
        const Polygon &poly = l_.polygons[i];
        if (poly.pointCount == 0) return false;
        int32_t smoothing = smoothing_ && i < smoothing_->valueOf.size() ? smoothing_->valueOf[i] : -1;
        bool surfaceChanges = poly.surface != state.surface && poly.surface >= 0 && size_t(poly.surface) < scene_.tags.size();
        int32_t part = namedPart(scene_, poly);
        if (part != state.part) {
            state.part = part;
            if (part >= 0) {
                to.append("g ", 2);
                to.append(oneLine(scene_.tags[size_t(part)]));
                to.append('\n');
            }
        }
        if (surfaceChanges) {
            state.surface = poly.surface;
            to.append("usemtl ", 7);
            to.append(oneLine(scene_.tags[size_t(state.surface)]));
            to.append('\n');
        }
        if (smoothing != state.smoothing) {
            state.smoothing = smoothing;
            to.append("s ", 2);
            if (smoothing < 0) {
                to.append("off", 3);
            } else {
                char *at = to.room(kDecimalRoom);
                to.commit(std::to_chars(at, at + kDecimalRoom, smoothing).ptr);
            }
            to.append('\n');
        }
        return true;
    }

    // The state after polygon i, without writing anything.
    FaceState stateAfter(uint32_t i, FaceState state) const {
        const Polygon &poly = l_.polygons[i];
        if (poly.pointCount == 0) return state;
        if (poly.surface >= 0 && size_t(poly.surface) < scene_.tags.size()) state.surface = poly.surface;
        state.part = namedPart(scene_, poly);
        state.smoothing = smoothing_ && i < smoothing_->valueOf.size() ? smoothing_->valueOf[i] : -1;
        return state;
    }

    // Where polygon i's corner texture coordinates start in cornerOrder.
    size_t firstCornerEntry(uint32_t i) const {
        if (!uv_) return 0;
        return size_t(std::lower_bound(cornerOrder_.begin(), cornerOrder_.end(), i,
                                       [&](size_t entry, uint32_t poly) { return uv_->polyEntries[entry].poly < poly; }) -
                      cornerOrder_.begin());
    }

    // Polygon i's f, l or p line (a polygon with points). `nextEntry` is the position in
    // cornerOrder of the first entry of a polygon numbered i or above, and moves past polygon
    // i's; `cornerVn` holds the 0-based vn index of each corner, or is null for no normals.
    void line(TextBuffer &to, uint32_t i, size_t &nextEntry, const size_t *cornerVn,
              std::vector<int64_t> &cornerUv) const {
        const Polygon &poly = l_.polygons[i];
        const uint32_t *pts = l_.pointsOf(poly);
        const char key = objKeyOf(poly);
        bool withUv = false;
        if (uv_) {
            cornerUv.resize(poly.pointCount);
            for (uint32_t k = 0; k < poly.pointCount; ++k) cornerUv[k] = uvOfPoint_[pts[k]];
            for (; nextEntry < cornerOrder_.size() && uv_->polyEntries[cornerOrder_[nextEntry]].poly == i; ++nextEntry)
                for (uint32_t k = 0; k < poly.pointCount; ++k)
                    if (pts[k] == uv_->polyEntries[cornerOrder_[nextEntry]].point)
                        cornerUv[k] = int64_t(cornerBase_ + cornerOrder_[nextEntry]);
            withUv = key == 'f';
            for (uint32_t k = 0; k < poly.pointCount && withUv; ++k) withUv = cornerUv[k] >= 0;
        }
        bool withNormals = cornerVn != nullptr;
        to.append(key);
        // z is negated, which mirrors the object: a face lists its corners the other way round so
        // that its front stays its front (lines and points have no side).
        for (uint32_t n = 0; n < poly.pointCount; ++n) {
            uint32_t k = key == 'f' ? poly.pointCount - 1 - n : n;
            char *at = to.room(5 + 3 * kDecimalRoom);
            *at++ = ' ';
            at = writeDecimal(at, pointBase_ + pts[k] + 1);
            if (withUv || withNormals) *at++ = '/';
            if (withUv) at = writeDecimal(at, uint64_t(cornerUv[k]) + 1);
            if (withNormals) {
                *at++ = '/';
                at = writeDecimal(at, cornerVn[k] + 1);
            }
            to.commit(at);
        }
        to.append('\n');
    }

    // The polygon written at place `at` of the layer's polygon lines.
    // `hint` as PolygonOrder::at takes it.
    uint32_t polygonAt(size_t at, size_t &hint) const { return order_.at(at, hint); }

    // Moves `nextEntry` to polygon i's first corner entry: walked on from where it is when the
    // polygons come in their own order, found afresh when they do not.
    void seekCornerEntry(uint32_t i, size_t &nextEntry) const {
        if (!uv_ || cornerOrder_.empty()) return;
        if (!order_.identity()) {
            nextEntry = firstCornerEntry(i);
            return;
        }
        while (nextEntry < cornerOrder_.size() && uv_->polyEntries[cornerOrder_[nextEntry]].poly < i) ++nextEntry;
    }

    // The lines of the polygons at places [begin, end), none with normals, from the state before
    // `begin`.
    void range(TextBuffer &to, uint32_t begin, uint32_t end, FaceState state) const {
        size_t hint = 0;
        size_t nextEntry = firstCornerEntry(polygonAt(begin, hint));
        std::vector<int64_t> cornerUv;
        for (uint32_t at = begin; at < end; ++at) {
            uint32_t i = polygonAt(at, hint);
            seekCornerEntry(i, nextEntry);
            if (stateLines(to, i, state)) line(to, i, nextEntry, nullptr, cornerUv);
        }
    }

private:
    const Scene &scene_;
    const Layer &l_;
    size_t pointBase_;
    const VMap *uv_;
    const std::vector<int64_t> &uvOfPoint_;
    const std::vector<size_t> &cornerOrder_; // corner entries sorted by polygon
    size_t cornerBase_;
    const PolygonOrder &order_;
    const PolyTagMap *smoothing_ = nullptr;
};

class ObjWriter {
public:
    // Without a file the whole text is made in memory and handed over in `out`; with one, the
    // text is a window whose lines go to the file every few megabytes.
    // `materials` is the .mtl file's name for the mtllib line, empty for none.
    ObjWriter(const Scene &scene, std::string &out, AtomicFile *file, const std::string &materials,
              WriteProgress &progress)
        : scene_(scene), out_(out), file_(file), materials_(materials), progress_(progress) {
        if (file_) behind_ = std::make_unique<WriteBehind>(*file_);
    }

    void write() {
        if (file_) {
            text_.reserve(kWindow + kWindow / 2);
            spare_.reserve(kWindow + kWindow / 2);
        } else {
            text_.reserve(sizeBound());
            adviseHugePages(text_.data(), text_.capacity());
        }
        text_.append(std::string("# Strewel object\n"));
        if (!materials_.empty()) text_.append("mtllib " + oneLine(materials_) + "\n");
        progress_.start(writeElements(scene_));
        size_t pointBase = 0, uvBase = 0;
        for (const Layer &l : scene_.layers) {
            layer(l, pointBase, uvBase);
            pointBase += l.points.size();
        }
        if (file_)
            flush();
        else
            out_.assign(text_.data(), text_.size());
    }

private:
    // A generous estimate of the text's length, so the buffer is usually allocated once; pages
    // of it that are never written are never touched.
    size_t sizeBound() const {
        size_t bytes = 64;
        for (const Layer &l : scene_.layers) {
            bytes += 32 + 2 * l.name.size() + l.points.size() * (3 + 3 * 25);
            for (const VMap &m : l.vmaps)
                if (m.type == kTXUV) bytes += (m.entryCount() + m.polyEntries.size()) * (4 + 2 * 16);
            bytes += l.polygons.size() * 16 + l.polyPoints.size() * 24;
        }
        for (const std::string &t : scene_.tags) bytes += 16 + t.size();
        return bytes;
    }

    const Scene &scene_;
    std::string &out_;
    AtomicFile *file_;
    std::string materials_;
    WriteProgress &progress_;
    size_t normalCount_ = 0; // vn lines written so far, in every layer
    std::vector<float> smoothingOf_; // per tag: its smoothing angle as a surface, -1 until read
    static constexpr size_t kWindow = size_t(4) << 20;

    // The window goes to the helper and the next one is filled in the other buffer meanwhile.
    // Both buffers are reserved beyond the window, so a swap exchanges whole allocations and the
    // bytes in flight stay where they are.
    void flush() {
        if (!file_) return;
        behind_->submit(text_.data(), text_.size());
        text_.swap(spare_);
        text_.clear();
    }
    TextBuffer text_;
    TextBuffer spare_; // declared before behind_: it may hold the bytes in flight until behind_ is gone
    std::unique_ptr<WriteBehind> behind_; // with a file; destroyed (and drained) before the file is finished
    // Called after each line or block of the bulk: the window goes out once it is full.
    void spill() {
        if (file_ && text_.size() >= kWindow) flush();
    }

    // The bulk (v, vt and most f lines) is formatted by blocks of items, on this thread and up to
    // four helpers when writing a file (formatInOrder: the text is the same whoever formats a block). `format(text,
    // begin, end)` appends the lines of items [begin, end); `counted` says whether the items count
    // as written elements, reported after each block, so a range has a hundred blocks or more
    // where it can (the bar moves) and at most kMaxBlock items a block (the window stays a few
    // megabytes).
    static constexpr size_t kMaxBlock = 16384;
    static size_t blockFor(size_t n) { return std::clamp<size_t>(n / 128, 1024, kMaxBlock); }
    void inBlocks(size_t n, size_t block, bool counted, const std::function<void(TextBuffer &, size_t, size_t)> &format) {
        size_t blocks = (n + block - 1) / block;
        auto handOn = [&](const TextBuffer *made, size_t b) {
            if (made) text_.append(made->data(), made->size());
            spill();
            if (counted) progress_.add(std::min(n, (b + 1) * block) - b * block);
        };
        if (!file_ || blocks < 2 || !helperThreadsAllowed()) {
            for (size_t b = 0; b < blocks; ++b) {
                format(text_, b * block, std::min(n, (b + 1) * block));
                handOn(nullptr, b);
            }
            return;
        }
        formatInOrder(
            blocks, true, [&](TextBuffer &to, size_t b) { format(to, b * block, std::min(n, (b + 1) * block)); },
            [&](const TextBuffer &made, size_t b) { handOn(&made, b); });
    }

    static const VMap *uvMapOf(const Layer &l) {
        if (const VMap *named = l.findVMap(kTXUV, kObjUvMapName))
            if (named->dimension >= 2) return named;
        for (const VMap &m : l.vmaps)
            if (m.type == kTXUV && m.dimension >= 2) return &m;
        return nullptr;
    }

    void layer(const Layer &l, size_t pointBase, size_t &uvBase) {
        if (l.points.empty() && l.polygons.empty()) return;
        text_.append("o ", 2);
        // An unnamed layer is named as Modeler numbers it, without a space: some readers end an
        // object's name at the first one.
        text_.append(oneLine(l.name.empty() ? "Layer_" + std::to_string(l.number + 1) : l.name));
        text_.append('\n');
        const Position *points = l.points.data();
        inBlocks(l.points.size(), blockFor(l.points.size()), true, [points](TextBuffer &to, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                double xyz[3] = {points[i].x, points[i].y, -points[i].z};
                numbersLine(to, "v", xyz, 3);
            }
        });

        // Texture coordinates: first the per-point values, then the corner values.
        const VMap *uv = uvMapOf(l);
        std::vector<int64_t> uvOfPoint(uv ? l.points.size() : 0, -1);
        std::vector<size_t> cornerOrder; // corner entries sorted by polygon
        if (uv) {
            inBlocks(uv->entryCount(), blockFor(uv->entryCount()), false, [uv](TextBuffer &to, size_t begin, size_t end) {
                for (size_t e = begin; e < end; ++e) numbersLine(to, "vt", uv->entryValues(e), 2);
            });
            for (size_t e = 0; e < uv->entryCount(); ++e) uvOfPoint[uv->entryPoint(e)] = int64_t(uvBase + e);
            inBlocks(uv->polyEntries.size(), blockFor(uv->polyEntries.size()), false, [uv](TextBuffer &to, size_t begin, size_t end) {
                for (size_t e = begin; e < end; ++e) numbersLine(to, "vt", &uv->polyValues[e * size_t(uv->dimension)], 2);
            });
            cornerOrder.resize(uv->polyEntries.size());
            for (size_t e = 0; e < cornerOrder.size(); ++e) cornerOrder[e] = e;
            std::stable_sort(cornerOrder.begin(), cornerOrder.end(), [&](size_t a, size_t b) {
                return uv->polyEntries[a].poly < uv->polyEntries[b].poly;
            });
        }
        size_t cornerBase = uvBase + (uv ? uv->entryCount() : 0);
        uvBase += uv ? uv->entryCount() + uv->polyEntries.size() : 0;

        PolygonOrder order = PolygonOrder::of(scene_, l);
        FaceLines faces(scene_, l, pointBase, uv, uvOfPoint, cornerOrder, cornerBase, order);
        LayerNormals normals(*this, l);
        if (normals.none()) {
            facesByBlocks(l, faces);
            return;
        }
        // vn lines are numbered in the order faces first need them, so these go one by one.
        FaceState state;
        std::vector<size_t> cornerVn;
        std::vector<int64_t> cornerUv;
        size_t nextEntry = 0, hint = 0;
        for (uint32_t at = 0; at < l.polygons.size(); ++at) {
            progress_.add(1);
            uint32_t i = faces.polygonAt(at, hint);
            faces.seekCornerEntry(i, nextEntry);
            if (!faces.stateLines(text_, i, state)) continue;
            bool withNormals = objKeyOf(l.polygons[i]) == 'f' && normals.cornerNormals(i, cornerVn);
            faces.line(text_, i, nextEntry, withNormals ? cornerVn.data() : nullptr, cornerUv);
            spill();
        }
    }

    // A layer whose faces have no normals: its polygon lines by blocks. Each block starts from
    // the state its first polygon finds, worked out beforehand in one pass over the polygons.
    void facesByBlocks(const Layer &l, const FaceLines &faces) {
        uint32_t n = uint32_t(l.polygons.size());
        size_t block = blockFor(n);
        std::vector<FaceState> blockStart((n + block - 1) / block);
        FaceState state;
        size_t hint = 0;
        for (uint32_t at = 0; at < n; ++at) {
            if (at % block == 0) blockStart[at / block] = state;
            state = faces.stateAfter(faces.polygonAt(at, hint), state);
        }
        inBlocks(n, block, true, [&faces, &blockStart, block](TextBuffer &to, size_t begin, size_t end) {
            for (size_t b = begin; b < end; b += block)
                faces.range(to, uint32_t(b), uint32_t(std::min(b + block, end)), blockStart[b / block]);
        });
    }

    // The smoothing angle of a surface (0: not smoothed), read from its description once.
    float smoothingAngle(int32_t surface) {
        if (surface < 0 || size_t(surface) >= scene_.tags.size()) return 0;
        if (smoothingOf_.empty()) smoothingOf_.assign(scene_.tags.size(), -1.0f);
        float &angle = smoothingOf_[size_t(surface)];
        if (angle < 0) angle = surfaceLook(scene_, scene_.tags[size_t(surface)]).smoothingAngle;
        return angle;
    }

    void normalLine(const Normal3f &n) {
        float xyz[3] = {n.x, n.y, -n.z};
        numbersLine(text_, "vn", xyz, 3);
    }

    // The normals of one layer's faces, and the vn lines they need.
    class LayerNormals {
    public:
        LayerNormals(ObjWriter &writer, const Layer &l) : w_(writer), l_(l) {
            for (const VMap &m : l.vmaps)
                if (m.type == kNORM && m.dimension >= 3) {
                    map_ = &m;
                    break;
                }
            if (map_)
                for (size_t e = 0; e < map_->polyEntries.size(); ++e)
                    corner_[uint64_t(map_->polyEntries[e].poly) << 32 | map_->polyEntries[e].point] = e;
        }

        // True when no face of the layer gets normals: no normal map, no smoothed surface among
        // those its faces use (each read from its description once, as the faces would).
        bool none() {
            if (map_) return false;
            std::vector<bool> used(w_.scene_.tags.size());
            for (const Polygon &poly : l_.polygons)
                if (poly.surface >= 0 && size_t(poly.surface) < used.size() && objKeyOf(poly) == 'f')
                    used[size_t(poly.surface)] = true;
            for (size_t t = 0; t < used.size(); ++t)
                if (used[t] && w_.smoothingAngle(int32_t(t)) > 0) return false;
            return true;
        }

        // The 0-based vn index of each corner of face i in `vn`, writing the vn lines it needs
        // first; false when the face gets no normals.
        bool cornerNormals(uint32_t i, std::vector<size_t> &vn) {
            const Polygon &poly = l_.polygons[i];
            float angle = w_.smoothingAngle(poly.surface);
            if (!map_ && angle <= 0) return false;
            const uint32_t *pts = l_.pointsOf(poly);
            vn.resize(poly.pointCount);
            for (uint32_t k = 0; k < poly.pointCount; ++k) {
                const float *value = map_ ? mapValue(i, pts[k]) : nullptr;
                Normal3f n = value ? Normal3f{value[0], value[1], value[2]} : shading(angle).at(i, k);
                vn[k] = index(pts[k], n);
            }
            return true;
        }

    private:
        struct Last {
            size_t index = SIZE_MAX;
            Normal3f n{0, 0, 0};
        };
        ObjWriter &w_;
        const Layer &l_;
        const VMap *map_ = nullptr;
        std::unordered_map<uint64_t, size_t> corner_;              // the map's corner values, by (polygon, point)
        std::map<float, std::unique_ptr<CornerNormals>> shading_; // by smoothing angle, made when first needed
        std::vector<Last> lastOf_;                                 // per point: its latest vn

        const float *mapValue(uint32_t poly, uint32_t point) const {
            if (!corner_.empty()) {
                auto found = corner_.find(uint64_t(poly) << 32 | point);
                if (found != corner_.end()) return &map_->polyValues[found->second * size_t(map_->dimension)];
            }
            return map_->get(point);
        }

        // The faces of the surfaces smoothed at this angle shade each other; angle 0 gives each
        // unsmoothed face its own flat normal.
        const CornerNormals &shading(float angle) {
            auto found = shading_.find(angle);
            if (found == shading_.end()) {
                std::vector<bool> faces(l_.polygons.size());
                for (uint32_t p = 0; p < l_.polygons.size(); ++p)
                    faces[p] = l_.polygons[p].pointCount >= 3 && objKeyOf(l_.polygons[p]) == 'f' &&
                               w_.smoothingAngle(l_.polygons[p].surface) == angle;
                found = shading_.emplace(angle, std::make_unique<CornerNormals>(l_, faces, angle)).first;
            }
            return *found->second;
        }

        // A corner reuses its point's latest vn when the normal is the same, bit for bit.
        size_t index(uint32_t point, const Normal3f &n) {
            if (lastOf_.empty()) lastOf_.resize(l_.points.size());
            Last &last = lastOf_[point];
            if (last.index != SIZE_MAX && std::memcmp(&last.n, &n, sizeof n) == 0) return last.index;
            w_.normalLine(n);
            last = {w_.normalCount_++, n};
            return last.index;
        }
    };
};

} // namespace

std::vector<uint32_t> objPolygonOrder(const Scene &scene, const Layer &l) {
    PolygonOrder order = PolygonOrder::of(scene, l);
    std::vector<uint32_t> list;
    size_t hint = 0;
    for (size_t at = 0; at < l.polygons.size(); ++at) list.push_back(order.at(at, hint));
    return list;
}

std::string objMaterialPath(const std::string &objPath) {
    size_t slash = objPath.find_last_of('/');
    size_t dot = objPath.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return objPath + ".mtl";
    return objPath.substr(0, dot) + ".mtl";
}

std::string encodeMtl(const Scene &scene) {
    std::vector<bool> used = surfacesInUse(scene);
    if (std::find(used.begin(), used.end(), true) == used.end()) return "";
    std::string text = "# Strewel materials\n";
    for (size_t t = 0; t < used.size(); ++t) {
        if (!used[t]) continue;
        text += "\nnewmtl " + oneLine(scene.tags[t]) + "\n";
        SurfaceLook look = surfaceLook(scene, scene.tags[t]);
        if (!look.hasColour) continue;
        text += "Kd";
        for (float c : look.colour) {
            char buf[32];
            text += ' ';
            text.append(buf, size_t(std::to_chars(buf, buf + sizeof buf, std::clamp(c, 0.0f, 1.0f)).ptr - buf));
        }
        text += '\n';
    }
    return text;
}

bool encodeObj(const Scene &scene, std::string &out, std::string &error, const std::string &materials) {
    error = firstNonFinite(scene, false);
    if (!error.empty()) return false;
    return encodeGuarded("", error, [&] {
        out.clear();
        WriteProgress quiet;
        ObjWriter(scene, out, nullptr, materials, quiet).write();
        return true;
    });
}

// The object and its materials are both written and flushed to disk under temporary names
// before either replaces its target, so a failure in either leaves both targets as they were;
// only the second rename can still fail once the object is in place, and the run then fails.
bool writeObjFile(const Scene &scene, const std::string &path, std::string &error, WriteProgress *progress) {
    return encodeGuarded(path, error, [&] {
        WriteProgress quiet;
        WriteProgress &counted = progress ? *progress : quiet;
        std::string refusal = firstNonFinite(scene, false);
        if (!refusal.empty()) {
            error = path + ": " + refusal;
            return false;
        }
        std::string materials = encodeMtl(scene), materialPath = objMaterialPath(path);
        std::string materialName = materialPath.substr(materialPath.find_last_of('/') + 1);
        AtomicFile file, materialFile;
        if (!file.open(path, error)) return false;
        if (!materials.empty() && !materialFile.open(materialPath, error)) return false;
        std::string window;
        ObjWriter(scene, window, &file, materials.empty() ? "" : materialName, counted).write();
        if (!file.finish(error)) return false;
        if (!materials.empty()) {
            materialFile.write(materials.data(), materials.size());
            if (!materialFile.finish(error)) return false;
        }
        // An interrupt never lands between the two renames (it is held until both are done), so
        // it cannot leave a new object beside old materials.
        HoldInterrupts together;
        if (!file.publish(error) || (!materials.empty() && !materialFile.publish(error))) return false;
        counted.finish();
        return true;
    });
}

} // namespace strewel::io
