// Reading the old LightWave forms: LWOB (one layer) and LWLO (layered).
//
// Only the geometry is read: points, polygons (faces, curves and patches) and
// the surface names. An old polygon names its surface by a 1-based number into
// SRFS; a negative number means "this surface, and detail polygons follow", and
// since the detail polygons have the same layout and belong to the same layer,
// reading them is just reading on after their count. Surface numbers are
// checked once the whole file is read, because nothing forces SRFS to come
// first. Old surface definitions are not kept: their contents have a layout a
// newer reader would misread.
#include "io/lwo/lwo.h"

namespace strewel::io::lwo {

namespace {

constexpr uint32_t kSRFS = id4("SRFS"), kLAYR = id4("LAYR"), kPNTS = id4("PNTS"), kPOLS = id4("POLS"),
                   kCRVS = id4("CRVS"), kPCHS = id4("PCHS"), kFACE = id4("FACE"), kCURV = id4("CURV"),
                   kPTCH = id4("PTCH");

struct SurfaceUse {
    size_t offset;
    int layer;
    uint32_t poly;
};

class LwobReader {
public:
    explicit LwobReader(const uint8_t *data, Scene &scene) : data_(data), scene_(scene) {}

    void chunk(const ChunkSpan &span) {
        ByteCursor in(data_, span.begin, span.end, "chunk '" + idText(span.id) + "'");
        switch (span.id) {
        case kSRFS:
            while (!in.atEnd()) scene_.tags.push_back(in.s0());
            return;
        case kLAYR: return layr(in);
        case kPNTS: return pnts(in);
        case kPOLS: return pols(in, kFACE);
        case kCRVS: return pols(in, kCURV);
        case kPCHS: return pols(in, kPTCH);
        default: return;
        }
    }

    void finish() {
        for (const SurfaceUse &use : uses_) {
            Polygon &poly = scene_.layers[size_t(use.layer)].polygons[use.poly];
            if (size_t(poly.surface) >= scene_.tags.size())
                fail("chunk 'POLS'", use.offset,
                     "surface number " + std::to_string(poly.surface + 1) + " past the end (" +
                         std::to_string(scene_.tags.size()) + " surface names)");
        }
    }

private:
    const uint8_t *data_;
    Scene &scene_;
    int current_ = -1;
    std::vector<SurfaceUse> uses_;
    std::vector<bool> numberTaken_ = std::vector<bool>(65536, false);

    Layer &layer() {
        if (current_ < 0) {
            scene_.layers.emplace_back();
            numberTaken_[0] = true;
            current_ = 0;
        }
        return scene_.layers[size_t(current_)];
    }

    // LWLO numbers layers from 1; the in-memory model keeps LWO2's 0-based numbers.
    // Its flag bit means "foreground", which the model does not keep.
    void layr(ByteCursor &in) {
        size_t start = in.pos();
        int number = in.u2();
        in.u2();
        std::string name = in.s0();
        number = number > 0 ? number - 1 : 0;
        if (numberTaken_[size_t(number)])
            in.failAt(start, "layer number " + std::to_string(number + 1) + " is declared twice");
        numberTaken_[size_t(number)] = true;
        scene_.layers.emplace_back();
        scene_.layers.back().number = number;
        scene_.layers.back().name = std::move(name);
        current_ = int(scene_.layers.size() - 1);
    }

    // Polygons index only the first 65536 points (U2), but a file may hold more.
    void pnts(ByteCursor &in) { readPointChunk(in, layer(), SIZE_MAX); }

    void pols(ByteCursor &in, uint32_t type) {
        Layer &l = layer();
        while (!in.atEnd()) {
            Polygon poly;
            poly.type = type;
            poly.pointCount = in.u2();
            if (size_t(poly.pointCount) * 2 + 2 > in.remaining())
                in.fail("polygon of " + std::to_string(poly.pointCount) + " points runs past the end of the chunk");
            poly.firstPoint = uint32_t(l.polyPoints.size());
            for (uint32_t k = 0; k < poly.pointCount; ++k) {
                size_t at = in.pos();
                uint32_t index = in.u2();
                if (index >= l.points.size())
                    in.failAt(at, "point index " + std::to_string(index) + " past the end (" +
                                      std::to_string(l.points.size()) + " points)");
                l.polyPoints.push_back(index);
            }
            size_t at = in.pos();
            int surface = in.i2();
            if (surface < 0) {
                surface = -surface;
                in.u2(); // count of the detail polygons that follow; they are read as ordinary polygons
            }
            if (surface > 0) {
                poly.surface = surface - 1;
                uses_.push_back({at, current_, uint32_t(l.polygons.size())});
            }
            l.polygons.push_back(poly);
        }
    }
};

} // namespace

void readLwobChunks(const uint8_t *data, size_t formEnd, uint32_t formType, Scene &scene) {
    scene.sourceForm = formType;
    LwobReader reader(data, scene);
    forEachChunk(data, formEnd, [&](const ChunkSpan &span) { reader.chunk(span); });
    reader.finish();
}

} // namespace strewel::io::lwo
