// The command's phases on the large job: 100,000 and a million clones of the 42-point ball over
// 250,000 quads, run in the host as the program runs it (the receiving layer sized from the
// run's estimate first). The command's progress monitors mark the phases: from the start of the
// run to the "Please wait" monitor is the target table, from there to the "Hello" monitor is
// placement, and the "Hello" monitor's life is the clone build. Each is printed in seconds
// (targets_s, place_s, build_s) with the build's nanoseconds per added point, so a change to one
// phase shows apart from the others and from the writers. The same phases in processor time of
// the command's thread (targets_cpu_s, place_cpu_s, build_cpu_s) say what they cost when other
// work shares the machine and stretches the wall times.
#include "bench/bench_field.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>

using namespace strewel;

namespace {

using Clock = std::chrono::steady_clock;

const int kGrid = 500; // 500 x 500 = 250,000 quads

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What the program asks the host to make room for: the background's points, polygons and
// corners once per clone.
AdditionEstimate estimateFor(const Layer &background, int64_t clones) {
    AdditionEstimate estimate;
    estimate.points = uint64_t(background.points.size()) * uint64_t(clones);
    estimate.polygons = uint64_t(background.polygons.size()) * uint64_t(clones);
    estimate.corners = uint64_t(background.polyPoints.size()) * uint64_t(clones);
    return estimate;
}

// Processor seconds the calling thread has used.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

struct PhaseTimes {
    Clock::time_point start, placing, building, built;
    double startCpu = 0, placingCpu = 0, buildingCpu = 0, builtCpu = 0;
};

void BM_CommandPhases(benchmark::State &state) {
    const int64_t clones = state.range(0);
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(STREWEL_PLUGIN_PATH, error);
    if (!module) {
        state.SkipWithError(error.c_str());
        return;
    }
    const Scene input = bench::fieldWithBall(kGrid);
    double targets = 0, place = 0, build = 0, points = 0;
    double targetsCpu = 0, placeCpu = 0, buildCpu = 0;
    Scene scene;
    for (auto _ : state) {
        state.PauseTiming();
        scene = input; // the last run's scene goes here, untimed
        selectAll(scene, {0});
        state.ResumeTiming();
        HostSession session(scene);
        session.panelScript.actions.push_back({PanelAction::Kind::Set, "Number of Clones", std::to_string(clones)});
        session.beforeConfirm = [&](const PanelView &, std::string &) {
            session.expectAdditions(estimateFor(*input.findLayer(1), clones));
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

BENCHMARK(BM_CommandPhases)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommandPhases)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
