// Reading and writing large objects: 1,000,000 quads over 1,002,001 points in one layer, with a
// surface per polygon and a UV value per point. The target is under one second for each.
#include "io/gltf/glb.h"
#include "io/lwo/lwo.h"
#include "io/obj/obj.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

using namespace strewel;

// The scene is built once, on the first call, and every benchmark here then shares it read-only.
// Callers fetch it before their timed loop, so the build does not count in any result.
const Scene &bigScene() {
    static Scene scene = [] {
        Scene s;
        Layer &l = s.layer(0);
        const int n = 1000;
        // Reserving the exact totals up front (1001 x 1001 points, four corners per quad) keeps
        // the arrays from being reallocated and copied while they fill.
        l.points.reserve(size_t(n + 1) * (n + 1));
        l.polygons.reserve(size_t(n) * n);
        l.polyPoints.reserve(size_t(n) * n * 4);
        int32_t surfaces[2] = {s.tagIndex("Ground"), s.tagIndex("Moss")};
        VMap &uv = l.vmap(0x54585556, "UV", 2);
        uv.reserve(size_t(n + 1) * (n + 1));
        for (int i = 0; i <= n; ++i)
            for (int k = 0; k <= n; ++k) {
                // Points go in row by row, so point (i, k) gets index i * 1001 + k, which the
                // quads below rely on. The height repeats in steps of 0.01 from 0 to 0.10: i = 1,
                // k = 2 gives 13 % 11 = 2, so 0.02.
                uint32_t p = l.addPoint({i * 0.1, 0.01 * ((i * 7 + k * 3) % 11), k * 0.1});
                float v[2] = {float(i) / n, float(k) / n};
                uv.set(p, v);
            }
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) {
                uint32_t a = uint32_t(i * (n + 1) + k);
                // The corners run around the quad, not across it: for i = 1, k = 2 they are 1003,
                // 1004, 2005 and 2004.
                uint32_t pts[4] = {a, a + 1, a + uint32_t(n) + 2, a + uint32_t(n) + 1};
                Polygon poly;
                poly.type = 0x46414345;
                poly.pointCount = 4;
                // The two surfaces alternate like a checkerboard, so consecutive quads in a row
                // never share one.
                poly.surface = surfaces[(i + k) % 2];
                l.addPolygon(poly, pts);
            }
        return s;
    }();
    return scene;
}

// The process id keeps two runs at the same time from overwriting each other's files.
std::string pathFor(const char *extension) {
    return "/tmp/strewel-bench-io-" + std::to_string(getpid()) + extension;
}

void writeBench(benchmark::State &state, const char *extension) {
    const Scene &scene = bigScene();
    std::string path = pathFor(extension), error;
    for (auto _ : state)
        if (!writeObject(scene, path, error)) state.SkipWithError(error.c_str());
    std::remove(path.c_str());
}

// The input file is written here, before the timed loop, so reading does not depend on a write
// benchmark having run first.
void readBench(benchmark::State &state, const char *extension) {
    std::string path = pathFor(extension), error;
    if (!writeObject(bigScene(), path, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        // A new scene each time means every read starts empty; freeing it is part of the measured
        // time.
        Scene scene;
        if (!readObject(path, scene, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(scene.layers.data());
    }
    std::remove(path.c_str());
}

// Encoding alone, without the file system, separates the program's time from the disk's.
template <class Encode> void encodeBench(benchmark::State &state, Encode encode) {
    const Scene &scene = bigScene();
    std::string error;
    for (auto _ : state)
        if (!encode(scene, error)) state.SkipWithError(error.c_str());
}

void BM_EncodeLwo(benchmark::State &state) {
    encodeBench(state, [](const Scene &s, std::string &e) {
        // The buffer starts empty in each iteration, so the time includes growing and freeing it.
        std::vector<uint8_t> out;
        return io::encodeLwo2(s, out, e);
    });
}
void BM_EncodeObj(benchmark::State &state) {
    encodeBench(state, [](const Scene &s, std::string &e) {
        std::string out;
        return io::encodeObj(s, out, e);
    });
}
void BM_EncodeGlb(benchmark::State &state) {
    encodeBench(state, [](const Scene &s, std::string &e) {
        std::vector<uint8_t> out;
        return io::encodeGlb(s, out, e);
    });
}

void BM_WriteLwo(benchmark::State &state) { writeBench(state, ".lwo"); }
void BM_ReadLwo(benchmark::State &state) { readBench(state, ".lwo"); }
void BM_WriteObj(benchmark::State &state) { writeBench(state, ".obj"); }
void BM_ReadObj(benchmark::State &state) { readBench(state, ".obj"); }
void BM_WriteGlb(benchmark::State &state) { writeBench(state, ".glb"); }

// Iterations repeat until at least two seconds are measured, which evens out the variation of
// single runs.
BENCHMARK(BM_EncodeLwo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeObj)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_EncodeGlb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteLwo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadLwo)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteObj)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WriteGlb)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
