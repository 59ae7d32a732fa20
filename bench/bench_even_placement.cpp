// The even and the classic placement side by side on the program benchmark's ground of 500 x 500
// unit quads, at 100,000, 200,000 and 1,000,000 clones with the default settings (Distribution 80 %):
// placement time per clone (the median of three runs, the two placements alternating; the even one
// also with 8 threads drawing its candidates, which must give the same list), the
// smallest distance between two clones (exact, on cells), the candidates drawn per clone, and the
// index of dispersion (variance over mean) of the clone counts over 2 x 2 and 10 x 10-quad cells:
// 1 for a random scatter, well under 1 for an even one. Where a `blender` program is on the PATH,
// the line says so; its Poisson disk is not driven from here (no scene of it is kept).
#include "bench/bench_targets.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/even_placement.h"
#include "plugin/placement/neighbour_grid.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
#include "tests/support/count_spread.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int kSide = 500;

double smallestDistance(const std::vector<ClonePlacement> &list) {
    NeighbourGrid grid;
    grid.reset(0.5, Vec3(0, 0, 0), Vec3(kSide, 0, kSide), list.size() * 4 + 65536);
    for (const ClonePlacement &p : list) grid.add(p.position, 0.0);
    return grid.smallestDistance();
}

struct Outcome {
    double seconds = 0.0;
    int64_t candidates = 0;
};

Outcome placeOnce(bool even, const CloneSettings &settings, int threads = 1) {
    WeightMapCatalog catalog;
    auto start = std::chrono::steady_clock::now();
    StrewelPlacementSummary summary{};
    if (even)
        placeEvenly(targetPolyTable, catalog, settings, 0.0, summary, threads);
    else
        placeClones(targetPolyTable, catalog, settings);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.candidates = even ? summary.candidatesDrawn
                        : int64_t(placementList.placements.size()) + placementStats.rejectedBySpacing;
    return o;
}

// `bench_even_placement CLONES THREADS [ROUNDS]`: the even placement alone, its time each round
// and their median, for alternating runs of two builds.
int evenOnly(int clones, int threads, int rounds) {
    CloneSettings settings;
    settings.numberOfClones = clones;
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        times.push_back(placeOnce(true, settings, threads).seconds);
        std::printf("%.3f ", times.back());
    }
    std::sort(times.begin(), times.end());
    std::printf(" median %.3f s (%d clones, %d threads)\n", times[times.size() / 2], clones, threads);
    releasePlacements();
    releaseTargetPolys();
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    strewel::bench::fillQuadTargets(kSide, kSide);
    if (argc >= 3) return evenOnly(std::atoi(argv[1]), std::atoi(argv[2]), argc >= 4 ? std::max(1, std::atoi(argv[3])) : 5);
    bool blender = std::system("command -v blender >/dev/null 2>&1") == 0;
    std::printf("placement on %d x %d unit quads, default settings; times are the median of 3 alternating runs\n",
                kSide, kSide);
    std::printf("%-8s %9s %12s %14s %12s %10s %10s\n", "kind", "clones", "ns/clone", "cand/clone", "smallest",
                "disp 2x2", "disp 10x10");
    for (int clones : {100000, 200000, 1000000}) {
        CloneSettings settings;
        settings.numberOfClones = clones;
        std::vector<double> times[2];
        Outcome last[2];
        for (int round = 0; round < 3; ++round)
            for (int k = 0; k < 2; ++k) {
                bool even = (round % 2 == 0) == (k == 0);
                last[even] = placeOnce(even, settings);
                times[even].push_back(last[even].seconds);
            }
        // The even placement again with 8 threads drawing candidates: the same list, sooner.
        std::vector<double> threaded;
        for (int round = 0; round < 3; ++round) threaded.push_back(placeOnce(true, settings, 8).seconds);
        std::vector<ClonePlacement> withHelpers = placementList.placements;
        std::sort(threaded.begin(), threaded.end());
        for (int even = 0; even < 2; ++even) {
            placeOnce(even != 0, settings);
            if (even) {
                const std::vector<ClonePlacement> &alone = placementList.placements;
                bool same = alone.size() == withHelpers.size();
                for (size_t i = 0; same && i < alone.size(); ++i)
                    same = alone[i].position.x == withHelpers[i].position.x && alone[i].position.z == withHelpers[i].position.z;
                std::printf("%-8s %9d %12.1f   (8 threads drawing candidates; the same list: %s)\n", "even", clones,
                            threaded[1] * 1e9 / clones, same ? "yes" : "NO");
            }
            std::sort(times[even].begin(), times[even].end());
            const std::vector<ClonePlacement> &list = placementList.placements;
            std::printf("%-8s %9d %12.1f %14.2f %12.4f %10.3f %10.3f\n", even ? "even" : "classic", clones,
                        times[even][1] * 1e9 / clones, double(last[even].candidates) / clones, smallestDistance(list),
                        strewel::testing::countDispersion(list, kSide, 2), strewel::testing::countDispersion(list, kSide, 10));
        }
    }
    std::printf(blender ? "blender found: its Poisson disk is not run from here\n"
                        : "blender: not installed; its Poisson disk is not compared\n");
    releasePlacements();
    releaseTargetPolys();
    return 0;
}
