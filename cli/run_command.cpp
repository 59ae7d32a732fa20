// The strewel pipeline. Each step either hands on what the next needs or stops the program
// with an exit status and one clear line; nothing is written until the command has run and
// confirmed its panel, so every refusal leaves the files as they were.
#include "cli/run_command.h"

#include "cli/budget.h"
#include "cli/exit_codes.h"
#include "cli/layers.h"
#include "cli/panel_print.h"
#include "cli/presets.h"
#include "cli/progress.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/object_file.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unistd.h>

namespace strewel::cli {

namespace {

namespace fs = std::filesystem;

struct Stop {
    int status;
    std::string message; // printed as "strewel: message"; empty when already reported
};

using Step = std::optional<Stop>;

// What the steps build up for the run.
struct Job {
    Scene scene;
    Scene backgroundScene;         // the --background file, when one is given
    std::vector<int> foreground;   // stored layer numbers
    std::vector<int> background;   // stored layer numbers in `scene`
    std::vector<int> adoptedLayers;  // layers copied in from the --background file
    std::vector<int> backgroundFileLayers; // their numbers in that file
    PanelScript script;
    BackgroundSize backgroundSize;
};

bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// The output (and a preset being saved) may be replaced only with --force, never when it
// is an input, and its folder must exist: all checked before the (possibly long) run.
Step checkTarget(const CliOptions &options, const std::string &target) {
    for (const std::string &input : {options.input, options.backgroundFile, options.presetFile})
        if (!input.empty() && sameFile(target, input))
            return Stop{ExitOutput, "will not write over the input \"" + input + "\"; choose another file"};
    std::error_code ec;
    if (fs::exists(target, ec) && !options.force)
        return Stop{ExitOutput, "\"" + target + "\" exists already; add --force to replace it"};
    fs::path folder = fs::path(target).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return Stop{ExitOutput, "cannot write \"" + target + "\": the folder \"" + folder.string() +
                                    "\" does not exist"};
    return std::nullopt;
}

Step checkOutputTargets(const CliOptions &options) {
    if (options.showPanel) return std::nullopt;
    if (!options.savePresetFile.empty() && sameFile(options.output, options.savePresetFile))
        return Stop{ExitUsage, "the result and the preset cannot both go to \"" + options.output + "\""};
    if (Step stop = checkTarget(options, options.output)) return stop;
    if (!options.savePresetFile.empty()) return checkTarget(options, options.savePresetFile);
    return std::nullopt;
}

Step readInputs(const CliOptions &options, Job &job) {
    std::string error;
    if (!readObject(options.input, job.scene, error)) return Stop{ExitInput, error};
    if (!options.backgroundFile.empty() && !readObject(options.backgroundFile, job.backgroundScene, error))
        return Stop{ExitInput, error};
    return std::nullopt;
}

Step chooseLayers(const CliOptions &options, Job &job) {
    job.foreground = storedLayerNumbers(options.foreground);
    std::string missing = missingLayers(job.scene, job.foreground, "foreground", options.input);
    if (!missing.empty()) return Stop{ExitUsage, missing};

    if (options.backgroundFile.empty()) {
        job.background = storedLayerNumbers(options.background);
        missing = missingLayers(job.scene, job.background, "background", options.input);
        if (!missing.empty()) return Stop{ExitUsage, missing + "; give --bg or --background FILE"};
        for (int layer : job.background)
            for (int fg : job.foreground)
                if (layer == fg)
                    return Stop{ExitUsage, "layer " + std::to_string(layer + 1) +
                                               " cannot be both foreground and background"};
    } else {
        job.backgroundFileLayers = options.backgroundGiven ? storedLayerNumbers(options.background)
                                                           : layersWithPoints(job.backgroundScene);
        missing = missingLayers(job.backgroundScene, job.backgroundFileLayers, "background", options.backgroundFile);
        if (!missing.empty()) return Stop{ExitUsage, missing};
        job.adoptedLayers = adoptLayers(job.scene, job.backgroundScene, job.backgroundFileLayers);
        job.background = job.adoptedLayers;
    }
    job.backgroundSize = measureBackground(job.scene, job.background);
    return std::nullopt;
}

Step selectPolygons(const CliOptions &options, Job &job) {
    size_t selected = selectForeground(job.scene, job.foreground, options.selection);
    if (selected > 0 || options.selection.empty()) return std::nullopt;
    std::string names;
    for (auto by : {SelectRule::By::Surface, SelectRule::By::Part}) {
        std::string list;
        for (const std::string &name : tagNamesUsed(job.scene, job.foreground, by))
            list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
        names += std::string(by == SelectRule::By::Surface ? "; surfaces: " : "; parts: ") +
                 (list.empty() ? "none" : list);
    }
    return Stop{ExitUsage, "--select picks no foreground polygon" + names};
}

Step buildScript(const CliOptions &options, Job &job) {
    if (!options.presetFile.empty()) {
        std::string error;
        if (!loadPreset(options.presetFile, job.script.actions, error)) return Stop{ExitUsage, error};
    }
    job.script.actions.insert(job.script.actions.end(), options.panelActions.begin(), options.panelActions.end());
    job.script.cancel = options.cancel || options.showPanel;
    return std::nullopt;
}

std::string defaultPluginPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "strewel.p";
    return (self.parent_path() / "strewel.p").string();
}

void printMessage(const HostMessage &message) {
    const char *kind = message.kind == HostMessage::Kind::Error     ? "Error: "
                       : message.kind == HostMessage::Kind::Warning ? "Warning: "
                                                                    : "Info: ";
    std::string indent(std::char_traits<char>::length(kind), ' ');
    std::cerr << kind << message.line1 << "\n";
    if (message.hasLine2) std::cerr << indent << message.line2 << "\n";
}

size_t errorCount(const HostSession &session) {
    size_t errors = 0;
    for (const HostMessage &message : session.messages)
        if (message.kind == HostMessage::Kind::Error) ++errors;
    return errors;
}

std::string estimateText(const Job &job, const PanelView &form, uint64_t maxPoints) {
    int64_t clones = 0;
    if (!clonesInForm(form, clones)) return "Estimate: the form shows no readable \"Number of Clones\"\n";
    RunEstimate estimate = estimateRun(job.backgroundSize, clones);
    std::string limit = "the limit of " + withThousands(maxPoints) + " points";
    return "Estimate: " + describeEstimate(estimate, job.backgroundSize) + "; " +
           (estimate.points <= maxPoints ? "within " + limit : "above " + limit + ", so the run would be refused") +
           "\n";
}

// The verdict on a finished run, before anything is written.
Step judgeRun(const CliOptions &options, const Job &job, const HostSession &session, int activateResult,
             bool budgetRefused) {
    if (budgetRefused) return Stop{ExitUsage, session.panelError};
    if (!session.panelError.empty())
        return Stop{ExitUsage, session.panelError + "\n(strewel " + options.input +
                                   " --show-panel lists the labels, their values and entries)"};
    if (errorCount(session) > 0) return Stop{ExitCommandError, ""};
    if (activateResult != 0)
        return Stop{ExitCommandError, "the command could not begin its edit (result " +
                                          std::to_string(activateResult) + ")"};
    if (!session.panelPosted) return Stop{ExitCommandError, "the command ended without opening its panel"};
    if (options.showPanel) {
        bool changed = !job.script.actions.empty();
        std::cout << formatPanel(changed ? session.panelAtClose : session.panelAtPost)
                  << estimateText(job, changed ? session.panelAtClose : session.panelAtPost, options.maxPoints);
        return Stop{ExitRan, ""};
    }
    if (options.cancel) return Stop{ExitRan, "panel cancelled; nothing written"};
    if (!session.lastEdit.kept)
        return Stop{ExitCommandError, "the command ended its edit with status " +
                                          std::to_string(session.lastEdit.doneCode) +
                                          ", so the host kept nothing; nothing written"};
    return std::nullopt;
}

Step writeResults(const CliOptions &options, Job &job, const HostSession &session) {
    std::string error;
    if (!options.savePresetFile.empty() && !savePreset(options.savePresetFile, session.panelAtPost, session.panelAtClose, error))
        return Stop{ExitOutput, error};
    dropLayers(job.scene, job.adoptedLayers);
    if (!options.backgroundFile.empty()) adoptSurfaces(job.scene, job.backgroundScene, job.backgroundFileLayers);
    if (!writeObject(job.scene, options.output, error)) return Stop{ExitOutput, error};
    std::cerr << "strewel: added " << withThousands(session.lastEdit.pointsAdded) << " points and "
              << withThousands(session.lastEdit.polygonsAdded) << " polygons to layer " << job.foreground.front() + 1
              << "; wrote " << options.output << "\n";
    return std::nullopt;
}

int finish(const Stop &stop) {
    if (!stop.message.empty()) std::cerr << "strewel: " << stop.message << "\n";
    return stop.status;
}

} // namespace

int runCommand(const CliOptions &options) {
    Job job;
    if (Step stop = checkOutputTargets(options)) return finish(*stop);
    if (Step stop = readInputs(options, job)) return finish(*stop);
    if (Step stop = chooseLayers(options, job)) return finish(*stop);
    if (Step stop = selectPolygons(options, job)) return finish(*stop);
    if (Step stop = buildScript(options, job)) return finish(*stop);

    std::string pluginPath = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(pluginPath, error);
    if (!module) return finish(Stop{ExitCommandError, error});

    HostSession session(job.scene);
    session.foreground = job.foreground;
    session.background = job.background;
    session.panelScript = job.script;

    // The host calls these from inside the plug-in's C frames, where no exception may pass:
    // a failure to print is dropped, and a failure to estimate refuses the run.
    ProgressDisplay progress(stderr, ::isatty(STDERR_FILENO) == 1);
    session.onMonitor = [&](const MonitorEvent &event) {
        try {
            progress.onEvent(event);
        } catch (...) {
        }
    };
    session.onMessage = [&](const HostMessage &message) {
        try {
            progress.interrupt();
            printMessage(message);
        } catch (...) {
        }
    };
    const Layer &target = *job.scene.findLayer(job.foreground.front());
    bool budgetRefused = false;
    session.beforeConfirm = [&](const PanelView &form, std::string &reason) {
        try {
            int64_t clones = 0;
            if (!clonesInForm(form, clones)) return true;
            RunEstimate estimate = estimateRun(job.backgroundSize, clones);
            reason = budgetRefusal(estimate, job.backgroundSize, options.maxPoints);
            if (reason.empty()) reason = capacityRefusal(estimate, job.backgroundSize, target);
        } catch (...) {
            reason = "refused: the run could not be estimated (out of memory)";
        }
        budgetRefused = !reason.empty();
        return !budgetRefused;
    };

    int result = session.run(*module);
    progress.interrupt();

    if (Step stop = judgeRun(options, job, session, result, budgetRefused)) return finish(*stop);
    if (Step stop = writeResults(options, job, session)) return finish(*stop);
    return ExitRan;
}

} // namespace strewel::cli
