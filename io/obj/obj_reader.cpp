// Reading Wavefront OBJ text into layers.
//
// OBJ gives each face corner its own position and texture-coordinate index,
// while the scene shares points between polygons and keeps one UV value per
// point. The first coordinate a point is seen with becomes its value; a corner
// that uses the point with a different coordinate becomes a corner (VMAD)
// value of that polygon, which is exactly how a UV seam is stored. Indexes
// must name an element defined on an earlier line (negative ones count back
// from the latest), which is what makes a single pass possible.
//
// Objects ("o") are layers in file order, each statement a new one, as a
// writer lists each of its objects once. A file without objects has its groups
// ("g") as layers instead, a group named again going back to its layer, as
// groups are re-entered. A vertex belongs to the layer it is listed in; a face
// of another layer that uses it gets its own copy of the point, and a vertex
// listed before any layer goes to the first layer that uses it (a file that
// lists every vertex first and then its groups' faces splits cleanly). Groups
// also name parts, materials ("usemtl") name surfaces, a smoothing group ("s")
// becomes an SMGP polygon tag, and the material files ("mtllib") are named to
// the caller (mtl_reader.cpp). Statements this reader does not use (normals,
// free-form geometry) are skipped.
//
// OBJ files are right-handed (as Blender, assimp and our writers take them),
// the scene left-handed: z is negated and each face's corners reversed, so a
// face seen from the front in the file is seen from the front here too.
#include "io/byte_cursor.h"
#include "host/scene/huge_pages.h"
#include "io/obj/obj.h"
#include "io/read_error.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace strewel::io {

const char *const kObjUvMapName = "UV";

namespace {

constexpr uint32_t kFACE = id4("FACE"), kTXUV = id4("TXUV"), kSMGP = id4("SMGP");

class ObjReader {
public:
    ObjReader(const char *text, size_t size, Scene &scene, std::vector<std::string> *materialFiles)
        : text_(text), size_(size), scene_(scene), materialFiles_(materialFiles) {}

    void read() {
        scene_.sourceForm = id4("OBJ ");
        size_t pos = byteOrderMark();
        Counts counts = count(pos);
        byObjects_ = counts.objects > 0;
        layered_ = byObjects_ || counts.groups > 0;
        uvs_.reserve(2 * counts.coordinates);
        adviseHugePages(uvs_.data(), uvs_.capacity() * sizeof(float));
        if (!layered_) {
            // One layer, every vertex its point: sized once from the counts, so the arrays are
            // allocated once instead of growing (and being copied) as they fill.
            openLayer("");
            Layer &l = scene_.layers[0];
            l.points.reserve(counts.vertices);
            l.polygons.reserve(counts.faces);
            l.polyPoints.reserve(counts.corners);
            adviseHugePages(l.points.data(), l.points.capacity() * sizeof(Position));
            adviseHugePages(l.polygons.data(), l.polygons.capacity() * sizeof(Polygon));
            adviseHugePages(l.polyPoints.data(), l.polyPoints.capacity() * sizeof(uint32_t));
        }
        while (pos < size_) {
            size_t end = lineEnd(pos);
            ++lineNumber_;
            lineStart_ = pos;
            line(pos, end);
            pos = nextLine(end);
        }
        keepUnusedVertices();
        for (Layer &l : scene_.layers)
            for (PolyTagMap &tags : l.otherTags) tags.valueOf.resize(l.polygons.size(), -1);
    }

private:
    const char *text_;
    size_t size_;
    Scene &scene_;
    std::vector<std::string> *materialFiles_;
    size_t lineNumber_ = 0;
    size_t lineStart_ = 0;
    size_t cur_ = 0, end_ = 0; // the unread part of the current line
    std::vector<float> uvs_;  // two floats per vt line
    size_t normals_ = 0;
    int32_t surface_ = -1, part_ = -1, smoothing_ = -1;
    std::vector<uint32_t> corners_;
    std::vector<int64_t> cornerUv_;
    std::unordered_map<std::string, int32_t> tagOf_; // a hash, so a file of many names stays linear

    // Layers. With objects or groups in the file, every vertex is recorded with the layer that
    // holds it (-1: none yet, its position kept aside) and its point there; otherwise the one
    // layer's points are the vertices.
    bool layered_ = false, byObjects_ = false;
    int32_t current_ = -1;           // the layer polygons go to; -1 until one is opened
    std::string pendingName_;        // the layer a statement named, opened by what it holds
    bool pending_ = false;
    struct LayerState {
        std::unordered_map<uint32_t, uint32_t> copies; // vertex -> point, vertices another layer holds
        int32_t uvMap = -1;                           // index of its UV map in the layer's maps
    };
    std::vector<LayerState> states_;
    std::unordered_map<std::string, int32_t> groupLayer_; // group name -> layer, without objects
    std::vector<int32_t> vertexLayer_;
    std::vector<uint32_t> vertexPoint_;
    std::vector<Position> loose_;                           // vertices no layer holds yet
    size_t vertexCount_ = 0;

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

    // Windows tools may begin UTF-8 text with a byte-order mark; it is no part of the first line.
    size_t byteOrderMark() const {
        return size_ >= 3 && std::memcmp(text_, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    }

    struct Counts {
        size_t vertices = 0, faces = 0, corners = 0, coordinates = 0, objects = 0, groups = 0;
    };
    // A quick count of the statements that size the arrays and decide what makes the layers.
    // The key is found as line() finds it, after any leading blanks: a count that missed an
    // object the parse then meets would put its polygons in a layer without their points.
    Counts count(size_t from) const {
        Counts c;
        for (size_t pos = from; pos < size_;) {
            size_t end = lineEnd(pos), k = pos;
            while (k < end && space(text_[k])) ++k;
            if (end - k >= 3 && text_[k] == 'v' && text_[k + 1] == 't' && space(text_[k + 2])) ++c.coordinates;
            if (end - k >= 1 && (end - k == 1 || space(text_[k + 1]))) {
                if (text_[k] == 'v') ++c.vertices;
                if (text_[k] == 'o') ++c.objects;
                if (text_[k] == 'g') c.groups += namesSomething(k + 1, end);
                if (text_[k] == 'f') {
                    ++c.faces;
                    for (size_t i = k + 1; i + 1 < end; ++i) c.corners += text_[i] == ' ' && text_[i + 1] != ' ';
                }
            }
            pos = nextLine(end);
        }
        return c;
    }
    bool namesSomething(size_t from, size_t end) const {
        for (size_t i = from; i < end; ++i)
            if (!space(text_[i])) return true;
        return false;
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

    // A sign may lead a number, but only one: "+-1" is no number.
    static const char *afterPlus(const char *first, const char *last) {
        return first + 1 < last && *first == '+' && first[1] != '-' && first[1] != '+' ? first + 1 : first;
    }

    double number(bool required, double fallback) {
        skipSpace();
        size_t at = cur_;
        if (cur_ >= end_ || text_[cur_] == '#') {
            if (required) fail(at, "missing number");
            return fallback;
        }
        const char *first = afterPlus(text_ + cur_, text_ + end_);
        double v = 0;
        auto [ptr, ec] = std::from_chars(first, text_ + end_, v);
        bool whole = ptr == text_ + end_ || space(*ptr);
        if ((ec != std::errc() && ec != std::errc::result_out_of_range) || !whole)
            fail(at, quoted(word()) + " is not a number");
        if (ec == std::errc::result_out_of_range) {
            // Too small a magnitude is still a number, nought or next to it, as strtod gives it;
            // too large a one is not.
            std::string digits(first, ptr);
            v = std::strtod(digits.c_str(), nullptr);
        }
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
            p.z = -number(true, 0);
            vertex(begin, p);
        } else if (key == "vt") {
            uvs_.push_back(single(true));
            uvs_.push_back(single(false));
        } else if (key == "vn") {
            ++normals_;
        } else if (key == "f" || key == "l" || key == "p") {
            polygon(key[0]);
        } else if (key == "o") {
            // The polygons that follow start without a part, as the object's own.
            nameLayer(rest());
            part_ = -1;
        } else if (key == "g") {
            std::string name = rest();
            if (layered_ && !byObjects_) nameLayer(name);
            part_ = tag(name);
        } else if (key == "usemtl") {
            std::string name = rest();
            surface_ = tag(name);
        } else if (key == "s") {
            smoothingGroup();
        } else if (key == "mtllib" && materialFiles_) {
            materialFiles_->push_back(rest());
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

    // An object always starts a layer of its own; a group goes back to its layer when it has one.
    // The layer is made when something is put in it, so a name with nothing after it makes none.
    void nameLayer(const std::string &name) {
        if (!byObjects_) {
            auto found = groupLayer_.find(name);
            if (found != groupLayer_.end()) {
                current_ = found->second;
                pending_ = false;
                return;
            }
        }
        current_ = -1;
        pending_ = true;
        pendingName_ = name;
    }

    int32_t openLayer(const std::string &name) {
        int32_t index = int32_t(scene_.layers.size());
        if (index > 0xFFFF) fail(lineStart_, "more than 65536 objects or groups, more than an object can have as layers");
        scene_.layers.emplace_back();
        scene_.layers.back().number = index;
        scene_.layers.back().name = name;
        states_.emplace_back();
        if (!byObjects_) groupLayer_.emplace(name, index);
        current_ = index;
        pending_ = false;
        return index;
    }

    // The layer what comes next goes in: the one named last, or an unnamed one for what comes
    // before any name.
    int32_t layerHere() {
        if (current_ < 0) openLayer(pending_ ? pendingName_ : std::string());
        return current_;
    }

    uint32_t addPoint(int32_t layer, const Position &p) {
        Layer &l = scene_.layers[size_t(layer)];
        if (l.points.size() >= 0xFFFFFFu) fail(lineStart_, "more points than a layer can address");
        l.points.push_back(p);
        return uint32_t(l.points.size() - 1);
    }

    // A vertex of an object is its point; any other waits for the first face that uses it.
    void vertex(size_t begin, const Position &p) {
        if (!layered_) {
            if (vertexCount_ >= 0xFFFFFFu) fail(begin, "more points than an object can address");
            scene_.layers[0].points.push_back(p);
        } else if (vertexCount_ >= UINT32_MAX - 1) {
            fail(begin, "more vertices than a file can index");
        } else if (byObjects_ && (current_ >= 0 || pending_)) {
            int32_t layer = layerHere();
            vertexLayer_.push_back(layer);
            vertexPoint_.push_back(addPoint(layer, p));
        } else {
            vertexLayer_.push_back(-1);
            vertexPoint_.push_back(uint32_t(loose_.size()));
            loose_.push_back(p);
        }
        ++vertexCount_;
    }

    // The point of the current layer that stands for a vertex.
    uint32_t pointOf(uint32_t vertex) {
        if (!layered_) return vertex;
        int32_t holder = vertexLayer_[vertex];
        if (holder == current_) return vertexPoint_[vertex];
        if (holder < 0) {
            vertexLayer_[vertex] = current_;
            return vertexPoint_[vertex] = addPoint(current_, loose_[vertexPoint_[vertex]]);
        }
        auto &copies = states_[size_t(current_)].copies;
        auto found = copies.find(vertex);
        if (found != copies.end()) return found->second;
        uint32_t point = addPoint(current_, scene_.layers[size_t(holder)].points[vertexPoint_[vertex]]);
        copies.emplace(vertex, point);
        return point;
    }

    // Vertices no face used stay in the file's first layer (or one of their own), as points.
    void keepUnusedVertices() {
        for (size_t v = 0; v < vertexLayer_.size(); ++v) {
            if (vertexLayer_[v] >= 0) continue;
            if (scene_.layers.empty()) openLayer("");
            vertexLayer_[v] = 0;
            vertexPoint_[v] = addPoint(0, loose_[vertexPoint_[v]]);
        }
    }

    // Resolves a 1-based or negative (relative) index against `count` elements defined so far.
    uint32_t resolve(const char *first, const char *last, size_t count, const char *what) {
        size_t at = size_t(first - text_);
        long long value = 0;
        auto [ptr, ec] = std::from_chars(afterPlus(first, last), last, value);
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
            corners_.push_back(resolve(p, slash ? slash : e, vertexCount_, "vertex"));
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
        if (kind == 'f' && corners_.size() > Polygon::kMaxPoints)
            fail(statement, "a face of " + std::to_string(corners_.size()) + " vertices, more than the " +
                                std::to_string(Polygon::kMaxPoints) + " a polygon can have");
        layerHere();
        for (uint32_t &c : corners_) c = pointOf(c);
        if (kind == 'l') {
            // A polyline becomes line polygons, one per segment, as a LightWave line is two points.
            if (corners_.size() == 1) addPolygon(0, 1);
            for (size_t i = 0; i + 1 < corners_.size(); ++i) addPolygon(i, 2);
        } else if (kind == 'p') {
            for (size_t i = 0; i < corners_.size(); ++i) addPolygon(i, 1);
        } else {
            // Mirroring z turns a face's front away; listing its corners the other way round
            // turns it back.
            std::reverse(corners_.begin(), corners_.end());
            std::reverse(cornerUv_.begin(), cornerUv_.end());
            addPolygon(0, corners_.size());
        }
    }

    void addPolygon(size_t first, size_t count) {
        Layer &l = scene_.layers[size_t(current_)];
        Polygon poly;
        poly.type = kFACE;
        poly.pointCount = uint32_t(count);
        poly.surface = surface_;
        poly.part = part_;
        poly.firstPoint = uint32_t(l.polyPoints.size());
        uint32_t index = uint32_t(l.polygons.size());
        l.polyPoints.insert(l.polyPoints.end(), corners_.begin() + long(first), corners_.begin() + long(first + count));
        l.polygons.push_back(poly);
        if (smoothing_ >= 0) {
            PolyTagMap &tags = smoothingTags(l);
            tags.valueOf.resize(index + 1, -1);
            tags.valueOf[index] = smoothing_;
        }
        for (size_t k = first; k < first + count; ++k)
            if (cornerUv_[k] >= 0) setUv(l, corners_[k], index, &uvs_[size_t(cornerUv_[k]) * 2]);
    }

    static PolyTagMap &smoothingTags(Layer &l) {
        for (PolyTagMap &m : l.otherTags)
            if (m.type == kSMGP) return m;
        l.otherTags.emplace_back();
        l.otherTags.back().type = kSMGP;
        return l.otherTags.back();
    }

    void setUv(Layer &l, uint32_t point, uint32_t poly, const float *uv) {
        int32_t &index = states_[size_t(current_)].uvMap;
        if (index < 0) {
            l.vmap(kTXUV, kObjUvMapName, 2);
            index = int32_t(l.vmaps.size() - 1);
            // At most one value per point: sized once from the layer's room for points.
            l.vmaps[size_t(index)].reserve(l.points.capacity());
        }
        VMap &map = l.vmaps[size_t(index)];
        const float *have = map.get(point);
        if (!have) {
            map.set(point, uv);
        } else if (have[0] != uv[0] || have[1] != uv[1]) {
            map.polyEntries.push_back({point, poly});
            map.polyValues.push_back(uv[0]);
            map.polyValues.push_back(uv[1]);
        }
    }
};

} // namespace

bool readObj(const char *text, size_t size, const std::string &name, Scene &scene, std::string &error,
             std::vector<std::string> *materialFiles) {
    return readGuarded(name, scene, error, [&] { ObjReader(text, size, scene, materialFiles).read(); });
}

} // namespace strewel::io
