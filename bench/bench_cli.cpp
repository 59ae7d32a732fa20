// The strewel program on a large job: 100,000 clones of a 42-point object over 250,000 quads,
// written as LWO, OBJ or glb, a million clones written as glb, and 100,000 clones of the shipped
// example's rocks with their vertex maps. The whole program (a child
// process, as a user runs it) is measured beside its parts (reading the input, the command in
// the host, writing the result), so what the program adds on top of the readers, the command
// and the writers shows directly.
//
// For each whole run: wall and CPU seconds, the child's peak resident memory, and the floor:
// the time to write as many bytes as the run wrote to a new file and flush it to disk, measured
// right after the run, so the machine's state of the moment is in both. x_floor is the run's
// wall time as a multiple of that floor.
#include "bench/bench_field.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace strewel;

namespace {

const int kGrid = 500; // 500 x 500 = 250,000 quads
const char *const kClones = "100000";
const char *const kMillion = "1000000";

struct Workspace : bench::FieldWorkspace {
    Workspace() : FieldWorkspace("strewel-bench-cli", kGrid) {}
    std::string command(const std::string &output) const {
        return "'" + strewel + "' '" + input + "' -o '" + output + "' --force --set 'Number of Clones=" + kClones +
               "' 2>/dev/null";
    }
    std::vector<std::string> arguments(const std::string &output, const char *clones) const {
        return {strewel, input, "-o", output, "--force", "--max-points", "100000000", "--set",
                std::string("Number of Clones=") + clones};
    }
};

struct ChildRun {
    bool ok = false;
    double wall = 0, cpu = 0, peakMiB = 0;
};

// Runs the program as a child with its messages silenced; the child's own resource use comes
// from wait4, so the benchmark's memory does not count.
ChildRun runChild(const std::vector<std::string> &arguments) {
    std::vector<char *> argv;
    for (const std::string &a : arguments) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return run;
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
              double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The least a program writing `bytes` can take: write them to a new file and flush it to disk.
double floorSeconds(const std::string &path, size_t bytes) {
    std::vector<char> block(size_t(8) << 20, 'x');
    auto start = std::chrono::steady_clock::now();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return 0;
    for (size_t left = bytes; left > 0;) {
        ssize_t n = ::write(fd, block.data(), std::min(left, block.size()));
        if (n <= 0) break;
        left -= size_t(n);
    }
    fsync(fd);
    ::close(fd);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ::unlink(path.c_str());
    return seconds;
}

const Workspace &workspace() {
    static Workspace w;
    return w;
}

// Runs the program with `arguments`, which write `output`, once an iteration.
void runProgram(benchmark::State &state, const std::string &output, const std::vector<std::string> &arguments) {
    const Workspace &w = workspace();
    ChildRun total;
    double floor = 0;
    for (auto _ : state) {
        ChildRun run = runChild(arguments);
        if (!run.ok) {
            state.SkipWithError("strewel failed");
            return;
        }
        std::error_code ec;
        size_t bytes = size_t(std::filesystem::file_size(output, ec));
        std::filesystem::remove(output, ec);
        double f = floorSeconds(w.dir + "/floor.bin", bytes);
        state.SetIterationTime(run.wall);
        total.wall += run.wall;
        total.cpu += run.cpu;
        total.peakMiB = std::max(total.peakMiB, run.peakMiB);
        floor += f;
        state.counters["MB_written"] = double(bytes) / 1e6;
    }
    double n = double(state.iterations());
    state.counters["wall_s"] = total.wall / n;
    state.counters["cpu_s"] = total.cpu / n;
    state.counters["peak_MiB"] = total.peakMiB;
    state.counters["floor_s"] = floor / n;
    state.counters["x_floor"] = floor > 0 ? total.wall / floor : 0.0;
}

void runProgram(benchmark::State &state, const char *extension, const char *clones) {
    std::string output = workspace().dir + "/program." + extension;
    runProgram(state, output, workspace().arguments(output, clones));
}

void BM_Program(benchmark::State &state, const char *extension) { runProgram(state, extension, kClones); }

// The same size of job on the shipped example: 100,000 of its rocks, each carrying their UV, weight
// and morph maps (and the ground's two weight maps, which the rocks do not hold), over the meadow.
// Every point's map values go through the host by name, so this is what copying vertex maps costs
// at scale.
void BM_ProgramWithMaps(benchmark::State &state) {
    const Workspace &w = workspace();
    std::string output = w.dir + "/with-maps.lwo";
    runProgram(state, output,
               {w.strewel, STREWEL_SOURCE_DIR "/examples/meadow.lwo", "-o", output, "--force", "--set",
                std::string("Number of Clones=") + kClones, "--set", "Distribution=0"});
}

void BM_ProgramMillion(benchmark::State &state, const char *extension) { runProgram(state, extension, kMillion); }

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

BENCHMARK_CAPTURE(BM_Program, lwo, "lwo")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK_CAPTURE(BM_Program, obj, "obj")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK_CAPTURE(BM_Program, glb, "glb")->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_ProgramWithMaps)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK_CAPTURE(BM_ProgramMillion, glb, "glb")->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(BM_ReadInput)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Command)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriteResult, lwo, "lwo")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriteResult, obj, "obj")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_WriteResult, glb, "glb")->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
