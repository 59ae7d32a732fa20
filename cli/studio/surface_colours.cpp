// The described colour comes from io/lwo/surface_looks, which reads the kept descriptions.
#include "cli/studio/surface_colours.h"

#include "io/lwo/surface_looks.h"


namespace strewel::studio {

namespace {

// Twelve hues far apart, bright enough to read against the view's dark background.
const float kPalette[][3] = {
    {0.90f, 0.62f, 0.25f}, {0.35f, 0.66f, 0.90f}, {0.55f, 0.80f, 0.35f}, {0.86f, 0.40f, 0.55f},
    {0.62f, 0.52f, 0.88f}, {0.92f, 0.84f, 0.38f}, {0.30f, 0.78f, 0.70f}, {0.88f, 0.45f, 0.32f},
    {0.70f, 0.70f, 0.72f}, {0.80f, 0.55f, 0.85f}, {0.50f, 0.60f, 0.40f}, {0.40f, 0.50f, 0.75f},
};

// Clamps to 0..1, so -0.2 gives 0 and 1.3 gives 1.
float unit(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

} // namespace

// On false rgb is left untouched, which is why surfaceColours fills it from the palette in that
// case.
bool describedColour(const Scene &scene, const std::string &name, float rgb[3]) {
    io::SurfaceLook look = io::surfaceLook(scene, name);
    if (!look.hasColour) return false;
    for (int i = 0; i < 3; ++i) rgb[i] = unit(look.colour[i]);
    return true;
}

std::vector<SurfaceColour> surfaceColours(const Scene &scene, const std::vector<std::string> &names) {
    std::vector<SurfaceColour> colours;
    size_t nextPaletteEntry = 0;
    for (const std::string &name : names) {
        SurfaceColour c;
        c.name = name;
        c.fromObject = describedColour(scene, name, c.rgb);
        if (!c.fromObject) {
            // The counter moves only for surfaces without a described colour. For names A, B, C
            // where only A is described, B takes entry 0 and C entry 1; the thirteenth such
            // surface wraps to 12 % 12 = 0. Describing one more surface therefore shifts the
            // colours of the undescribed ones after it.
            const float *p = kPalette[nextPaletteEntry++ % (sizeof kPalette / sizeof kPalette[0])];
            for (int i = 0; i < 3; ++i) c.rgb[i] = p[i];
        }
        colours.push_back(c);
    }
    return colours;
}

} // namespace strewel::studio
