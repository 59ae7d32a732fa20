// strewel studio: checks what the command line names as the strewel program does, loads the
// object and the plug-in, then serves the page on the loopback interface until interrupted.
#include "cli/studio/studio.h"

#include "cli/exit_codes.h"
#include "cli/options.h"
#include "cli/pipeline.h"
#include "cli/studio/http_server.h"
#include "cli/studio/router.h"
#include "cli/studio/studio_controller.h"
#include "cli/studio/token.h"
#include "cli/printable_text.h"

#include <csignal>
#include <filesystem>
#include <iostream>
#include <pthread.h>
#include <thread>

namespace strewel::studio {

namespace {

int fail(int status, const std::string &message) {
    std::cerr << "strewel studio: " << cli::printableText(message) << "\n";
    return status;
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
    cli::ParseResult parsed = cli::parseOptions(argc, argv, cli::Front::Studio);
    if (parsed.exitNow) return *parsed.exitNow;
    const cli::CliOptions &o = parsed.options;
    const cli::RunPlan &plan = parsed.plan;

    cli::Job job;
    // The studio's settings are edited in the page, so its output is checked before it opens.
    if (cli::Step stop = cli::checkOutputTargets(plan)) return fail(stop->status, stop->message);
    if (cli::Step stop = cli::prepareJob(o, plan, job)) return fail(stop->status, stop->message);
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(plan.plugin, error);
    if (!module) return fail(cli::ExitCommandError, error);

    StudioSetup setup;
    setup.input = plan.input;
    setup.output = plan.output;
    setup.replaceOutput = plan.replace;
    setup.maxPoints = o.maxPoints;
    setup.maxTries = o.maxTries;
    setup.foreground = job.foreground;
    setup.background = job.background;
    setup.borrowed = job.borrowed;
    setup.openingScript = job.script.actions;
    setup.placement = job.placement;
    setup.selection = o.selection;
    setup.instances = plan.instances;
    setup.instancesTable = plan.instancesTable;
    // The page's presets live beside the --preset file, or else beside OUTPUT.
    std::string presetBeside = !plan.presetFile.empty() ? plan.presetFile : plan.output;
    std::string folder = std::filesystem::path(presetBeside).parent_path().string();
    setup.presetFolder = folder.empty() ? "." : folder;

    // Blocked before any thread starts, so every thread inherits the mask and only the waiter
    // below receives them.
    sigset_t signals = stopSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    StudioController controller(std::move(setup), std::move(job.scene), std::move(module));
    std::string refusal = controller.checkOpeningScript();
    if (!refusal.empty())
        return fail(cli::ExitUsage, refusal + "\n(strewel " + plan.input + " --show-panel lists the labels, their values and entries)");
    std::string token = makeToken();
    // The router needs the port for its Host check, and the port is known once bound; nothing
    // is served before serve() below, so it is always there when a request comes.
    std::unique_ptr<Router> router;
    HttpServer server([&](const HttpRequest &request) { return router->handle(request); });
    int port = server.bindLoopback(o.port, error);
    if (port < 0) return fail(cli::ExitCommandError, error);
    router = std::make_unique<Router>(token, port, [&](const std::string &endpoint, const HttpRequest &request) {
        return controller.api(endpoint, request);
    });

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
