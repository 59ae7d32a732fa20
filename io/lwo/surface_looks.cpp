// Surface descriptions are carried through unread by the object readers, so what a writer or a
// view needs is read here from the kept chunk. Three layouts exist:
//   LWO2:  SURF { name S0, source S0, sub-chunks (ID4, U2 size) }, COLR = 3 x F4 + envelope
//   LWO3:  FORM SURF { "    " U4 header (name S0, source S0), sub-chunks (ID4, U4 size) }
//   LWOB:  SURF { name S0, sub-chunks (ID4, U2 size) }, COLR = 4 x U1 (red, green, blue, 0)
// SMAN, the maximum smoothing angle, is an F4 in radians in the newer two; the oldest layout's
// smoothing is a flag with its own rules and is not read. Every sub-chunk's size is checked
// against what is left before it is read, so a damaged description stops the walk.
#include "io/lwo/surface_looks.h"

#include "io/byte_cursor.h"

#include <cmath>
#include <cstring>

namespace strewel::io {

namespace {

const uint32_t kSURF = id4("SURF"), kFORM = id4("FORM"), kCOLR = id4("COLR"), kSMAN = id4("SMAN"), kDIFF = id4("DIFF"),
               kHeader = id4("    ");
const uint32_t kLWO3 = id4("LWO3"), kLWOB = id4("LWOB"), kLWLO = id4("LWLO");

// Walks the sub-chunks from the cursor's position to its end, filling what `look` lacks.
void readSubChunks(ByteCursor &in, bool wideSizes, bool oldForm, SurfaceLook &look) {
    while (in.remaining() >= (wideSizes ? 8u : 6u)) {
        uint32_t id = in.u4();
        uint32_t size = wideSizes ? in.u4() : in.u2();
        if (size > in.remaining()) return;
        size_t next = in.pos() + size + (size & 1);
        if (id == kCOLR && !look.hasColour) {
            float rgb[3];
            bool read = false;
            if (oldForm && size >= 3) {
                for (float &c : rgb) c = in.u1() / 255.0f;
                read = true;
            }
            if (!oldForm && size >= 12) {
                for (float &c : rgb) c = in.f4();
                read = std::isfinite(rgb[0]) && std::isfinite(rgb[1]) && std::isfinite(rgb[2]);
            }
            if (read) {
                look.hasColour = true;
                for (int i = 0; i < 3; ++i) look.colour[i] = rgb[i];
            }
        }
        if (id == kSMAN && !oldForm && look.smoothingAngle == 0 && size >= 4) {
            float angle = in.f4();
            if (std::isfinite(angle) && angle > 0) look.smoothingAngle = angle;
        }
        if (next > in.end()) return;
        in.skip(next - in.pos());
    }
}

// Reads one kept chunk into `look` when it describes surface `name`.
void readDescription(const Scene &scene, const RawChunk &chunk, const std::string &name, SurfaceLook &look) {
    const uint8_t *data = chunk.data.data();
    ByteCursor in(data, 0, chunk.data.size(), "surface description");
    if (scene.sourceForm == kLWO3) {
        if (chunk.id != kFORM || in.remaining() < 12 || in.u4() != kSURF || in.u4() != kHeader) return;
        uint32_t headerSize = in.u4();
        if (headerSize > in.remaining()) return;
        size_t after = in.pos() + headerSize + (headerSize & 1);
        ByteCursor header(data, in.pos(), in.pos() + headerSize, "surface description");
        if (header.s0() != name || after > in.end()) return;
        in.skip(after - in.pos());
        return readSubChunks(in, true, false, look);
    }
    if (chunk.id != kSURF) return;
    if (in.s0() != name) return;
    bool oldForm = scene.sourceForm == kLWOB || scene.sourceForm == kLWLO;
    if (!oldForm) in.s0(); // the surface it derives from
    readSubChunks(in, false, oldForm, look);
}

void be2(std::vector<uint8_t> &out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void be4(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void f4(std::vector<uint8_t> &out, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    be4(out, bits);
}
void s0(std::vector<uint8_t> &out, const std::string &text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
    if (out.size() % 2) out.push_back(0);
}

} // namespace

RawChunk colouredSurface(const std::string &name, const float *rgb) {
    RawChunk chunk;
    chunk.id = kSURF;
    s0(chunk.data, name);
    s0(chunk.data, "");
    be4(chunk.data, kCOLR);
    be2(chunk.data, 14);
    for (int c = 0; c < 3; ++c) f4(chunk.data, rgb[c]);
    be2(chunk.data, 0);
    be4(chunk.data, kDIFF);
    be2(chunk.data, 6);
    f4(chunk.data, 1.0f);
    be2(chunk.data, 0);
    return chunk;
}

SurfaceLook surfaceLook(const Scene &scene, const std::string &name) {
    SurfaceLook look;
    for (const Scene::CarriedChunk &carried : scene.carried) {
        try {
            readDescription(scene, carried.chunk, name, look);
        } catch (const ReadError &) {
            // A description too short for what it claims: nothing more from it.
        }
    }
    return look;
}

} // namespace strewel::io
