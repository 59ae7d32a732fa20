// A million clones kept as instances against the same million baked: the strewel program (a
// child process, as a user runs it) scatters 1,000,000 clones of a 42-point ball over a
// 250,000-quad grid and writes a glb, once baked and once with --instances. Each prints its
// time and the file's size (counters "bytes" and "MB", millions of bytes); the instanced run also
// prints its time as a share of the baked run's just before it ("of_baked").
#include "bench/bench_field.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

double bakedSeconds = 0; // the baked run's time, once it has run

void BM_MillionClonesGlb(benchmark::State &state, bool instances) {
    const Workspace &w = workspace();
    std::string output = w.dir + (instances ? "/instanced.glb" : "/baked.glb");
    std::string command = "'" + w.strewel + "' '" + w.input + "' -o '" + output +
                          "' --force --max-points 100000000 --set 'Number of Clones=" + kClones + "'" +
                          (instances ? " --instances" : "") + " 2>/dev/null";
    double seconds = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) state.SkipWithError("strewel failed");
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    seconds /= double(state.iterations());
    if (!instances) bakedSeconds = seconds;
    if (instances && bakedSeconds > 0) state.counters["of_baked"] = seconds / bakedSeconds;
    std::error_code ec;
    double bytes = double(std::filesystem::file_size(output, ec));
    state.counters["bytes"] = bytes;
    state.counters["MB"] = bytes / 1e6;
    std::filesystem::remove(output, ec);
}

} // namespace

BENCHMARK_CAPTURE(BM_MillionClonesGlb, baked, false)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_MillionClonesGlb, instanced, true)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
