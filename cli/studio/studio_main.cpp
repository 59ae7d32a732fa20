// strewel studio: checks what the command line names as the strewel program does, loads the
// object and the plug-in, then serves the page on the loopback interface until interrupted.
#include "cli/studio/studio.h"

#include "cli/exit_codes.h"
#include "cli/layers.h"
#include "cli/studio/http_server.h"
#include "cli/studio/router.h"
#include "cli/studio/studio_controller.h"
#include "cli/studio/token.h"
#include "io/object_file.h"

#include <CLI/CLI.hpp>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace strewel::studio {

namespace {

namespace fs = std::filesystem;

struct StudioOptions {
    std::string input, output, pluginPath;
    std::vector<int> foreground{1}, background{2};
    std::vector<std::string> selects;
    uint64_t maxPoints = 20000000;
    int port = 0;
    bool force = false;
};

const char *const kFooter = R"(The page shows the object (foreground, selected polygons, background and clones in their own
colours), runs the Strewel command with its panel, shows its progress, and can undo, cancel a
build, save to OUTPUT and download the result as .lwo, .obj or .glb.

Example:
  strewel studio examples/meadow.lwo -o out/meadow.lwo
      prints http://127.0.0.1:PORT/TOKEN/ ; open it in a browser on this machine.
      The address holds a secret made for this run: without it every request is refused.
Stop it with Ctrl+C.)";

int fail(int status, const std::string &message) {
    std::cerr << "strewel studio: " << message << "\n";
    return status;
}

std::string defaultPluginPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? "strewel.p" : (self.parent_path() / "strewel.p").string();
}

bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// The same rules as the program's: never the input, replace only with --force, a folder that
// exists and a format the writers know, all checked before anything is served.
std::string outputProblem(const StudioOptions &o) {
    if (o.output.empty()) return "";
    if (sameFile(o.output, o.input)) return "will not write over the input \"" + o.input + "\"; choose another -o";
    if (formatForPath(o.output) == ObjectFormat::Unknown)
        return "\"" + o.output + "\": the output's extension must be .lwo, .obj or .glb";
    std::error_code ec;
    if (fs::exists(o.output, ec) && !o.force) return "\"" + o.output + "\" exists already; add --force to replace it";
    fs::path folder = fs::path(o.output).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return "cannot write \"" + o.output + "\": the folder \"" + folder.string() + "\" does not exist";
    return "";
}

bool parseSelect(const std::string &text, cli::SelectRule &rule) {
    size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 == text.size()) return false;
    std::string kind = text.substr(0, colon);
    if (kind != "surface" && kind != "part") return false;
    rule.by = kind == "surface" ? cli::SelectRule::By::Surface : cli::SelectRule::By::Part;
    rule.name = text.substr(colon + 1);
    return true;
}

// Ctrl+C and termination are taken by a thread of their own with sigwait, so the server and the
// command's thread are stopped by ordinary code, not from inside a signal handler.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

} // namespace

int runStudio(int argc, char **argv) {
    StudioOptions o;
    CLI::App app{"strewel studio: the Strewel command in a browser, with its panel and a 3D view", "strewel studio"};
    app.footer(kFooter);
    app.add_option("INPUT", o.input, "The object to edit (.lwo), e.g. examples/meadow.lwo")->required();
    app.add_option("-o,--output", o.output, "Where Save writes (.lwo, .obj or .glb), e.g. -o out/meadow.lwo");
    app.add_flag("--force", o.force, "Let Save replace OUTPUT when it exists already");
    app.add_option("--fg", o.foreground, "Foreground layers as Modeler numbers them (default 1), e.g. --fg 1,3")
        ->delimiter(',')
        ->check(CLI::PositiveNumber);
    app.add_option("--bg", o.background, "Background layers (default 2), e.g. --bg 2,4")
        ->delimiter(',')
        ->check(CLI::PositiveNumber);
    app.add_option("--select", o.selects, "Select the foreground polygons of a surface or part (default: all),\n"
                                          "e.g. --select surface:Grass");
    app.add_option("--max-points", o.maxPoints,
                   "Ask before a run that adds more points than this (default 20000000)");
    app.add_option("--port", o.port, "Listen on this port of 127.0.0.1 (default: a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--plugin", o.pluginPath, "The plug-in library (default: strewel.p next to the program)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError &e) {
        return app.exit(e) == 0 ? cli::ExitRan : cli::ExitUsage;
    }

    std::vector<cli::SelectRule> rules;
    for (const std::string &text : o.selects) {
        cli::SelectRule rule;
        if (!parseSelect(text, rule)) return fail(cli::ExitUsage, "--select expects surface:NAME or part:NAME, got \"" + text + "\"");
        rules.push_back(rule);
    }
    std::string problem = outputProblem(o);
    if (!problem.empty()) return fail(cli::ExitOutput, problem);

    Scene scene;
    std::string error;
    if (!readObject(o.input, scene, error)) return fail(cli::ExitInput, error);

    StudioSetup setup;
    setup.input = o.input;
    setup.output = o.output;
    setup.maxPoints = o.maxPoints;
    setup.foreground = cli::storedLayerNumbers(o.foreground);
    setup.background = cli::storedLayerNumbers(o.background);
    for (auto [layers, what] : {std::pair{&setup.foreground, "foreground"}, std::pair{&setup.background, "background"}}) {
        std::string missing = cli::missingLayers(scene, *layers, what, o.input);
        if (!missing.empty()) return fail(cli::ExitUsage, missing);
    }
    for (int bg : setup.background)
        for (int fg : setup.foreground)
            if (bg == fg)
                return fail(cli::ExitUsage, "layer " + std::to_string(bg + 1) + " cannot be both foreground and background");
    if (cli::selectForeground(scene, setup.foreground, rules) == 0 && !rules.empty())
        return fail(cli::ExitUsage, "--select picks no foreground polygon");

    std::unique_ptr<PluginModule> module =
        PluginModule::load(o.pluginPath.empty() ? defaultPluginPath() : o.pluginPath, error);
    if (!module) return fail(cli::ExitCommandError, error);

    // Blocked before any thread starts, so every thread inherits the mask and only the waiter
    // below receives them.
    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    StudioController controller(std::move(setup), std::move(scene), std::move(module));
    std::string token = makeToken();
    Router router(token, [&](const std::string &endpoint, const HttpRequest &request) {
        return controller.api(endpoint, request);
    });
    HttpServer server([&](const HttpRequest &request) { return router.handle(request); });
    int port = server.bindLoopback(o.port, error);
    if (port < 0) return fail(cli::ExitCommandError, error);

    controller.start();
    std::thread waiter([&] {
        int received = 0;
        sigwait(&signals, &received);
        controller.stop();
        server.stop();
    });
    std::cout << "Strewel Studio: http://127.0.0.1:" << port << "/" << token << "/" << std::endl;
    std::cout << "Open it in a browser on this machine; Ctrl+C stops the studio." << std::endl;
    server.serve();
    waiter.join();
    return cli::ExitRan;
}

} // namespace strewel::studio
