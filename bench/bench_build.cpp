// The command's phases on the large job: 100,000 and a million clones of the 42-point ball over
// 250,000 quads, run in the host as the program runs it (the receiving layer sized from the
// run's estimate first). The command's progress monitors mark the phases: from the start of the
// run to the "Please wait" monitor is the target table, from there to the "Hello" monitor is
// placement, and the "Hello" monitor's life is the clone build. Each is printed in seconds
// (targets_s, place_s, build_s) with the build's nanoseconds per added point, so a change to one
// phase shows apart from the others and from the writers. The same phases in processor time of
// the command's thread (targets_cpu_s, place_cpu_s, build_cpu_s) say what they cost when other
// work shares the machine and stretches the wall times. The BM_Even runs do the same with the
// even placement, whose clones the host lets the command build on several threads
// (STREWEL_BUILD_THREADS=1 and =8 compare one thread with eight in the same binary).
#include "bench/bench_field.h"
#include "cli/expected_additions.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/object_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace strewel;

namespace {

using Clock = std::chrono::steady_clock;

const int kGrid = 500; // 500 x 500 = 250,000 quads

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What the program asks the host to make room for: the background's points, polygons, corners
// and the values of the maps a clone carries, once per clone.
AdditionEstimate estimateFor(const Scene &scene, int64_t clones) {
    const Layer &background = *scene.findLayer(1);
    cli::BackgroundSize size;
    size.points = background.points.size();
    size.polygons = background.polygons.size();
    size.corners = background.polyPoints.size();
    return cli::expectedAdditions(scene, {1}, size, clones);
}

// Processor seconds the calling thread has used.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The threads the even runs' build may use: STREWEL_BUILD_THREADS when set (1 builds on the
// command's thread alone), else as the host allows; the rest of the run is the same either way.
int buildThreads() {
    const char *text = std::getenv("STREWEL_BUILD_THREADS");
    return text ? std::max(1, std::atoi(text)) : 0;
}

struct PhaseTimes {
    Clock::time_point start, placing, building, built;
    double startCpu = 0, placingCpu = 0, buildingCpu = 0, builtCpu = 0;
};

// The phases of `clones` clones of layer 2 over layer 1 of `input`, with the panel values `set`
// besides the count.
void measurePhases(benchmark::State &state, const Scene &input, int64_t clones,
                   const std::vector<std::pair<std::string, std::string>> &set, bool even = false) {
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(STREWEL_PLUGIN_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    double targets = 0, place = 0, build = 0, points = 0;
    double targetsCpu = 0, placeCpu = 0, buildCpu = 0;
    Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene = input; // the last run's scene goes here, untimed
        selectAll(scene, {0});
        state.ResumeTiming();
        HostSession session(scene);
        if (even) {
            session.offerPlacement = true;
            session.placementKind = PLACEMENT_EVEN;
            session.offerParallelBuild = true;
            session.buildThreads = buildThreads();
        }
        session.panelScript.actions.push_back({PanelAction::Kind::Set, "Number of Clones", std::to_string(clones)});
        for (const auto &[label, value] : set) session.panelScript.actions.push_back({PanelAction::Kind::Set, label, value});
        session.beforeConfirm = [&](const PanelView &, std::string &) {
            session.expectAdditions(estimateFor(input, clones));
            return true;
        };
        PhaseTimes at;
        session.onMonitor = [&](const MonitorEvent &e) {
            bool created = e.kind == MonitorEvent::Kind::Create, done = e.kind == MonitorEvent::Kind::Done;
            if (created && e.title == "Please wait") at.placing = Clock::now(), at.placingCpu = threadSeconds();
            if (created && e.title == "Hello") at.building = Clock::now(), at.buildingCpu = threadSeconds();
            if (done && e.title == "Hello") at.built = Clock::now(), at.builtCpu = threadSeconds();
        };
        at.start = Clock::now();
        at.startCpu = threadSeconds();
        session.run(*module);
        // The even placement shows no monitor of its own: its phase starts with the run.
        if (even) at.placing = at.start, at.placingCpu = at.startCpu;
        if (session.lastEdit.pointsAdded == 0) {
            state.SkipWithError("the command added nothing");
            return;
        }
        targets += secondsBetween(at.start, at.placing);
        place += secondsBetween(at.placing, at.building);
        build += secondsBetween(at.building, at.built);
        targetsCpu += at.placingCpu - at.startCpu;
        placeCpu += at.buildingCpu - at.placingCpu;
        buildCpu += at.builtCpu - at.buildingCpu;
        points += double(session.lastEdit.pointsAdded);
    }
    double n = double(state.iterations());
    state.counters["targets_s"] = targets / n;
    state.counters["place_s"] = place / n;
    state.counters["build_s"] = build / n;
    state.counters["targets_cpu_s"] = targetsCpu / n;
    state.counters["place_cpu_s"] = placeCpu / n;
    state.counters["build_cpu_s"] = buildCpu / n;
    state.counters["build_ns/point"] = points > 0 ? build * 1e9 / points : 0.0;
}

void BM_CommandPhases(benchmark::State &state) { measurePhases(state, bench::fieldWithBall(kGrid), state.range(0), {}); }

// The shipped example: its rocks carry a UV, a weight and a morph map, and the meadow two weight
// maps of its own, so every clone point's values are copied through the host by map name.
bool readMeadow(benchmark::State &state, Scene &meadow) {
    std::string error;
    if (readObject(STREWEL_SOURCE_DIR "/examples/meadow.lwo", meadow, error)) return true;
    state.SkipWithError(error.c_str());
    return false;
}

void BM_CommandPhasesWithMaps(benchmark::State &state) {
    Scene meadow;
    if (readMeadow(state, meadow)) measurePhases(state, meadow, state.range(0), {{"Distribution", "0"}});
}

// The same with the even placement; its targets_s is 0, the target table counted in place_s.
void BM_EvenCommandPhases(benchmark::State &state) {
    measurePhases(state, bench::fieldWithBall(kGrid), state.range(0), {}, true);
}

void BM_EvenCommandPhasesWithMaps(benchmark::State &state) {
    Scene meadow;
    if (readMeadow(state, meadow)) measurePhases(state, meadow, state.range(0), {}, true);
}

BENCHMARK(BM_CommandPhases)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandPhases)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandPhasesWithMaps)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvenCommandPhases)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvenCommandPhases)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EvenCommandPhasesWithMaps)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
