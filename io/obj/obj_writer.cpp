// Writing a scene as Wavefront OBJ text.
//
// All layers go into one vertex list (OBJ has no layers), each layer's
// indexes offset by the points before it. A layer's UV map (the one named like
// the reader's, else its first TXUV map) gives one texture coordinate per
// mapped point, plus one per corner value, so a seam reads back as the same
// corner values. Numbers are written in their shortest exact form, so a read
// gives back the same doubles and floats. Group, material and smoothing
// statements are written only when they change from one polygon to the next.
#include "io/atomic_file.h"
#include "io/byte_cursor.h"
#include "io/encode_guard.h"
#include "io/finite_values.h"
#include "host/scene/huge_pages.h"
#include "io/obj/obj.h"

#include <algorithm>
#include <charconv>

namespace strewel::io {

namespace {

constexpr uint32_t kTXUV = id4("TXUV"), kSMGP = id4("SMGP"), kCURV = id4("CURV"), kBONE = id4("BONE"),
                   kMBAL = id4("MBAL");

class ObjWriter {
public:
    // Without a file the whole text is made in `out`; with one, `out` is a window whose lines go
    // to the file every few megabytes.
    ObjWriter(const Scene &scene, std::string &out, AtomicFile *file = nullptr)
        : scene_(scene), out_(out), file_(file) {}

    void write() {
        if (file_) {
            out_.reserve(kWindow + 4096);
        } else {
            out_.reserve(sizeBound());
            adviseHugePages(out_.data(), out_.capacity());
        }
        out_ += "# Strewel object\n";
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
    static constexpr size_t kWindow = size_t(4) << 20;

    void flush() {
        if (!file_) return;
        file_->write(out_.data(), out_.size());
        out_.clear();
    }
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
    void name(const std::string &text) {
        for (char c : text) out_ += (c == '\n' || c == '\r') ? ' ' : c;
    }

    static const VMap *uvMapOf(const Layer &l) {
        if (const VMap *named = l.findVMap(kTXUV, kObjUvMapName))
            if (named->dimension >= 2) return named;
        for (const VMap &m : l.vmaps)
            if (m.type == kTXUV && m.dimension >= 2) return &m;
        return nullptr;
    }

    void layer(const Layer &l, size_t pointBase, size_t &uvBase) {
        out_ += "# layer ";
        number(l.number);
        if (!l.name.empty()) {
            out_ += ' ';
            name(l.name);
        }
        out_ += '\n';
        for (const Position &p : l.points) {
            char line[4 + 3 * kNumberRoom];
            char *at = line;
            *at++ = 'v';
            *at++ = ' ';
            at = put(at, p.x);
            *at++ = ' ';
            at = put(at, p.y);
            *at++ = ' ';
            at = put(at, p.z);
            *at++ = '\n';
            out_.append(line, size_t(at - line));
            spill();
        }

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

        size_t next = 0; // position in cornerOrder
        std::vector<int64_t> cornerUv;
        for (uint32_t i = 0; i < l.polygons.size(); ++i) {
            const Polygon &poly = l.polygons[i];
            const uint32_t *pts = l.pointsOf(poly);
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
            // OBJ has faces, lines and points; curves and bones become lines, metaballs points.
            const char *key = "f ";
            if (poly.type == kCURV || poly.type == kBONE || poly.pointCount == 2) key = "l ";
            if (poly.type == kMBAL || poly.pointCount == 1) key = "p ";
            bool withUv = allUv && key[0] == 'f';
            out_ += key;
            for (uint32_t k = 0; k < poly.pointCount; ++k) {
                char corner[3 + 2 * kNumberRoom];
                char *at = corner;
                if (k) *at++ = ' ';
                at = put(at, pointBase + pts[k] + 1);
                if (withUv) {
                    *at++ = '/';
                    at = put(at, size_t(cornerUv[k]) + 1);
                }
                out_.append(corner, size_t(at - corner));
            }
            out_ += '\n';
            spill();
        }
    }

    void uvLine(const float *v) {
        char line[5 + 2 * kNumberRoom];
        char *at = line;
        *at++ = 'v';
        *at++ = 't';
        *at++ = ' ';
        at = put(at, v[0]);
        *at++ = ' ';
        at = put(at, v[1]);
        *at++ = '\n';
        out_.append(line, size_t(at - line));
        spill();
    }

    void state(const Polygon &poly, int32_t smoothing) {
        if (poly.part != part_) {
            part_ = poly.part;
            out_ += "g";
            if (part_ >= 0 && size_t(part_) < scene_.tags.size()) {
                out_ += ' ';
                name(scene_.tags[size_t(part_)]);
            }
            out_ += '\n';
        }
        if (poly.surface != surface_ && poly.surface >= 0 && size_t(poly.surface) < scene_.tags.size()) {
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

bool encodeObj(const Scene &scene, std::string &out, std::string &error) {
    error = firstNonFinite(scene, false);
    if (!error.empty()) return false;
    return encodeGuarded("", error, [&] {
        out.clear();
        ObjWriter(scene, out).write();
        return true;
    });
}

bool writeObjFile(const Scene &scene, const std::string &path, std::string &error) {
    return encodeGuarded(path, error, [&] {
        std::string refusal = firstNonFinite(scene, false);
        if (!refusal.empty()) {
            error = path + ": " + refusal;
            return false;
        }
        AtomicFile file;
        if (!file.open(path, error)) return false;
        std::string window;
        ObjWriter(scene, window, &file).write();
        return file.commit(error);
    });
}

} // namespace strewel::io
