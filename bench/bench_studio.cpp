// The studio's preview on the example meadow as the page drives it: the panel opened, then the
// clone count set in turn to 20,000 and 20,001 (each a full preview, from the object as it was),
// and the studio's own timings of each printed: the build (the command's run from the restored
// object, clones in the layer) and the view's encoding. Medians and worst of the runs, in
// milliseconds, so a change to the preview's path shows apart from the browser's side. First the
// same runs of the command alone in the host, set up as the program sets it up (the layer sized
// from the run's estimate, the object copied untimed), with its build phase (the "Hello" monitor's life):
// what the preview's build costs beyond that is the studio's.
#include "cli/budget.h"
#include "cli/layers.h"
#include "cli/session_setup.h"
#include "cli/studio/studio_controller.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/object_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace strewel;
using nlohmann::json;

namespace {

struct Driver {
    studio::StudioController &studio;
    uint64_t seen = 0;
    json state;

    studio::HttpReply call(const std::string &endpoint, const json &body = json::object()) {
        studio::HttpRequest r;
        r.method = "POST";
        r.body = body.dump();
        return studio.api(endpoint, r);
    }

    template <class Done> bool await(Done done) {
        for (int i = 0; i < 600; ++i) {
            state = json::parse(studio.waitForState(seen, 1000));
            seen = state["version"];
            if (done(state)) return true;
        }
        return false;
    }
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The command alone on a copy of `input`, `runs` times; prints each run and the medians.
void commandAlone(const Scene &input, PluginModule &module, int runs, int clones) {
    cli::BackgroundSize size = cli::measureBackground(input, {1});
    std::vector<double> run, build;
    Scene scene;
    for (int i = 0; i < runs; ++i) {
        int count = clones + (i % 2);
        scene = input;
        HostSession session(scene);
        cli::RunSetup setup;
        setup.foreground = {0};
        setup.background = {1};
        setup.script.actions.push_back({PanelAction::Kind::Set, "Number of Clones", std::to_string(count)});
        cli::setUpSession(session, std::move(setup));
        session.beforeConfirm = [&](const PanelView &form, std::string &) {
            cli::expectBuild(session, scene, {1}, size, form);
            return true;
        };
        Clock::time_point building, built;
        session.onMonitor = [&](const MonitorEvent &e) {
            if (e.title != "Hello") return;
            if (e.kind == MonitorEvent::Kind::Create) building = Clock::now();
            if (e.kind == MonitorEvent::Kind::Done) built = Clock::now();
        };
        Clock::time_point start = Clock::now();
        session.run(module);
        run.push_back(msBetween(start, Clock::now()));
        build.push_back(msBetween(building, built));
        std::printf("command alone %d: run %.1f ms, of it the build %.1f ms (%llu points)\n", count, run.back(),
                    build.back(), (unsigned long long)session.lastEdit.pointsAdded);
    }
    std::printf("command alone, medians: run %.1f ms, build %.1f ms\n", median(run), median(build));
}


} // namespace

int main(int argc, char **argv) {
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    int clones = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    Scene scene;
    std::string error;
    if (!readObject(std::string(STREWEL_SOURCE_DIR) + "/examples/meadow.lwo", scene, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    cli::selectForeground(scene, {0}, {});
    std::unique_ptr<PluginModule> module = PluginModule::load(STREWEL_PLUGIN_PATH, error);
    if (!module) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    commandAlone(scene, *module, runs, clones);
    studio::StudioSetup setup;
    setup.input = "meadow.lwo";
    setup.longPollMs = 1000;
    studio::StudioController controller(setup, std::move(scene), std::move(module));
    controller.start();
    Driver page{controller, 0, json()};
    page.call("run");
    if (!page.await([](const json &s) { return s["phase"] == "panel"; })) return 1;
    std::vector<double> build, encode, total;
    for (int i = 0; i < runs; ++i) {
        int count = clones + (i % 2);
        page.call("panel", {{"kind", "set"}, {"label", "Number of Clones"}, {"value", std::to_string(count)}});
        bool shown = page.await([&](const json &s) {
            return s["lastRun"]["status"] == "preview" && s["lastRun"]["clones"] == count && !s["previewing"] &&
                   s["timing"]["buildMs"].get<double>() > 0;
        });
        if (!shown) {
            std::fprintf(stderr, "no preview of %d clones: %s\n", count, page.state.dump().c_str());
            return 1;
        }
        const json &t = page.state["timing"];
        build.push_back(t["buildMs"]);
        encode.push_back(t["encodeMs"]);
        total.push_back(t["totalMs"]);
        std::printf("preview %d: build %.1f ms, encode %.1f ms, total %.1f ms\n", count, build.back(),
                    encode.back(), total.back());
    }
    std::printf("medians: build %.1f ms, encode %.1f ms, total %.1f ms; worst build %.1f ms, total %.1f ms\n",
                median(build), median(encode), median(total), *std::max_element(build.begin(), build.end()),
                *std::max_element(total.begin(), total.end()));
    page.call("panel", {{"kind", "cancel"}});
    controller.stop();
    return 0;
}
