// Clone placement on a flat grid of 100,000 unit quads with the default
// settings: 20,000, 100,000 and 1,000,000 clones with the spacing grid, and
// the list walked from its head (the tests' reference form) for 20,000
// clones; then 100,000 clones with 1000 tries each; 100,000 and 1,000,000
// clones on the program benchmark's ground of 250,000 quads; and 100,000
// clones on one quad and on one 1000-sided polygon. Each run reports the process's peak resident memory after it, so
// the growth from one count to the next shows the memory per clone.
//
// Placement costs the number of candidates the spacing rule draws times the
// cost of one candidate. Both are reported (cand_per_clone, ns_per_cand), so
// that a change in the count, which would change the output, is told apart
// from a change in the cost. A polygon's draw data (its frame and corners in
// it) is worked out once, on its first draw: each case first places once on
// its table, and prints that first run's processor time as first_ms; the
// timed run then finds the data made and memory the first run touched, so
// those fixed costs show as the difference and do not hide in the cost per
// candidate. (On a busy machine one run's time varies more than that cost.)
#include "bench/bench_targets.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
// The literal walk: the same library the tests compare against, so the
// benchmark times the very form they check.
#include "tests/reference/walk_reference.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

namespace {

const int kGridX = 250, kGridZ = 400; // 100,000 quads
const int kGroundSide = 500;           // 250,000 quads: the ground of the program's benchmark

// A grid of nx by nz unit quads; kept while the next run asks for the same grid, so that the
// polygons' draw data, made once, serves the runs that follow.
void fillGrid(int nx = kGridX, int nz = kGridZ) {
    static int filledX = 0, filledZ = 0;
    if (targetPolyTable.count == nx * nz && filledX == nx && filledZ == nz) return;
    strewel::bench::fillQuadTargets(nx, nz);
    filledX = nx;
    filledZ = nz;
}

// One convex polygon of `sides` corners on a circle of radius 100 in the ground plane.
void fillDisc(int32_t sides) {
    allocateTargetPolys(1);
    TargetPoly &r = targetPolyTable.records[0];
    r.vertexCount = sides;
    r.vertices = new Vec3[size_t(sides)];
    for (int32_t k = 0; k < sides; ++k) {
        double a = -2.0 * 3.14159265358979323846 * k / sides; // clockwise seen from above, as the grid's quads
        r.vertices[k] = Vec3(100.0 * std::cos(a), 0, 100.0 * std::sin(a));
    }
    r.normal = Vec3(0, 1, 0);
    r.polyId = reinterpret_cast<LWPolID>(intptr_t(1));
    targetPolyTable.count = 1;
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

// Processor time, not wall time: on a shared machine the cost of a candidate is what it takes
// of the processor, whatever else runs beside it.
double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void placeAndReport(benchmark::State &state, const CloneSettings &settings) {
    WeightMapCatalog catalog;
    // A first run makes the draw data of the polygons it draws on; the timed runs find it made.
    double firstStart = processorSeconds();
    placeClones(targetPolyTable, catalog, settings);
    double first = processorSeconds() - firstStart;
    double seconds = 0, candidates = 0;
    for (auto _ : state) {
        double start = processorSeconds();
        placeClones(targetPolyTable, catalog, settings);
        seconds += processorSeconds() - start;
        // Each candidate is placed, taken untested as a clone's last, or rejected.
        candidates += double(placementList.placements.size()) + double(placementStats.rejectedByDensity) +
                      double(placementStats.rejectedBySpacing);
        benchmark::DoNotOptimize(placementList.placements.data());
    }
    state.counters["cand_per_clone"] = candidates / double(state.iterations()) / settings.numberOfClones;
    state.counters["ns_per_cand"] = candidates > 0 ? seconds * 1e9 / candidates : 0.0;
    state.counters["first_ms"] = first * 1e3;
    state.counters["peak_MiB"] = peakResidentMiB();
    releasePlacements();
}

void BM_PlaceClones(benchmark::State &state) {
    fillGrid();
    CloneSettings settings;
    settings.numberOfClones = int32_t(state.range(0));
    placeAndReport(state, settings);
}

void BM_PlaceClonesTries(benchmark::State &state) {
    fillGrid();
    CloneSettings settings;
    settings.numberOfClones = 100000;
    settings.iterations = int32_t(state.range(0));
    placeAndReport(state, settings);
}

void BM_PlaceClonesOnPolygon(benchmark::State &state) {
    fillDisc(int32_t(state.range(0)));
    CloneSettings settings;
    settings.numberOfClones = 100000;
    placeAndReport(state, settings);
    releaseTargetPolys();
}

// The placement phase of the program's benchmark (100,000 clones over 250,000 quads, B100k) and
// of its million-clone run, on a fresh table: first_ms is the phase as the program runs it.
void BM_PlaceClonesOnProgramGround(benchmark::State &state) {
    releaseTargetPolys();
    fillGrid(kGroundSide, kGroundSide);
    CloneSettings settings;
    settings.numberOfClones = int32_t(state.range(0));
    placeAndReport(state, settings);
    releaseTargetPolys();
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
BENCHMARK(BM_PlaceClonesTries)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlaceClonesOnProgramGround)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PlaceClonesOnPolygon)->Arg(4)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
