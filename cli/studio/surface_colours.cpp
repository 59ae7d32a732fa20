// Surface descriptions are carried through unread by the object readers, so the colour is read
// here from the kept chunk. Three layouts exist:
//   LWO2:  SURF { name S0, source S0, sub-chunks (ID4, U2 size) }, COLR = 3 x F4 + envelope
//   LWO3:  FORM SURF { "    " U4 header (name S0, source S0), sub-chunks (ID4, U4 size) }
//   LWOB:  SURF { name S0, sub-chunks (ID4, U2 size) }, COLR = 4 x U1 (red, green, blue, 0)
// A damaged description gives no colour rather than a wrong one.
#include "cli/studio/surface_colours.h"

#include "io/byte_cursor.h"

#include <cmath>

namespace strewel::studio {

namespace {

using io::id4;

const uint32_t kSURF = id4("SURF"), kFORM = id4("FORM"), kCOLR = id4("COLR"), kHeader = id4("    ");
const uint32_t kLWO3 = id4("LWO3"), kLWOB = id4("LWOB"), kLWLO = id4("LWLO");

// Twelve hues far apart, bright enough to read against the view's dark background.
const float kPalette[][3] = {
    {0.90f, 0.62f, 0.25f}, {0.35f, 0.66f, 0.90f}, {0.55f, 0.80f, 0.35f}, {0.86f, 0.40f, 0.55f},
    {0.62f, 0.52f, 0.88f}, {0.92f, 0.84f, 0.38f}, {0.30f, 0.78f, 0.70f}, {0.88f, 0.45f, 0.32f},
    {0.70f, 0.70f, 0.72f}, {0.80f, 0.55f, 0.85f}, {0.50f, 0.60f, 0.40f}, {0.40f, 0.50f, 0.75f},
};

bool usable(const float rgb[3]) {
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(rgb[i])) return false;
    return true;
}

float unit(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Walks the sub-chunks from the cursor's position to its end; true when a COLR was read.
bool findColour(io::ByteCursor &in, bool wideSizes, bool oldForm, float rgb[3]) {
    while (in.remaining() >= (wideSizes ? 8u : 6u)) {
        uint32_t id = in.u4();
        uint32_t size = wideSizes ? in.u4() : in.u2();
        if (size > in.remaining()) return false;
        size_t next = in.pos() + size + (size & 1);
        if (id == kCOLR) {
            if (oldForm && size >= 3) {
                for (int i = 0; i < 3; ++i) rgb[i] = in.u1() / 255.0f;
                return true;
            }
            if (!oldForm && size >= 12) {
                for (int i = 0; i < 3; ++i) rgb[i] = in.f4();
                return usable(rgb);
            }
            return false;
        }
        if (next > in.end()) return false;
        in.skip(next - in.pos());
    }
    return false;
}

bool colourOf(const Scene &scene, const RawChunk &chunk, const std::string &name, float rgb[3]) {
    const uint8_t *data = chunk.data.data();
    io::ByteCursor in(data, 0, chunk.data.size(), "surface description");
    if (scene.sourceForm == kLWO3) {
        if (chunk.id != kFORM || in.remaining() < 12 || in.u4() != kSURF || in.u4() != kHeader) return false;
        uint32_t headerSize = in.u4();
        if (headerSize > in.remaining()) return false;
        size_t after = in.pos() + headerSize + (headerSize & 1);
        io::ByteCursor header(data, in.pos(), in.pos() + headerSize, "surface description");
        if (header.s0() != name) return false;
        if (after > in.end()) return false;
        in.skip(after - in.pos());
        return findColour(in, true, false, rgb);
    }
    if (chunk.id != kSURF) return false;
    if (in.s0() != name) return false;
    bool oldForm = scene.sourceForm == kLWOB || scene.sourceForm == kLWLO;
    if (!oldForm) in.s0(); // the surface it derives from
    return findColour(in, false, oldForm, rgb);
}

} // namespace

bool describedColour(const Scene &scene, const std::string &name, float rgb[3]) {
    for (const Scene::CarriedChunk &carried : scene.carried) {
        try {
            float found[3];
            if (colourOf(scene, carried.chunk, name, found)) {
                for (int i = 0; i < 3; ++i) rgb[i] = unit(found[i]);
                return true;
            }
        } catch (const io::ReadError &) {
            // A description too short for what it claims: not this surface's colour.
        }
    }
    return false;
}

std::vector<SurfaceColour> surfaceColours(const Scene &scene, const std::vector<std::string> &names) {
    std::vector<SurfaceColour> colours;
    size_t nextPaletteEntry = 0;
    for (const std::string &name : names) {
        SurfaceColour c;
        c.name = name;
        c.fromObject = describedColour(scene, name, c.rgb);
        if (!c.fromObject) {
            const float *p = kPalette[nextPaletteEntry++ % (sizeof kPalette / sizeof kPalette[0])];
            for (int i = 0; i < 3; ++i) c.rgb[i] = p[i];
        }
        colours.push_back(c);
    }
    return colours;
}

} // namespace strewel::studio
