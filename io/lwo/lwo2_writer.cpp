// Writing a scene as an LWO2 object, in the order LightWave itself writes one.
//
// Per layer: LAYR, PNTS, BBOX, the per-point maps, then the polygons as runs of
// one type (one POLS each, as polygon and VMAD indexes restart at every POLS),
// each run followed by its polygon tags and the corner values of its polygons.
// Chunks kept from the file that was read go back after the layer they
// followed. Every polygon gets a surface; one without gets "Default", and a
// surface no kept SURF chunk defines gets the minimal definition a LightWave
// reader needs. Limits of the format (vertex counts, index sizes, finite
// floats) are checked before anything is written, so a scene the format cannot
// hold is refused instead of being written wrong.
#include "io/byte_cursor.h"
#include "io/byte_sink.h"
#include "io/count_text.h"
#include "io/encode_guard.h"
#include "io/finite_values.h"
#include "io/lwo/layer_parents.h"
#include "io/lwo/lwo.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace strewel::io {

namespace {

// Turns a scene into the bytes of one FORM, either in memory or in a file. Both entry points run
// the limits check first, then the writer, then a test of the total size. The writer depends on
// that check: it narrows numbers and follows indexes without testing them again. Before the first
// byte it settles the tag list and the surfaces that lack a definition, because TAGS comes ahead
// of the polygon tags that refer to it. Chunk sizes go out as zero and are patched once the
// contents are written.
constexpr uint32_t kFORM = id4("FORM"), kLWO2 = id4("LWO2"), kLWO3 = id4("LWO3"), kLWOB = id4("LWOB"),
                   kLWLO = id4("LWLO"), kTAGS = id4("TAGS"), kLAYR = id4("LAYR"), kPNTS = id4("PNTS"),
                   kBBOX = id4("BBOX"), kPOLS = id4("POLS"), kPTAG = id4("PTAG"), kVMAP = id4("VMAP"),
                   kVMAD = id4("VMAD"), kVMPA = id4("VMPA"), kSURF = id4("SURF"), kPART = id4("PART"),
                   kCOLR = id4("COLR"), kDIFF = id4("DIFF"), kENVL = id4("ENVL"), kCURV = id4("CURV");

const int32_t kMaxTag = 0xFFFF; // tag indexes in PTAG are U2

// Polygons without a surface are written with "Default": the first such tag, or a new one.
int32_t defaultSurfaceTag(const std::vector<std::string> &tags) {
    // The match is exact and the lowest index wins, so a repeated name further on is ignored.
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i] == "Default") return int32_t(i);
    // The list's size is the index a pushed name would get. Nothing is added here: the limits
    // check only tests the number, and decideSurfaces does the push.
    return int32_t(tags.size());
}

// Frames one chunk at a time. There is a single remembered start, so chunks cannot be nested: each
// begin needs its end before the next begin.
class ChunkWriter {
public:
    explicit ChunkWriter(ByteSink &out) : out_(out) {}
    void begin(uint32_t id) {
        out_.u4(id);
        // Remembers where the size field lies, not where the data starts, so end can patch it.
        start_ = out_.size();
        out_.u4(0);
    }
    void end() {
        // The 4 takes off the size field itself. With the field at offset 12 and five data bytes
        // the sink is at 21, and 21 - 12 - 4 gives 5.
        size_t size = out_.size() - start_ - 4;
        out_.patchU4(start_, uint32_t(size));
        // IFF chunks start at even offsets. The pad byte is added after the size is taken, so a
        // chunk of five bytes still says 5 but takes up six.
        if (size & 1) out_.u1(0);
    }

private:
    ByteSink &out_;
    size_t start_ = 0;
};

// The name a kept SURF chunk defines (its first string), or "" when it has none.
std::string surfName(const RawChunk &chunk) {
    if (chunk.data.empty()) return "";
    // A chunk too damaged to yield a name must not stop the whole write, so the read error ends
    // here.
    try {
        ByteCursor in(chunk.data.data(), 0, chunk.data.size(), "");
        return in.s0();
    } catch (const ReadError &) {
        return "";
    }
}

// Kept chunks of an LWO3 or older object may hold nested forms or old layouts that an LWO2
// reader would misread; they are dropped, and their surfaces get minimal definitions.
bool writable(const Scene &scene, const RawChunk &chunk) {
    // In LWO3 a surface is a FORM, so this test also drops its surface descriptions;
    // decideSurfaces applies the same rule and so does not count them as defined.
    if (scene.sourceForm == kLWO3) return chunk.id != kFORM && chunk.id != kENVL;
    if (scene.sourceForm == kLWOB || scene.sourceForm == kLWLO) return false;
    return true;
}

// Checks that stop at the first problem and leave its text in error. Their order matters, as later
// ones index with values that earlier ones have bounded.
struct Limits {
    std::string error;
    bool check(const Scene &scene) {
        // Positions are stored in single precision: a double beyond its range is as bad as infinity.
        std::string nonFinite = firstNonFinite(scene, true);
        if (!nonFinite.empty()) return fail(nonFinite);
        std::set<int> numbers;
        bool untagged = false;
        for (const Layer &l : scene.layers) {
            std::string where = layerName(l);
            if (l.number < 0 || l.number > 0xFFFF) return fail(where + ": number out of range 0..65535");
            // Parents are referred to by layer number, so a number used twice would make a child's
            // parent ambiguous.
            if (!numbers.insert(l.number).second) return fail(where + ": two layers have this number");
            std::string overflow = lwoLayerOverflow(l.points.size(), l.polygons.size());
            if (!overflow.empty()) return fail(where + ": " + overflow);
            for (size_t i = 0; i < l.polygons.size(); ++i) {
                const Polygon &poly = l.polygons[i];
                bool curve = poly.type == kCURV;
                uint32_t maxCount = curve ? 16383 : 1023;
                // Named only when something is wrong: a string per polygon would cost more than the checks.
                auto which = [&] { return where + ": polygon " + std::to_string(i); };
                if (poly.pointCount > maxCount)
                    return fail(which() + " has " + std::to_string(poly.pointCount) + " points, more than " +
                                std::to_string(maxCount));
                // The count takes ten bits of the U2 and leaves six for flags, hence 63. A curve
                // spends four of those six on a longer count, which leaves two, hence 3.
                if (poly.flags > (curve ? 3 : 63)) return fail(which() + " has flags an LWO2 polygon cannot hold");
                // The range must be known to fit before the loop below reads polyPoints. Widening
                // to size_t first keeps the sum from wrapping at 32 bits where size_t is 64 bits
                // wide.
                if (size_t(poly.firstPoint) + poly.pointCount > l.polyPoints.size())
                    return fail(which() + " lists points past the end of the point list");
                for (uint32_t k = 0; k < poly.pointCount; ++k)
                    if (l.polyPoints[poly.firstPoint + k] >= l.points.size())
                        return fail(which() + " uses a point that does not exist");
                // Only the upper end is refused: a negative surface or part means the polygon has
                // none.
                if (poly.surface >= int32_t(scene.tags.size()) || poly.part >= int32_t(scene.tags.size()))
                    return fail(which() + " names a tag that does not exist");
                for (int32_t tag : {poly.surface, poly.part})
                    if (tag > kMaxTag) return fail(which() + tagOverflow(tag));
                untagged = untagged || poly.surface < 0;
            }
            for (const VMap &map : l.vmaps) {
                std::string which = where + ": map '" + map.name + "'";
                // Tested before the dimension is used as a factor below, where a negative one
                // would turn into a huge size_t.
                if (map.dimension < 0 || map.dimension > 0xFFFF) return fail(which + ": dimension out of range");
                for (size_t e = 0; e < map.entryCount(); ++e)
                    if (map.entryPoint(e) >= l.points.size()) return fail(which + ": value of a missing point");
                // polyValues is one flat array with dimension floats per entry. The writer
                // computes positions in it from the entry number, so a shorter array would be read
                // past its end.
                if (map.polyValues.size() != map.polyEntries.size() * size_t(map.dimension))
                    return fail(which + ": corner values do not match its entries");
                for (const VMap::PolyEntry &pe : map.polyEntries)
                    if (pe.point >= l.points.size() || pe.poly >= l.polygons.size())
                        return fail(which + ": corner value of a missing point or polygon");
            }
            for (const PolyTagMap &tags : l.otherTags)
                for (int32_t v : tags.valueOf)
                    if (v > 0xFFFF) return fail(where + ": polygon tag '" + idText(tags.type) + "' value over 65535");
        }
        // Default may need a tag of its own. With 65536 tags and none of them Default it would get
        // index 65536, one more than a U2 holds, though every tag already in use fits.
        if (untagged && defaultSurfaceTag(scene.tags) > kMaxTag)
            return fail("polygons without a surface" + tagOverflow(defaultSurfaceTag(scene.tags)));
        return true;
    }
    static std::string tagOverflow(int32_t tag) {
        return " would name tag " + withThousands(uint64_t(tag) + 1) + ", past the " +
               withThousands(uint64_t(kMaxTag) + 1) + " names an LWO polygon tag can refer to";
    }
    bool fail(const std::string &text) {
        error = text;
        return false;
    }
};

class Lwo2Writer {
public:
    Lwo2Writer(const Scene &scene, ByteSink &out, WriteProgress &progress)
        : scene_(scene), out_(out), chunk_(out), progress_(progress) {}

    void write() {
        for (const Layer &l : scene_.layers) numbers_.insert(l.number);
        ringed_ = layersInParentRings(scene_);
        decideSurfaces();
        out_.u4(kFORM);
        out_.u4(0);
        out_.u4(kLWO2);
        writeTags();
        writeCarried(-1);
        for (size_t i = 0; i < scene_.layers.size(); ++i) {
            writeLayer(scene_.layers[i]);
            writeCarried(int(i));
        }
        writeMissingSurfaces();
        out_.patchU4(4, uint32_t(out_.size() - 8));
    }

private:
    const Scene &scene_;
    ByteSink &out_;
    ChunkWriter chunk_;
    WriteProgress &progress_;
    std::vector<std::string> tags_;
    int32_t defaultTag_ = -1;
    std::vector<std::string> missingSurfaces_;
    std::set<int> numbers_;
    std::set<int> ringed_; // layers whose parent link closes a ring: written without it

    // Works out the final tag list and the surfaces to define. With tags A and B, polygons using A
    // and none, and a kept SURF for A, Default becomes tag 2 and is the only missing surface. B is
    // unused, so it gets no definition.
    void decideSurfaces() {
        tags_ = scene_.tags;
        bool anyUntagged = false;
        // A flag per tag rather than a set: millions of polygons name a handful of surfaces.
        // (The limits check has made sure every surface names a tag.)
        std::vector<bool> used(tags_.size() + 1, false);
        for (const Layer &l : scene_.layers)
            for (const Polygon &poly : l.polygons) {
                if (poly.surface < 0)
                    anyUntagged = true;
                else
                    used[size_t(poly.surface)] = true;
            }
        if (anyUntagged) {
            defaultTag_ = defaultSurfaceTag(tags_);
            if (size_t(defaultTag_) == tags_.size()) tags_.push_back("Default");
            // The flags were made one longer than the scene's tags, so this index exists even when
            // Default was just appended.
            used[size_t(defaultTag_)] = true;
        }
        std::set<std::string> defined;
        for (const Scene::CarriedChunk &c : scene_.carried)
            if (c.chunk.id == kSURF && writable(scene_, c.chunk)) defined.insert(surfName(c.chunk));
        // Inserting the name both tests and records it, so two used tags with the same text yield
        // one definition.
        for (size_t tag = 0; tag < tags_.size(); ++tag)
            if (used[tag] && defined.insert(tags_[tag]).second) missingSurfaces_.push_back(tags_[tag]);
    }

    void writeTags() {
        if (tags_.empty()) return;
        chunk_.begin(kTAGS);
        for (const std::string &t : tags_) out_.s0(t);
        chunk_.end();
    }

    void writeCarried(int afterLayer) {
        for (const Scene::CarriedChunk &c : scene_.carried)
            if (c.afterLayer == afterLayer && writable(scene_, c.chunk)) writeRaw(c.chunk);
    }

    void writeRaw(const RawChunk &raw) {
        chunk_.begin(raw.id);
        out_.raw(raw.data.data(), raw.data.size());
        chunk_.end();
    }

    // A position as LWO stores it: three single-precision floats.
    static void putPosition(uint8_t *&at, const Position &p) {
        ByteSink::putF4(at, float(p.x));
        ByteSink::putF4(at, float(p.y));
        ByteSink::putF4(at, float(p.z));
    }

    // Reserves the twelve bytes, lets putPosition move the pointer over them, and hands the end
    // pointer back to the sink.
    void position(const Position &p) {
        uint8_t *at = out_.span(12);
        putPosition(at, p);
        out_.commit(at);
    }

    void writeLayer(const Layer &l) {
        chunk_.begin(kLAYR);
        out_.u2(uint16_t(l.number));
        out_.u2(l.flags);
        position(l.pivot);
        out_.s0(l.name);
        if (l.hasParent) {
            bool exists = numbers_.count(l.parent) > 0 && ringed_.count(l.number) == 0;
            out_.u2(exists ? uint16_t(l.parent) : uint16_t(0xFFFF));
        }
        chunk_.end();
        if (!l.points.empty()) {
            writePoints(l);
            writeBox(l);
        }
        for (const VMap &map : l.vmaps)
            if (map.hasPointChunk || map.entryCount() > 0) writePointMap(map);
        std::vector<uint32_t> runStart;
        for (uint32_t i = 0; i < l.polygons.size(); ++i)
            if (i == 0 || l.polygons[i].type != l.polygons[i - 1].type) runStart.push_back(i);
        std::vector<Corner> corners = cornersByRun(l, runStart);
        size_t next = 0;
        for (size_t r = 0; r < runStart.size(); ++r) {
            uint32_t last = r + 1 < runStart.size() ? runStart[r + 1] : uint32_t(l.polygons.size());
            size_t end = next;
            while (end < corners.size() && corners[end].run == r) ++end;
            writePolygonRun(l, runStart[r], last, corners, next, end);
            next = end;
        }
        for (const RawChunk &raw : l.extraChunks) writeRaw(raw);
    }

    // A corner value to write: VMAD polygon indexes restart at each POLS, so each run of
    // polygons is followed by the corner values of its own polygons, map by map.
    struct Corner {
        uint32_t run;
        uint32_t map;
        size_t entry;
    };

    static std::vector<Corner> cornersByRun(const Layer &l, const std::vector<uint32_t> &runStart) {
        std::vector<Corner> corners;
        for (uint32_t m = 0; m < l.vmaps.size(); ++m)
            for (size_t e = 0; e < l.vmaps[m].polyEntries.size(); ++e) {
                uint32_t poly = l.vmaps[m].polyEntries[e].poly;
                // upper_bound finds the first start past the polygon, and the run before it holds
                // the polygon. With starts 0, 2 and 3, polygon 2 lands on index 2, less one is run
                // 1. The first start is 0, so the result cannot go below zero.
                uint32_t run = uint32_t(std::upper_bound(runStart.begin(), runStart.end(), poly) - runStart.begin() - 1);
                corners.push_back({run, m, e});
            }
        // Groups by run, then by map, which lets writePolygonRun put each map's values in one
        // VMAD. Being stable, the sort keeps a map's entries in their own order.
        std::stable_sort(corners.begin(), corners.end(), [](const Corner &a, const Corner &b) {
            return a.run != b.run ? a.run < b.run : a.map < b.map;
        });
        return corners;
    }

    void writePoints(const Layer &l) {
        chunk_.begin(kPNTS);
        // An estimate for the layer's points and polygons together, made once to save regrowth. It
        // is not a limit: long indexes or tags may need more.
        out_.reserve(out_.size() + l.points.size() * 12 + l.polyPoints.size() * 2 + l.polygons.size() * 8);
        // In spans of up to a few hundred points, each point's twelve bytes stored directly.
        constexpr size_t kPointsPerSpan = 256;
        for (size_t i = 0; i < l.points.size(); i += kPointsPerSpan) {
            // The last span may be short: 600 points go out as 256, 256 and 88.
            size_t end = std::min(l.points.size(), i + kPointsPerSpan);
            uint8_t *at = out_.span(12 * (end - i));
            for (size_t k = i; k < end; ++k) putPosition(at, l.points[k]);
            out_.commit(at);
            progress_.add(end - i);
        }
        chunk_.end();
    }

    // The box of the points as they are stored (single precision).
    void writeBox(const Layer &l) {
        float lo[3], hi[3];
        for (int a = 0; a < 3; ++a) lo[a] = hi[a] = 0;
        // The first point sets both corners. Without this the zeros above would count as a point,
        // and x values from 2 to 5 would give a box from 0 to 5.
        bool first = true;
        for (const Position &p : l.points) {
            float v[3] = {float(p.x), float(p.y), float(p.z)};
            for (int a = 0; a < 3; ++a) {
                if (first || v[a] < lo[a]) lo[a] = v[a];
                if (first || v[a] > hi[a]) hi[a] = v[a];
            }
            first = false;
        }
        chunk_.begin(kBBOX);
        for (float v : lo) out_.f4(v);
        for (float v : hi) out_.f4(v);
        chunk_.end();
    }

    // VMPA applies to the map chunk that follows it, so callers write this right before their VMAP
    // or VMAD. A map without parameters gets no chunk.
    void params(const std::vector<uint8_t> &bytes) {
        if (bytes.empty()) return;
        chunk_.begin(kVMPA);
        out_.raw(bytes.data(), bytes.size());
        chunk_.end();
    }

    void mapHeader(const VMap &map) {
        out_.u4(map.type);
        out_.u2(uint16_t(map.dimension));
        out_.s0(map.name);
    }

    void writePointMap(const VMap &map) {
        params(map.pointParams);
        chunk_.begin(kVMAP);
        mapHeader(map);
        for (size_t e = 0; e < map.entryCount(); ++e) {
            out_.vx(map.entryPoint(e));
            const float *v = map.entryValues(e);
            // A map of dimension 0 writes only point indexes; being listed is all such a map says.
            for (int d = 0; d < map.dimension; ++d) out_.f4(v[d]);
        }
        chunk_.end();
    }

    // Writes polygons first up to but not including last, then the tags and corner values that
    // refer to them. The corner range must hold only entries of this run, since first is
    // subtracted from their polygon numbers.
    void writePolygonRun(const Layer &l, uint32_t first, uint32_t last, const std::vector<Corner> &corners,
                         size_t cornersBegin, size_t cornersEnd) {
        uint32_t type = l.polygons[first].type;
        chunk_.begin(kPOLS);
        out_.u4(type);
        for (uint32_t i = first; i < last; ++i) {
            const Polygon &poly = l.polygons[i];
            uint32_t n = poly.pointCount;
            // A curve's count is split around its two flag bits: the low ten bits stay, the upper
            // four move up by two. For 1500 points and flags 1, 476 stays, 1024 becomes 0x1000 and
            // the flag adds 0x400, giving 0x15DC. Other types put six flag bits straight above the
            // count, so 4 points with flags 1 give 0x0404.
            uint16_t stored = type == kCURV ? uint16_t((n & 0x03FFu) | ((n & 0x3C00u) << 2) | (uint32_t(poly.flags) << 10))
                                            : uint16_t(n | (uint32_t(poly.flags) << 10));
            // Room for the worst case: a VX index takes two or four bytes. Committing at the final
            // pointer keeps only what was used.
            uint8_t *at = out_.span(2 + 4 * size_t(n));
            ByteSink::putU2(at, stored);
            const uint32_t *pts = l.pointsOf(poly);
            for (uint32_t k = 0; k < n; ++k) ByteSink::putVx(at, pts[k]);
            out_.commit(at);
            progress_.add(1);
        }
        chunk_.end();

        chunk_.begin(kPTAG);
        out_.u4(kSURF);
        for (uint32_t i = first; i < last; ++i) {
            int32_t surface = l.polygons[i].surface;
            uint8_t *at = out_.span(6);
            ByteSink::putVx(at, i - first);
            // defaultTag_ is still -1 when every polygon has a surface, but then this branch is
            // not taken.
            ByteSink::putU2(at, uint16_t(surface < 0 ? defaultTag_ : surface));
            out_.commit(at);
        }
        chunk_.end();

        bool anyPart = false;
        // Parts are optional, so unlike surfaces they are listed only for polygons that have one,
        // and a run without any gets no chunk.
        for (uint32_t i = first; i < last && !anyPart; ++i) anyPart = l.polygons[i].part >= 0;
        if (anyPart) {
            chunk_.begin(kPTAG);
            out_.u4(kPART);
            for (uint32_t i = first; i < last; ++i)
                if (l.polygons[i].part >= 0) {
                    out_.vx(i - first);
                    out_.u2(uint16_t(l.polygons[i].part));
                }
            chunk_.end();
        }

        for (const PolyTagMap &tags : l.otherTags) {
            bool any = false;
            // valueOf may be shorter than the polygon list. Polygons past its end count as having
            // no value, the same as a negative one.
            for (uint32_t i = first; i < last && i < tags.valueOf.size() && !any; ++i) any = tags.valueOf[i] >= 0;
            if (!any) continue;
            chunk_.begin(kPTAG);
            out_.u4(tags.type);
            for (uint32_t i = first; i < last && i < tags.valueOf.size(); ++i)
                if (tags.valueOf[i] >= 0) {
                    out_.vx(i - first);
                    out_.u2(uint16_t(tags.valueOf[i]));
                }
            chunk_.end();
        }

        // The outer loop has no step of its own: the inner one moves c past all entries of the
        // map, and it takes at least one each time.
        for (size_t c = cornersBegin; c < cornersEnd;) {
            const VMap &map = l.vmaps[corners[c].map];
            params(map.cornerParams);
            chunk_.begin(kVMAD);
            mapHeader(map);
            // Compares addresses rather than names, so two maps that share a name and type still
            // get separate chunks.
            for (; c < cornersEnd && &l.vmaps[corners[c].map] == &map; ++c) {
                size_t e = corners[c].entry;
                const VMap::PolyEntry &pe = map.polyEntries[e];
                out_.vx(pe.point);
                // Made relative to the run: polygon 7 in a run starting at 5 is written as 2.
                out_.vx(pe.poly - first);
                // Entry 2 of a map with dimension 2 reads polyValues at 4 and 5.
                for (int d = 0; d < map.dimension; ++d) out_.f4(map.polyValues[e * size_t(map.dimension) + size_t(d)]);
            }
            chunk_.end();
        }
    }

    // LightWave's own minimal surface: a light grey base colour and full diffuse, no envelopes.
    void writeMissingSurfaces() {
        for (const std::string &name : missingSurfaces_) {
            chunk_.begin(kSURF);
            out_.s0(name);
            out_.s0("");
            out_.u4(kCOLR);
            // Sub-chunks have a U2 size, so ChunkWriter with its U4 does not fit. The size is
            // three floats plus the U2 envelope index, 12 + 2; the diffuse value below has one
            // float, so 4 + 2.
            out_.u2(14);
            for (int c = 0; c < 3; ++c) out_.f4(0.7843f);
            out_.u2(0);
            out_.u4(kDIFF);
            out_.u2(6);
            out_.f4(1.0f);
            out_.u2(0);
            chunk_.end();
        }
    }
};

// Writes the object into the sink; false with `error` set when the format cannot hold it.
bool encodeLwo2Into(const Scene &scene, ByteSink &sink, std::string &error, WriteProgress &progress);

} // namespace

// Gives the message for the first count over its limit, points before polygons, or an empty string
// when both fit. It takes plain counts, so no built layer is needed to ask.
std::string lwoLayerOverflow(uint64_t points, uint64_t polygons) {
    auto over = [](uint64_t count, uint64_t limit, const char *what) {
        return withThousands(count) + " " + what + ", more than the " + withThousands(limit) + " an LWO layer can index";
    };
    if (points > kLwoMaxLayerPoints) return over(points, kLwoMaxLayerPoints, "points");
    if (polygons > kLwoMaxLayerPolygons) return over(polygons, kLwoMaxLayerPolygons, "polygons");
    return "";
}

// Leaves error untouched when the scene fits.
bool lwo2Writable(const Scene &scene, std::string &error) {
    Limits limits;
    if (limits.check(scene)) return true;
    error = limits.error;
    return false;
}

namespace {

bool encodeLwo2Into(const Scene &scene, ByteSink &sink, std::string &error, WriteProgress &progress) {
    if (!lwo2Writable(scene, error)) return false;
    progress.start(writeElements(scene));
    Lwo2Writer(scene, sink, progress).write();
    // Sizes were cut to 32 bits while writing, so the true total is tested here. The FORM encloses
    // all chunks, so if its size fits, theirs do too. On failure the sink already holds bytes, and
    // both callers drop them.
    if (sink.size() - 8 > 0xFFFFFFFFu) {
        error = "the object is larger than an LWO2 file can hold (4 GiB)";
        return false;
    }
    return true;
}

} // namespace

bool encodeLwo2(const Scene &scene, std::vector<uint8_t> &out, std::string &error) {
    return encodeGuarded("", error, [&] {
        ByteSink sink;
        WriteProgress quiet;
        if (!encodeLwo2Into(scene, sink, error, quiet)) return false;
        // Reached only on success, so a refused scene leaves the caller's vector as it was.
        out = sink.take();
        return true;
    });
}

// Every failure returns before the commit. The sink is closed first because it writes into the
// file being committed, and progress finishes only once the commit has succeeded.
bool writeLwo2File(const Scene &scene, const std::string &path, std::string &error, WriteProgress *progress) {
    return encodeGuarded(path, error, [&] {
        WriteProgress quiet;
        // A caller may pass no progress; a local one then takes the counts, so the writer needs no
        // null test.
        WriteProgress &counted = progress ? *progress : quiet;
        AtomicFile file;
        if (!file.open(path, error)) return false;
        ByteSink sink(file);
        if (!encodeLwo2Into(scene, sink, error, counted)) {
            error = path + ": " + error;
            return false;
        }
        sink.close();
        if (!file.commit(error)) return false;
        counted.finish();
        return true;
    });
}

} // namespace strewel::io
