// The strewel program on a large job: 100,000 clones of a 42-point object over 250,000 quads,
// written as LWO or OBJ. The whole program (a child process, as a user runs it) is measured
// beside its parts (reading the input, the command in the host, writing the result), so
// what the program adds on top of the readers, the command and the writers shows directly.
#include "bench/bench_field.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

using namespace strewel;

namespace {

const int kGrid = 500; // 500 x 500 = 250,000 quads
const char *const kClones = "100000";

struct Workspace {
    std::string dir, input, strewel;
    Workspace() {
        dir = (std::filesystem::temp_directory_path() / "strewel-bench-cli").string();
        std::filesystem::create_directories(dir);
        input = dir + "/field.lwo";
        strewel = (std::filesystem::path(STREWEL_PLUGIN_PATH).parent_path() / "strewel").string();
        Scene scene = bench::fieldWithBall(kGrid);
        std::string error;
        if (!writeObject(scene, input, error)) std::abort();
    }
    // The results run to hundreds of megabytes: none is left behind.
    ~Workspace() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string command(const std::string &output) const {
        return "'" + strewel + "' '" + input + "' -o '" + output + "' --force --set 'Number of Clones=" + kClones +
               "' 2>/dev/null";
    }
};

const Workspace &workspace() {
    static Workspace w;
    return w;
}

void BM_Program(benchmark::State &state, const char *extension) {
    const Workspace &w = workspace();
    std::string command = w.command(w.dir + "/program." + extension);
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("strewel failed");
}

void BM_ReadInput(benchmark::State &state) {
    const Workspace &w = workspace();
    for (auto _ : state) {
        Scene scene;
        std::string error;
        if (!readObject(w.input, scene, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(scene.layers.data());
    }
}

void BM_Command(benchmark::State &state) {
    const Workspace &w = workspace();
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(STREWEL_PLUGIN_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    Scene input;
    if (!readObject(w.input, input, error)) state.SkipWithError(error.c_str());
    for (auto _ : state) {
        state.PauseTiming();
        Scene scene = input;
        selectAll(scene, {0});
        state.ResumeTiming();
        HostSession session(scene);
        session.panelScript.actions.push_back({PanelAction::Kind::Set, "Number of Clones", kClones});
        session.run(*module);
        benchmark::DoNotOptimize(session.lastEdit.pointsAdded);
    }
}

void BM_WriteResult(benchmark::State &state, const char *extension) {
    const Workspace &w = workspace();
    std::string made = w.dir + "/made.lwo";
    if (std::system(w.command(made).c_str()) != 0) {
        state.SkipWithError("strewel failed");
        return;
    }
    Scene result;
    std::string error;
    if (!readObject(made, result, error)) state.SkipWithError(error.c_str());
    std::string output = w.dir + "/written." + extension;
    for (auto _ : state)
        if (!writeObject(result, output, error)) state.SkipWithError(error.c_str());
}

} // namespace

BENCHMARK_CAPTURE(BM_Program, lwo, "lwo")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Program, obj, "obj")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ReadInput)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Command)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriteResult, lwo, "lwo")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriteResult, obj, "obj")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
