// Reading Wavefront OBJ text into one layer.
//
// OBJ gives each face corner its own position and texture-coordinate index,
// while the scene shares points between polygons and keeps one UV value per
// point. The first coordinate a point is seen with becomes its value; a corner
// that uses the point with a different coordinate becomes a corner (VMAD)
// value of that polygon, which is exactly how a UV seam is stored. Indexes
// must name an element defined on an earlier line (negative ones count back
// from the latest), which is what makes a single pass possible. Groups ("g",
// and objects, "o") name parts, materials ("usemtl") name surfaces, and a
// smoothing group ("s") becomes an SMGP polygon tag. Statements this reader
// does not use (normals, free-form geometry, mtllib) are skipped.
#include "io/byte_cursor.h"
#include "host/scene/huge_pages.h"
#include "io/obj/obj.h"
#include "io/read_error.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace strewel::io {

const char *const kObjUvMapName = "UV";

namespace {

constexpr uint32_t kFACE = id4("FACE"), kTXUV = id4("TXUV"), kSMGP = id4("SMGP");

class ObjReader {
public:
    ObjReader(const char *text, size_t size, Scene &scene) : text_(text), size_(size), scene_(scene) {}

    void read() {
        scene_.sourceForm = id4("OBJ ");
        layer_ = &scene_.layer(0);
        reserve();
        size_t pos = 0;
        while (pos < size_) {
            size_t end = lineEnd(pos);
            ++lineNumber_;
            lineStart_ = pos;
            line(pos, end);
            pos = nextLine(end);
        }
        for (PolyTagMap &tags : layer_->otherTags) tags.valueOf.resize(layer_->polygons.size(), -1);
    }

private:
    const char *text_;
    size_t size_;
    Scene &scene_;
    Layer *layer_ = nullptr;
    size_t lineNumber_ = 0;
    size_t lineStart_ = 0;
    size_t cur_ = 0, end_ = 0; // the unread part of the current line
    std::vector<float> uvs_;  // two floats per vt line
    size_t normals_ = 0;
    int32_t surface_ = -1, part_ = -1, smoothing_ = -1;
    std::vector<uint32_t> corners_;
    std::vector<int64_t> cornerUv_;
    std::unordered_map<std::string, int32_t> tagOf_; // a hash, so a file of many names stays linear

    // Lines end in LF, CRLF or a lone CR (as old Mac tools write them): the end of the line that
    // starts at `pos`, and where the next one starts.
    size_t lineEnd(size_t pos) const {
        const char *nl = static_cast<const char *>(std::memchr(text_ + pos, '\n', size_ - pos));
        size_t end = nl ? size_t(nl - text_) : size_;
        const char *cr = static_cast<const char *>(std::memchr(text_ + pos, '\r', end - pos));
        return cr ? size_t(cr - text_) : end;
    }
    size_t nextLine(size_t end) const {
        if (end < size_ && text_[end] == '\r' && end + 1 < size_ && text_[end + 1] == '\n') return end + 2;
        return end + 1;
    }

    // Sizes the layer's arrays from a quick count of "v", "vt" and "f" lines, so they are allocated
    // once instead of growing (and being copied) as they fill.
    void reserve() {
        size_t vertices = 0, faces = 0, corners = 0, coordinates = 0;
        for (size_t pos = 0; pos < size_;) {
            size_t end = lineEnd(pos);
            if (end - pos >= 3 && text_[pos] == 'v' && text_[pos + 1] == 't' && text_[pos + 2] == ' ') ++coordinates;
            if (end - pos >= 2 && text_[pos + 1] == ' ') {
                if (text_[pos] == 'v') ++vertices;
                if (text_[pos] == 'f') {
                    ++faces;
                    for (size_t i = pos + 1; i + 1 < end; ++i) corners += text_[i] == ' ' && text_[i + 1] != ' ';
                }
            }
            pos = nextLine(end);
        }
        layer_->points.reserve(vertices);
        layer_->polygons.reserve(faces);
        layer_->polyPoints.reserve(corners);
        uvs_.reserve(2 * coordinates);
        adviseHugePages(layer_->points.data(), layer_->points.capacity() * sizeof(Position));
        adviseHugePages(layer_->polygons.data(), layer_->polygons.capacity() * sizeof(Polygon));
        adviseHugePages(layer_->polyPoints.data(), layer_->polyPoints.capacity() * sizeof(uint32_t));
        adviseHugePages(uvs_.data(), uvs_.capacity() * sizeof(float));
    }

    [[noreturn]] void fail(size_t at, const std::string &what) {
        io::fail("line " + std::to_string(lineNumber_), at, what);
    }

    // Input quoted in a message, cut short: a damaged file may hold a word of megabytes.
    static std::string quoted(std::string_view text) {
        const size_t shown = 80;
        if (text.size() <= shown) return "'" + std::string(text) + "'";
        return "'" + std::string(text.substr(0, shown)) + "...' (" + std::to_string(text.size()) + " characters)";
    }

    static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }
    void skipSpace() {
        while (cur_ < end_ && space(text_[cur_])) ++cur_;
    }
    // The next whitespace-separated word of the line ("" at its end).
    std::string_view word() {
        skipSpace();
        size_t start = cur_;
        while (cur_ < end_ && !space(text_[cur_])) ++cur_;
        return std::string_view(text_ + start, cur_ - start);
    }
    // The rest of the line without surrounding blanks: names may contain spaces.
    std::string rest() {
        skipSpace();
        size_t e = end_;
        while (e > cur_ && space(text_[e - 1])) --e;
        std::string s(text_ + cur_, e - cur_);
        cur_ = end_;
        return s;
    }

    double number(bool required, double fallback) {
        skipSpace();
        size_t at = cur_;
        if (cur_ >= end_ || text_[cur_] == '#') {
            if (required) fail(at, "missing number");
            return fallback;
        }
        const char *first = text_ + cur_;
        if (*first == '+') ++first;
        double v = 0;
        auto [ptr, ec] = std::from_chars(first, text_ + end_, v);
        if (ec != std::errc() || (ptr < text_ + end_ && !space(*ptr)))
            fail(at, quoted(word()) + " is not a number");
        if (!std::isfinite(v)) fail(at, quoted(std::string_view(text_ + at, size_t(ptr - (text_ + at)))) + " is not a finite number");
        cur_ = size_t(ptr - text_);
        return v;
    }

    // Texture coordinates are kept in single precision, like every vertex-map value.
    float single(bool required) {
        skipSpace();
        size_t at = cur_;
        double v = number(required, 0);
        if (!std::isfinite(float(v)))
            fail(at, "texture coordinate " + quoted(std::string_view(text_ + at, cur_ - at)) + " is out of range");
        return float(v);
    }

    void line(size_t begin, size_t end) {
        cur_ = begin;
        end_ = end;
        std::string_view key = word();
        if (key.empty() || key[0] == '#') return;
        if (key == "v") {
            Position p;
            p.x = number(true, 0);
            p.y = number(true, 0);
            p.z = number(true, 0);
            if (layer_->points.size() >= 0xFFFFFFu) fail(begin, "more points than an object can address");
            layer_->points.push_back(p);
        } else if (key == "vt") {
            uvs_.push_back(single(true));
            uvs_.push_back(single(false));
        } else if (key == "vn") {
            ++normals_;
        } else if (key == "f" || key == "l" || key == "p") {
            polygon(key[0]);
        } else if (key == "g" || key == "o") {
            std::string name = rest();
            part_ = tag(name);
        } else if (key == "usemtl") {
            std::string name = rest();
            surface_ = tag(name);
        } else if (key == "s") {
            smoothingGroup();
        }
    }

    int32_t tag(const std::string &name) {
        if (name.empty()) return -1;
        auto found = tagOf_.find(name);
        if (found != tagOf_.end()) return found->second;
        scene_.tags.push_back(name);
        int32_t index = int32_t(scene_.tags.size() - 1);
        tagOf_.emplace(name, index);
        return index;
    }

    void smoothingGroup() {
        skipSpace();
        size_t at = cur_;
        std::string_view w = word();
        if (w == "off" || w == "0") {
            smoothing_ = -1;
            return;
        }
        unsigned value = 0;
        auto [ptr, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
        if (ec != std::errc() || ptr != w.data() + w.size() || value > 0xFFFF)
            fail(at, "smoothing group " + quoted(w) + " is not a number from 0 to 65535");
        smoothing_ = int32_t(value);
    }

    // Resolves a 1-based or negative (relative) index against `count` elements defined so far.
    uint32_t resolve(const char *first, const char *last, size_t count, const char *what) {
        size_t at = size_t(first - text_);
        long long value = 0;
        auto [ptr, ec] = std::from_chars(first, last, value);
        if (ec != std::errc() || ptr != last)
            fail(at, quoted(std::string_view(first, size_t(last - first))) + " is not a " + what + " index");
        long long index = value < 0 ? (long long)count + value : value - 1;
        if (value == 0 || index < 0 || index >= (long long)count)
            fail(at, std::string(what) + " index " + std::to_string(value) + " past the end (" + std::to_string(count) +
                         " defined so far)");
        return uint32_t(index);
    }

    // A corner is a few characters long, too short for a library search to pay for its call.
    static const char *findSlash(const char *p, const char *e) {
        for (; p < e; ++p)
            if (*p == '/') return p;
        return nullptr;
    }

    void polygon(char kind) {
        corners_.clear();
        cornerUv_.clear();
        size_t statement = lineStart_;
        for (;;) {
            skipSpace();
            if (cur_ >= end_ || text_[cur_] == '#') break;
            std::string_view w = word();
            const char *p = w.data(), *e = w.data() + w.size();
            const char *slash = findSlash(p, e);
            corners_.push_back(resolve(p, slash ? slash : e, layer_->points.size(), "vertex"));
            int64_t uv = -1;
            if (slash) {
                const char *q = slash + 1;
                const char *slash2 = findSlash(q, e);
                const char *uvEnd = slash2 ? slash2 : e;
                if (uvEnd > q) uv = resolve(q, uvEnd, uvs_.size() / 2, "texture coordinate");
                if (slash2 && slash2 + 1 < e) resolve(slash2 + 1, e, normals_, "normal");
            }
            cornerUv_.push_back(uv);
        }
        if (corners_.empty()) fail(statement, "a polygon statement without vertices");
        if (kind == 'l') {
            // A polyline becomes line polygons, one per segment, as a LightWave line is two points.
            if (corners_.size() == 1) addPolygon(0, 1);
            for (size_t i = 0; i + 1 < corners_.size(); ++i) addPolygon(i, 2);
        } else if (kind == 'p') {
            for (size_t i = 0; i < corners_.size(); ++i) addPolygon(i, 1);
        } else {
            if (corners_.size() > Polygon::kMaxPoints)
                fail(statement, "a face of " + std::to_string(corners_.size()) + " vertices, more than the " +
                                    std::to_string(Polygon::kMaxPoints) + " a polygon can have");
            addPolygon(0, corners_.size());
        }
    }

    void addPolygon(size_t first, size_t count) {
        Polygon poly;
        poly.type = kFACE;
        poly.pointCount = uint32_t(count);
        poly.surface = surface_;
        poly.part = part_;
        poly.firstPoint = uint32_t(layer_->polyPoints.size());
        uint32_t index = uint32_t(layer_->polygons.size());
        layer_->polyPoints.insert(layer_->polyPoints.end(), corners_.begin() + long(first),
                                  corners_.begin() + long(first + count));
        layer_->polygons.push_back(poly);
        if (smoothing_ >= 0) {
            PolyTagMap &tags = smoothingTags();
            tags.valueOf.resize(index + 1, -1);
            tags.valueOf[index] = smoothing_;
        }
        for (size_t k = first; k < first + count; ++k)
            if (cornerUv_[k] >= 0) setUv(corners_[k], index, &uvs_[size_t(cornerUv_[k]) * 2]);
    }

    PolyTagMap &smoothingTags() {
        for (PolyTagMap &m : layer_->otherTags)
            if (m.type == kSMGP) return m;
        layer_->otherTags.emplace_back();
        layer_->otherTags.back().type = kSMGP;
        return layer_->otherTags.back();
    }

    VMap *uvMap_ = nullptr;
    void setUv(uint32_t point, uint32_t poly, const float *uv) {
        if (!uvMap_) {
            // At most one value per point: sized once from the counted "v" lines, like the layer.
            uvMap_ = &layer_->vmap(kTXUV, kObjUvMapName, 2);
            uvMap_->reserve(layer_->points.capacity());
        }
        const float *have = uvMap_->get(point);
        if (!have) {
            uvMap_->set(point, uv);
        } else if (have[0] != uv[0] || have[1] != uv[1]) {
            uvMap_->polyEntries.push_back({point, poly});
            uvMap_->polyValues.push_back(uv[0]);
            uvMap_->polyValues.push_back(uv[1]);
        }
    }
};

} // namespace

bool readObj(const char *text, size_t size, const std::string &name, Scene &scene, std::string &error) {
    return readGuarded(name, scene, error, [&] { ObjReader(text, size, scene).read(); });
}

} // namespace strewel::io
