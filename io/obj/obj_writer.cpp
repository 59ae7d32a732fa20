// Writing a scene as Wavefront OBJ text, with its materials in a .mtl file beside it.
//
// All layers go into one vertex list (OBJ has no layers), each layer an object
// ("o", named as the layer) with its indexes offset by the points before it. A
// layer's UV map (the one named like the reader's, else its first TXUV map)
// gives one texture coordinate per mapped point, plus one per corner value, so
// a seam reads back as the same corner values. Numbers are written in their
// shortest exact form, so a read gives back the same doubles and floats.
// Groups name parts (as the reader reads them) and materials name surfaces; a
// "g" and a "usemtl" start every run of polygons of one part and surface, and
// every layer restates them. A face gets normals ("vn") when its surface is
// smoothed (the surface description's smoothing angle: each corner's normal is
// averaged over the faces around its point within that angle, as LightWave
// shades it) or its layer has a normal map (its values, per corner where it
// has them, else the smoothing normal, flat for an unsmoothed surface). A vn is
// written just before the face that first needs it and reused by the next
// corner of the same point with the same normal, so a smooth surface has
// about one per point and the text still streams.
#include "io/atomic_file.h"
#include "io/byte_cursor.h"
#include "io/encode_guard.h"
#include "io/finite_values.h"
#include "host/scene/helper_threads.h"
#include "host/scene/huge_pages.h"
#include "io/gltf/corner_normals.h"
#include "io/lwo/surface_looks.h"
#include "io/obj/obj.h"
#include "io/write_behind.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <future>
#include <system_error>
#include <initializer_list>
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

class ObjWriter {
public:
    // Without a file the whole text is made in `out`; with one, `out` is a window whose lines go
    // to the file every few megabytes.
    // `materials` is the .mtl file's name for the mtllib line, empty for none.
    ObjWriter(const Scene &scene, std::string &out, AtomicFile *file, const std::string &materials,
              WriteProgress &progress)
        : scene_(scene), out_(out), file_(file), materials_(materials), progress_(progress) {
        if (file_) behind_ = std::make_unique<WriteBehind>(*file_);
    }

    void write() {
        if (file_) {
            out_.reserve(kWindow + 4096);
            spare_.reserve(kWindow + 4096);
        } else {
            out_.reserve(sizeBound());
            adviseHugePages(out_.data(), out_.capacity());
        }
        out_ += "# Strewel object\n";
        if (!materials_.empty()) out_ += "mtllib " + oneLine(materials_) + "\n";
        progress_.start(writeElements(scene_));
        size_t pointBase = 0, uvBase = 0;
        for (const Layer &l : scene_.layers) {
            layer(l, pointBase, uvBase);
            pointBase += l.points.size();
        }
        flush();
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
        behind_->submit(out_.data(), out_.size());
        out_.swap(spare_);
        out_.clear();
    }
    std::string spare_; // declared first: it may hold the bytes in flight until behind_ is gone
    std::unique_ptr<WriteBehind> behind_; // with a file; destroyed (and drained) before the file is finished
    // Called after each line of the bulk: the window goes out once it is full.
    void spill() {
        if (file_ && out_.size() >= kWindow) flush();
    }
    int32_t surface_ = -2, part_ = -2, smoothing_ = -2;

    template <class T> void number(T v) {
        char buf[64];
        out_.append(buf, size_t(put(buf, v) - buf));
    }

    // The bulk lines (v, vt, f) are formatted into a small buffer on the stack and appended to
    // the text in one go: a line costs one append instead of one per word and separator. A
    // shortest double takes at most 24 characters and an index at most 20, so the buffers
    // below cannot overflow.
    static constexpr size_t kNumberRoom = 32;
    template <class T> static char *put(char *at, T v) { return std::to_chars(at, at + kNumberRoom, v).ptr; }
    void name(const std::string &text) { out_ += oneLine(text); }

    // A "v", "vt" or "vn" line: the key and up to three numbers, formatted on the stack.
    template <class T> static void appendNumbersLine(std::string &to, const char *key, std::initializer_list<T> values) {
        char line[4 + 3 * (1 + kNumberRoom)];
        char *at = line;
        while (*key) *at++ = *key++;
        for (T v : values) {
            *at++ = ' ';
            at = put(at, v);
        }
        *at++ = '\n';
        to.append(line, size_t(at - line));
    }
    template <class T> void numbersLine(const char *key, std::initializer_list<T> values) {
        appendNumbersLine(out_, key, values);
    }

    static void appendPointLines(std::string &to, const Position *points, size_t count) {
        for (size_t i = 0; i < count; ++i) appendNumbersLine(to, "v", {points[i].x, points[i].y, points[i].z});
    }

    // The "v" lines, the bulk of the text, formatted by ranges of kPointBlock points: in each pair
    // of blocks a helper thread formats the second while this one formats the first, and the
    // second's text follows the first's. Each line depends on its point alone, so the text is the
    // same whoever formats it; STREWEL_THREADS=1, a short layer or a thread that cannot start
    // formats everything here.
    static constexpr size_t kPointBlock = 16384;
    void pointLines(const Layer &l) {
        const Position *points = l.points.data();
        size_t n = l.points.size();
        bool helped = file_ && n >= 2 * kPointBlock && helperThreadsAllowed();
        std::string ahead;
        for (size_t at = 0; at < n;) {
            size_t mid = std::min(at + kPointBlock, n), end = helped ? std::min(at + 2 * kPointBlock, n) : mid;
            std::future<void> second;
            if (mid < end) {
                try {
                    second = std::async(std::launch::async, [&ahead, points, mid, end] {
                        ahead.clear();
                        appendPointLines(ahead, points + mid, end - mid);
                    });
                } catch (const std::system_error &) {
                    end = mid; // no thread to be had: the next block is formatted here in its turn
                }
            }
            appendPointLines(out_, points + at, mid - at);
            if (second.valid()) {
                second.get();
                out_ += ahead;
            }
            spill();
            progress_.add(end - at);
            at = end;
        }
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
        out_ += "o ";
        // An unnamed layer is named as Modeler numbers it, without a space: some readers end an
        // object's name at the first one.
        name(l.name.empty() ? "Layer_" + std::to_string(l.number + 1) : l.name);
        out_ += '\n';
        part_ = surface_ = smoothing_ = -2; // the reader takes "o" as a group: restate them all
        pointLines(l);

        // Texture coordinates: first the per-point values, then the corner values.
        const VMap *uv = uvMapOf(l);
        std::vector<int64_t> uvOfPoint(uv ? l.points.size() : 0, -1);
        std::vector<size_t> cornerOrder; // corner entries sorted by polygon
        size_t uvCount = 0;
        if (uv) {
            for (size_t e = 0; e < uv->entryCount(); ++e) {
                uvLine(uv->entryValues(e));
                uvOfPoint[uv->entryPoint(e)] = int64_t(uvBase + uvCount++);
            }
            for (size_t e = 0; e < uv->polyEntries.size(); ++e) {
                uvLine(&uv->polyValues[e * size_t(uv->dimension)]);
                cornerOrder.push_back(e);
            }
            std::stable_sort(cornerOrder.begin(), cornerOrder.end(), [&](size_t a, size_t b) {
                return uv->polyEntries[a].poly < uv->polyEntries[b].poly;
            });
        }
        size_t cornerBase = uvBase + (uv ? uv->entryCount() : 0);
        uvBase += uvCount + (uv ? uv->polyEntries.size() : 0);

        const PolyTagMap *smoothing = nullptr;
        for (const PolyTagMap &m : l.otherTags)
            if (m.type == kSMGP) smoothing = &m;

        LayerNormals normals(*this, l);
        std::vector<size_t> cornerVn;
        size_t next = 0; // position in cornerOrder
        std::vector<int64_t> cornerUv;
        for (uint32_t i = 0; i < l.polygons.size(); ++i) {
            const Polygon &poly = l.polygons[i];
            const uint32_t *pts = l.pointsOf(poly);
            progress_.add(1);
            cornerUv.assign(poly.pointCount, -1);
            bool allUv = uv != nullptr && poly.pointCount > 0;
            if (uv) {
                for (uint32_t k = 0; k < poly.pointCount; ++k) cornerUv[k] = uvOfPoint[pts[k]];
                while (next < cornerOrder.size() && uv->polyEntries[cornerOrder[next]].poly < i) ++next;
                for (size_t c = next; c < cornerOrder.size() && uv->polyEntries[cornerOrder[c]].poly == i; ++c)
                    for (uint32_t k = 0; k < poly.pointCount; ++k)
                        if (pts[k] == uv->polyEntries[cornerOrder[c]].point)
                            cornerUv[k] = int64_t(cornerBase + cornerOrder[c]);
                for (int64_t t : cornerUv) allUv = allUv && t >= 0;
            }
            if (poly.pointCount == 0) continue;
            state(poly, smoothing ? (i < smoothing->valueOf.size() ? smoothing->valueOf[i] : -1) : -1);
            const char key = objKeyOf(poly);
            bool withUv = allUv && key == 'f';
            bool withNormals = key == 'f' && normals.cornerNormals(i, cornerVn);
            out_ += key;
            for (uint32_t k = 0; k < poly.pointCount; ++k) {
                char corner[5 + 3 * kNumberRoom];
                char *at = corner;
                *at++ = ' ';
                at = put(at, pointBase + pts[k] + 1);
                if (withUv || withNormals) *at++ = '/';
                if (withUv) at = put(at, size_t(cornerUv[k]) + 1);
                if (withNormals) {
                    *at++ = '/';
                    at = put(at, cornerVn[k] + 1);
                }
                out_.append(corner, size_t(at - corner));
            }
            out_ += '\n';
            spill();
        }
    }

    // The smoothing angle of a surface (0: not smoothed), read from its description once.
    float smoothingAngle(int32_t surface) {
        if (surface < 0 || size_t(surface) >= scene_.tags.size()) return 0;
        if (smoothingOf_.empty()) smoothingOf_.assign(scene_.tags.size(), -1.0f);
        float &angle = smoothingOf_[size_t(surface)];
        if (angle < 0) angle = surfaceLook(scene_, scene_.tags[size_t(surface)]).smoothingAngle;
        return angle;
    }

    void normalLine(const Normal3f &n) { numbersLine("vn", {n.x, n.y, n.z}); }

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

    void uvLine(const float *v) {
        numbersLine("vt", {v[0], v[1]});
        spill();
    }

    void state(const Polygon &poly, int32_t smoothing) {
        bool surfaceChanges = poly.surface != surface_ && poly.surface >= 0 && size_t(poly.surface) < scene_.tags.size();
        if (poly.part != part_ || surfaceChanges) {
            part_ = poly.part;
            out_ += "g";
            if (part_ >= 0 && size_t(part_) < scene_.tags.size()) {
                out_ += ' ';
                name(scene_.tags[size_t(part_)]);
            }
            out_ += '\n';
        }
        if (surfaceChanges) {
            surface_ = poly.surface;
            out_ += "usemtl ";
            name(scene_.tags[size_t(surface_)]);
            out_ += '\n';
        }
        if (smoothing != smoothing_) {
            smoothing_ = smoothing;
            out_ += "s ";
            if (smoothing < 0)
                out_ += "off";
            else
                number(smoothing);
            out_ += '\n';
        }
    }
};

} // namespace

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
        if (!file.publish(error) || (!materials.empty() && !materialFile.publish(error))) return false;
        counted.finish();
        return true;
    });
}

} // namespace strewel::io
