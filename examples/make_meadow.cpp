// Writes the example meadow: a hilly terrain in layer 1 with a path through it, and a rock
// in layer 2 to scatter over it.
//
//   make_meadow [OUTPUT]      (default: meadow.lwo)
//
// Layer 1 "Terrain": a 40 x 40 quad grid, 20 m square, surfaces "Grass" and "Path", and two
// weight maps: "density" (high in open grass, -1 on the path, so rocks keep off it) and
// "size" (growing with height, so the hilltops get the boulders).
// Layer 2 "Rock": a bumpy flattened ball of 50 points, surface "Rock", with a UV map
// "rock_uv", a weight map "moss" (on its top) and a morph map "squash".
//
// Only +, -, *, / and sqrt are used, all exactly rounded in IEEE arithmetic, so the same
// file comes out on every machine and the committed meadow.lwo can be checked against it.
#include "host/api/types.h"
#include "host/scene/scene.h"
#include "io/object_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <string>
#include <vector>

using namespace strewel;

namespace {

const int kGrid = 40;        // quads along each side of the terrain
const double kCell = 0.5;    // metres
const double kHalf = kGrid * kCell / 2;

// A smooth bump of height h and radius r around (cx, cz): h / (1 + d²/r²)².
double bump(double x, double z, double cx, double cz, double h, double r) {
    double dx = x - cx, dz = z - cz;
    double q = 1.0 + (dx * dx + dz * dz) / (r * r);
    return h / (q * q);
}

double terrainHeight(double x, double z) {
    return bump(x, z, -4.0, -3.0, 1.6, 3.5) + bump(x, z, 5.0, 4.0, 2.2, 4.0) + bump(x, z, 3.5, -6.0, 0.9, 2.5) -
           bump(x, z, -5.0, 6.0, 0.6, 3.0);
}

// The path winds along a parabola across the meadow; this is the distance across it.
double pathDistance(double x, double z) {
    double centre = 0.04 * x * x - 0.25 * x - 1.0;
    return std::fabs(z - centre);
}

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// A value in [-1, 1] from a point index, the same on every machine.
double hashNoise(uint32_t n) {
    n = (n ^ 61u) ^ (n >> 16);
    n *= 9u;
    n ^= n >> 4;
    n *= 0x27d4eb2du;
    n ^= n >> 15;
    return double(n % 20001u) / 10000.0 - 1.0;
}

Polygon facePolygon(int32_t surface, uint32_t count) {
    Polygon poly;
    poly.type = LWPOLTYPE_FACE;
    poly.pointCount = count;
    poly.surface = surface;
    return poly;
}

void buildTerrain(Scene &scene) {
    Layer &layer = scene.layer(0);
    layer.name = "Terrain";
    int32_t grass = scene.tagIndex("Grass");
    int32_t path = scene.tagIndex("Path");
    // Created before either is held: creating a map may move the others.
    layer.vmap(LWVMAP_WGHT, "density", 1);
    layer.vmap(LWVMAP_WGHT, "size", 1);
    VMap &density = *layer.findVMap(LWVMAP_WGHT, "density");
    VMap &size = *layer.findVMap(LWVMAP_WGHT, "size");

    for (int i = 0; i <= kGrid; ++i)
        for (int k = 0; k <= kGrid; ++k) {
            double x = -kHalf + i * kCell, z = -kHalf + k * kCell;
            double y = terrainHeight(x, z);
            uint32_t point = layer.addPoint({x, y, z});
            // Density weights run from -1 (no rock ever stands here) on the path and its edge
            // to 1 (rocks six times closer) in the open grass.
            float d = float(2.0 * clamp01((pathDistance(x, z) - 1.2) / 3.0) - 1.0);
            // Size weights run from -1 in the hollow (clones half as big at full influence, as
            // negative weights count half) through -0.5 on level ground to 1 on the hilltops
            // (twice as big).
            float s = float(2.0 * clamp01((y + 0.5) / 2.0) - 1.0);
            density.set(point, &d);
            size.set(point, &s);
        }

    auto at = [](int i, int k) { return uint32_t(i * (kGrid + 1) + k); };
    for (int i = 0; i < kGrid; ++i)
        for (int k = 0; k < kGrid; ++k) {
            // (x, z), (x, z+1), (x+1, z+1), (x+1, z): the first and last edges give an upward normal.
            uint32_t points[4] = {at(i, k), at(i, k + 1), at(i + 1, k + 1), at(i + 1, k)};
            double x = -kHalf + (i + 0.5) * kCell, z = -kHalf + (k + 0.5) * kCell;
            layer.addPolygon(facePolygon(pathDistance(x, z) < 1.0 ? path : grass, 4), points);
        }
}

// Appends a polygon whose normal, (v1 - v0) x (vlast - v0), points away from the centre.
void addOutwardFace(Layer &layer, int32_t surface, const Position &centre, std::vector<uint32_t> points) {
    const Position &a = layer.points[points[0]];
    const Position &b = layer.points[points[1]];
    const Position &c = layer.points[points.back()];
    double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
    double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    if (nx * (a.x - centre.x) + ny * (a.y - centre.y) + nz * (a.z - centre.z) < 0.0) std::reverse(points.begin() + 1, points.end());
    layer.addPolygon(facePolygon(surface, uint32_t(points.size())), points.data());
}

void buildRock(Scene &scene) {
    Layer &layer = scene.layer(1);
    layer.name = "Rock";
    int32_t rock = scene.tagIndex("Rock");
    layer.vmap(LWVMAP_TXUV, "rock_uv", 2);
    layer.vmap(LWVMAP_WGHT, "moss", 1);
    layer.vmap(LWVMAP_MORF, "squash", 3);
    VMap &uv = *layer.findVMap(LWVMAP_TXUV, "rock_uv");
    VMap &moss = *layer.findVMap(LWVMAP_WGHT, "moss");
    VMap &squash = *layer.findVMap(LWVMAP_MORF, "squash");

    // Rings every 30 degrees of latitude, segments every 45 degrees of longitude: the sines
    // and cosines of those angles are 0, 1/2, sqrt(1/2), sqrt(3)/2 and 1.
    const double h = std::sqrt(0.5), t = std::sqrt(3.0) / 2;
    const double ringSin[5] = {0.5, t, 1.0, t, 0.5};
    const double ringCos[5] = {t, 0.5, 0.0, -0.5, -t};
    const double segCos[8] = {1.0, h, 0.0, -h, -1.0, -h, 0.0, h};
    const double segSin[8] = {0.0, h, 1.0, h, 0.0, -h, -1.0, -h};
    const double radius = 0.3, flatten = 0.65, lift = 0.12;

    auto addRockPoint = [&](double sx, double sy, double sz, double u, double v) {
        uint32_t index = uint32_t(layer.points.size());
        double r = radius * (1.0 + 0.18 * hashNoise(index + 7u));
        uint32_t point = layer.addPoint({r * sx, r * sy * flatten + lift, r * sz});
        float uvValue[2] = {float(u), float(v)};
        float mossValue = float(clamp01(sy * 1.5));
        float squashValue[3] = {float(0.25 * r * sx), float(-0.5 * r * sy * flatten), float(0.25 * r * sz)};
        uv.set(point, uvValue);
        moss.set(point, &mossValue);
        squash.set(point, squashValue);
        return point;
    };

    const Position centre{0.0, lift, 0.0};
    uint32_t top = addRockPoint(0.0, 1.0, 0.0, 0.5, 1.0);
    uint32_t rings[5][8];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j)
            rings[i][j] = addRockPoint(ringSin[i] * segCos[j], ringCos[i], ringSin[i] * segSin[j], j / 8.0,
                                       1.0 - (i + 1) / 6.0);
    uint32_t bottom = addRockPoint(0.0, -1.0, 0.0, 0.5, 0.0);

    for (int j = 0; j < 8; ++j) {
        int n = (j + 1) % 8;
        addOutwardFace(layer, rock, centre, {top, rings[0][j], rings[0][n]});
        for (int i = 0; i < 4; ++i)
            addOutwardFace(layer, rock, centre, {rings[i][j], rings[i + 1][j], rings[i + 1][n], rings[i][n]});
        addOutwardFace(layer, rock, centre, {bottom, rings[4][n], rings[4][j]});
    }
}

// SURF { name, "", COLR r g b env 0, DIFF 1.0 env 0 } for LightWave object files.
RawChunk surfaceChunk(const std::string &name, float r, float g, float b) {
    RawChunk chunk;
    chunk.id = FOUR_LETTER_ID('S', 'U', 'R', 'F');
    auto u2 = [&](uint32_t v) {
        chunk.data.push_back(uint8_t(v >> 8));
        chunk.data.push_back(uint8_t(v));
    };
    auto id4 = [&](const char *id) { chunk.data.insert(chunk.data.end(), id, id + 4); };
    auto f4 = [&](float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u2(bits >> 16);
        u2(bits & 0xFFFFu);
    };
    chunk.data.insert(chunk.data.end(), name.begin(), name.end());
    chunk.data.push_back(0);
    if (chunk.data.size() % 2) chunk.data.push_back(0);
    u2(0); // source: ""
    id4("COLR");
    u2(14);
    f4(r);
    f4(g);
    f4(b);
    u2(0);
    id4("DIFF");
    u2(6);
    f4(1.0f);
    u2(0);
    return chunk;
}

} // namespace

int main(int argc, char **argv) {
    std::string output = argc > 1 ? argv[1] : "meadow.lwo";
    Scene scene;
    buildTerrain(scene);
    buildRock(scene);
    int lastLayer = int(scene.layers.size()) - 1;
    scene.carried.push_back({surfaceChunk("Grass", 0.33f, 0.55f, 0.2f), lastLayer});
    scene.carried.push_back({surfaceChunk("Path", 0.55f, 0.45f, 0.32f), lastLayer});
    scene.carried.push_back({surfaceChunk("Rock", 0.5f, 0.5f, 0.52f), lastLayer});

    std::string error;
    if (!writeObject(scene, output, error)) {
        std::fprintf(stderr, "make_meadow: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %s: %zu points, %zu polygons in 2 layers\n", output.c_str(), scene.pointCount(),
                scene.polygonCount());
    return 0;
}
