// A million clones kept as instances against the same million baked: the strewel program (a
// child process, as a user runs it) scatters 1,000,000 clones of a 42-point ball over a
// 250,000-quad grid and writes a glb, once with --instances and once baked. Each prints its
// time and the file's size in megabytes (counter "MB").
#include "host/api/types.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace strewel;

namespace {

const int kGrid = 500; // 500 x 500 = 250,000 quads
const char *const kClones = "1000000";

// A ball of 5 rings of 8 points and two poles: 42 points, 56 polygons.
void addBall(Layer &layer, int32_t surface) {
    const double ringY[5] = {0.8, 0.5, 0.0, -0.5, -0.8};
    const double ringR[5] = {0.6, 0.85, 1.0, 0.85, 0.6};
    const double c[8] = {1, 0.7071, 0, -0.7071, -1, -0.7071, 0, 0.7071};
    const double s[8] = {0, 0.7071, 1, 0.7071, 0, -0.7071, -1, -0.7071};
    uint32_t top = layer.addPoint({0, 0.1, 0});
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 8; ++j) layer.addPoint({0.1 * ringR[i] * c[j], 0.1 * ringY[i], 0.1 * ringR[i] * s[j]});
    uint32_t bottom = layer.addPoint({0, -0.1, 0});
    auto ring = [](int i, int j) { return uint32_t(1 + i * 8 + (j % 8)); };
    Polygon poly;
    poly.type = LWPOLTYPE_FACE;
    poly.surface = surface;
    for (int j = 0; j < 8; ++j) {
        poly.pointCount = 3;
        uint32_t cap[3] = {top, ring(0, j + 1), ring(0, j)};
        layer.addPolygon(poly, cap);
        uint32_t base[3] = {bottom, ring(4, j), ring(4, j + 1)};
        layer.addPolygon(poly, base);
        poly.pointCount = 4;
        for (int i = 0; i < 4; ++i) {
            uint32_t quad[4] = {ring(i, j), ring(i, j + 1), ring(i + 1, j + 1), ring(i + 1, j)};
            layer.addPolygon(poly, quad);
        }
    }
}

struct Workspace {
    std::string dir, input, strewel;
    Workspace() {
        dir = (std::filesystem::temp_directory_path() / "strewel-bench-instances").string();
        std::filesystem::create_directories(dir);
        input = dir + "/field.lwo";
        strewel = (std::filesystem::path(STREWEL_PLUGIN_PATH).parent_path() / "strewel").string();
        Scene scene;
        Layer &ground = scene.layer(0);
        int32_t grass = scene.tagIndex("Grass");
        for (int i = 0; i <= kGrid; ++i)
            for (int k = 0; k <= kGrid; ++k) ground.addPoint({i * 0.2, 0.0, k * 0.2});
        Polygon quad;
        quad.type = LWPOLTYPE_FACE;
        quad.pointCount = 4;
        quad.surface = grass;
        for (int i = 0; i < kGrid; ++i)
            for (int k = 0; k < kGrid; ++k) {
                uint32_t a = uint32_t(i * (kGrid + 1) + k), b = a + uint32_t(kGrid + 1);
                uint32_t pts[4] = {a, a + 1, b + 1, b};
                ground.addPolygon(quad, pts);
            }
        addBall(scene.layer(1), scene.tagIndex("Stone"));
        std::string error;
        if (!writeObject(scene, input, error)) std::abort();
    }
    // The baked result runs to gigabytes: none is left behind.
    ~Workspace() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const Workspace &workspace() {
    static Workspace w;
    return w;
}

void BM_MillionClonesGlb(benchmark::State &state, bool instances) {
    const Workspace &w = workspace();
    std::string output = w.dir + (instances ? "/instanced.glb" : "/baked.glb");
    std::string command = "'" + w.strewel + "' '" + w.input + "' -o '" + output +
                          "' --force --max-points 100000000 --set 'Number of Clones=" + kClones + "'" +
                          (instances ? " --instances" : "") + " 2>/dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("strewel failed");
    std::error_code ec;
    state.counters["MB"] = double(std::filesystem::file_size(output, ec)) / (1024.0 * 1024.0);
    std::filesystem::remove(output, ec);
}

} // namespace

BENCHMARK_CAPTURE(BM_MillionClonesGlb, instanced, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MillionClonesGlb, baked, false)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
