// Clone placement on a flat grid of 100,000 unit quads with the default
// settings: 100,000 and 1,000,000 clones with the cell hash, and the list
// walked from its head (the tests' reference form) for 20,000 clones.
// Each run reports the process's peak resident memory after it, so the
// growth from one count to the next shows the memory per clone.
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"
// The literal walk: the same library the tests compare against, so the
// benchmark times the very form they check.
#include "tests/reference/walk_reference.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

const int kGridX = 250, kGridZ = 400; // 100,000 quads

void fillGrid() {
    if (targetPolyTable.count == kGridX * kGridZ) return;
    allocateTargetPolys(kGridX * kGridZ);
    int32_t n = 0;
    for (int i = 0; i < kGridX; ++i)
        for (int k = 0; k < kGridZ; ++k, ++n) {
            TargetPoly &r = targetPolyTable.records[n];
            double x = i, z = k;
            r.vertexCount = 4;
            r.vertices = new Vec3[4]{{x, 0, z}, {x, 0, z + 1}, {x + 1, 0, z + 1}, {x + 1, 0, z}};
            r.normal = Vec3(0, 1, 0);
            r.polyId = reinterpret_cast<LWPolID>(intptr_t(n + 1));
        }
    targetPolyTable.count = n;
}

double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
        std::getline(status, key);
    }
    return 0.0;
}

void BM_PlaceClones(benchmark::State &state) {
    fillGrid();
    CloneSettings settings;
    settings.numberOfClones = int32_t(state.range(0));
    WeightMapCatalog catalog;
    for (auto _ : state) {
        placeClones(targetPolyTable, catalog, settings);
        benchmark::DoNotOptimize(placementList.placements.data());
    }
    state.counters["peak_MiB"] = peakResidentMiB();
    releasePlacements();
}

void BM_PlaceClonesByWalk(benchmark::State &state) {
    fillGrid();
    CloneSettings settings;
    settings.numberOfClones = int32_t(state.range(0));
    WeightMapCatalog catalog;
    for (auto _ : state) {
        strewel::testing::WalkResult result = strewel::testing::placeClonesByWalk(targetPolyTable, catalog, settings);
        benchmark::DoNotOptimize(result.placements.data());
    }
}

} // namespace

BENCHMARK(BM_PlaceClones)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlaceClonesByWalk)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
