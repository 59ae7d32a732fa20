// A million clones kept as instances against the same million baked: the strewel program (a
// child process, as a user runs it) scatters 1,000,000 clones of a 42-point ball over a
// 250,000-quad grid and writes a glb, once with --instances and once baked. Each prints its
// time and the file's size in megabytes (counter "MB").
#include "bench/bench_field.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace strewel;

namespace {

const int kGrid = 500; // 500 x 500 = 250,000 quads
const char *const kClones = "1000000";

struct Workspace : bench::FieldWorkspace {
    Workspace() : FieldWorkspace("strewel-bench-instances", kGrid) {}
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
