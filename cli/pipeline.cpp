// The run's preparation as a sequence of steps; nothing is written by any of them, so every
// refusal leaves the files as they were.
#include "cli/pipeline.h"

#include "cli/coordinate_range.h"
#include "cli/exit_codes.h"
#include "cli/layers.h"
#include "cli/presets.h"
#include "io/obj/obj.h"
#include "io/object_file.h"

#include <filesystem>

namespace strewel::cli {

namespace fs = std::filesystem;

namespace {

// Where a path leads once every symbolic link on the way is followed, the last one included
// when what it names does not exist yet (a write through it would create that file).
fs::path resolvedPath(const std::string &text) {
    std::error_code ec;
    fs::path path = fs::absolute(text, ec);
    for (int hop = 0; hop < 40; ++hop) { // the kernel's own limit on a chain of links
        path = fs::weakly_canonical(path, ec);
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.lexically_normal();
}

} // namespace

bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec)) return true; // hard links too
    return resolvedPath(a) == resolvedPath(b);
}

std::vector<OutputFile> outputFiles(const CliOptions &options) {
    std::vector<OutputFile> files;
    if (!options.output.empty()) {
        files.push_back({"-o", options.output});
        if (options.outputFormat == ObjectFormat::OBJ)
            files.push_back({"the materials of -o \"" + options.output + "\"", io::objMaterialPath(options.output)});
    }
    if (!options.savePresetFile.empty()) files.push_back({"--save-preset", options.savePresetFile});
    if (!options.instancesTable.empty()) files.push_back({"--instances-table", options.instancesTable});
    return files;
}

Step sameOutputRefusal(const CliOptions &options) {
    std::vector<OutputFile> files = outputFiles(options);
    std::string refusals;
    for (size_t j = 0; j < files.size(); ++j)
        for (size_t i = 0; i < j; ++i)
            if (sameFile(files[i].path, files[j].path)) {
                refusals += (refusals.empty() ? "" : "\n") + files[j].option + " \"" + files[j].path +
                            "\" is the same file as " + files[i].option + " (\"" + files[i].path +
                            "\"); give each output a file of its own";
                break;
            }
    if (refusals.empty()) return std::nullopt;
    return Stop{ExitUsage, refusals};
}

std::string defaultPluginPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "strewel.p";
    return (self.parent_path() / "strewel.p").string();
}

std::string pluginPathFor(const CliOptions &options) {
    return options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
}

Step checkTarget(const CliOptions &options, const std::string &target) {
    for (const std::string &input : {options.input, options.backgroundFile, options.presetFile})
        if (!input.empty() && sameFile(target, input))
            return Stop{ExitOutput, "will not write over the input \"" + input + "\"; choose another file"};
    std::error_code ec;
    // The link itself, not what it points to: a dangling link is a file the user made.
    if (fs::exists(fs::symlink_status(target, ec)) && !options.force)
        return Stop{ExitOutput, "\"" + target + "\" exists already; add --force to replace it"};
    fs::path folder = fs::path(target).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return Stop{ExitOutput, "cannot write \"" + target + "\": the folder \"" + folder.string() +
                                    "\" does not exist"};
    return std::nullopt;
}

Step checkOutputTargets(const CliOptions &options) {
    if (options.showPanel) return std::nullopt;
    if (Step stop = sameOutputRefusal(options)) return stop;
    if (!options.output.empty())
        if (Step stop = checkTarget(options, options.output)) return stop;
    // An OBJ result may bring its materials beside it: that file is an output too.
    if (!options.output.empty() && options.outputFormat == ObjectFormat::OBJ)
        if (Step stop = checkTarget(options, io::objMaterialPath(options.output))) return stop;
    if (!options.savePresetFile.empty()) return checkTarget(options, options.savePresetFile);
    return std::nullopt;
}

Step readInputs(const CliOptions &options, Job &job) {
    std::string error;
    if (!readObject(options.input, job.scene, error)) return Stop{ExitInput, error};
    if (!options.backgroundFile.empty()) {
        auto file = std::make_shared<Scene>();
        if (!readObject(options.backgroundFile, *file, error)) return Stop{ExitInput, error};
        job.borrowed.file = std::move(file);
    }
    return std::nullopt;
}

Step chooseLayers(const CliOptions &options, Job &job) {
    job.foreground = options.foregroundGiven ? storedLayerNumbers(options.foreground)
                                             : std::vector<int>{defaultForeground(job.scene)};
    std::string missing = missingLayers(job.scene, job.foreground, "foreground", options.input);
    if (!missing.empty()) return Stop{ExitUsage, (options.foregroundGiven ? "--fg: " : "") + missing};

    if (!job.borrowed.file) {
        int next = defaultBackground(job.scene, job.foreground);
        if (!options.backgroundGiven && next < 0 && !options.showPanel)
            return Stop{ExitUsage, "\"" + options.input + "\" has no layer with geometry besides the foreground (layer " +
                                       std::to_string(job.foreground.front() + 1) +
                                       ") to clone from; give --bg or --background FILE"};
        // --show-panel shows the panel of an object with nothing to clone from, too.
        job.background = options.backgroundGiven ? storedLayerNumbers(options.background)
                         : next >= 0             ? std::vector<int>{next}
                                                 : std::vector<int>{};
        missing = missingLayers(job.scene, job.background, "background", options.input);
        if (!missing.empty())
            return Stop{ExitUsage, options.backgroundGiven ? "--bg: " + missing : missing + "; give --bg or --background FILE"};
        for (int layer : job.background)
            for (int fg : job.foreground)
                if (layer == fg) {
                    std::string number = std::to_string(layer + 1);
                    return Stop{ExitUsage, options.foregroundGiven
                                               ? "--fg and --bg both name layer " + number +
                                                     ": a layer cannot be both foreground and background"
                                               : "--bg names layer " + number +
                                                     ", the foreground (the lowest-numbered layer with geometry; give "
                                                     "--fg for another): a layer cannot be both foreground and background"};
                }
    } else {
        const Scene &file = *job.borrowed.file;
        job.borrowed.fileLayers =
            options.backgroundGiven ? storedLayerNumbers(options.background) : layersWithPoints(file);
        missing = missingLayers(file, job.borrowed.fileLayers, "background", options.backgroundFile);
        if (!missing.empty()) return Stop{ExitUsage, (options.backgroundGiven ? "--bg: " : "") + missing};
        job.borrowed.adoptedLayers = adoptLayers(job.scene, file, job.borrowed.fileLayers);
        job.background = job.borrowed.adoptedLayers;
    }
    job.backgroundSize = measureBackground(job.scene, job.background);
    return std::nullopt;
}

Step selectPolygons(const CliOptions &options, Job &job, bool holdRefusal) {
    std::string refusal =
        options.selection.empty() ? "" : selectionRefusal(job.scene, job.foreground, options.selection);
    if (refusal.empty()) {
        selectForeground(job.scene, job.foreground, options.selection);
        return std::nullopt;
    }
    if (!holdRefusal) return Stop{ExitUsage, refusal};
    // The command still opens its panel, on the whole foreground, so that the settings are
    // checked too; nothing is built.
    job.selectionRefusal = refusal;
    selectForeground(job.scene, job.foreground, {});
    return std::nullopt;
}

Step buildScript(const CliOptions &options, Job &job) {
    if (!options.presetFile.empty()) {
        std::string error;
        if (!loadPreset(options.presetFile, job.script.actions, error, &job.placement)) return Stop{ExitUsage, error};
    }
    std::string refusal = resolvePlacement(options.placementGiven, options.minDistanceGiven, options.placement, job.placement);
    if (!refusal.empty()) return Stop{ExitUsage, refusal};
    job.script.actions.insert(job.script.actions.end(), options.panelActions.begin(), options.panelActions.end());
    job.script.cancel = options.cancel || options.showPanel;
    return std::nullopt;
}

Step checkOutputFormat(const CliOptions &options, const Job &job) {
    std::string error;
    if (options.showPanel || options.output.empty() || checkWritable(job.scene, options.output, error))
        return std::nullopt;
    return Stop{ExitOutput, "cannot write \"" + options.output + "\": " + error + "; nothing was run"};
}

Step prepareJob(const CliOptions &options, Job &job, bool holdSelectionRefusal) {
    if (Step stop = readInputs(options, job)) return stop;
    if (Step stop = chooseLayers(options, job)) return stop;
    if (Step stop = checkCoordinateRange(options, job)) return stop;
    if (Step stop = selectPolygons(options, job, holdSelectionRefusal)) return stop;
    if (Step stop = checkOutputFormat(options, job)) return stop;
    return buildScript(options, job);
}

std::string runRefusal(const PanelView &form, const BackgroundSize &background, const Layer &target,
                       uint64_t maxPoints, bool aboveLimitAllowed, uint64_t maxMegabytes, uint64_t maxTries,
                       bool evenPlacement) {
    int64_t clones = 0;
    if (!clonesInForm(form, clones)) return "";
    RunEstimate estimate = estimateRun(background, clones);
    std::string reason = aboveLimitAllowed ? "" : budgetRefusal(estimate, background, maxPoints);
    if (reason.empty() && !aboveLimitAllowed) reason = memoryRefusal(estimate, background, maxMegabytes);
    if (reason.empty() && !aboveLimitAllowed) reason = triesRefusal(form, maxTries, evenPlacement);
    if (reason.empty()) reason = capacityRefusal(estimate, background, target);
    return reason;
}

std::string formatRefusal(const PanelView &form, const BackgroundSize &background, const Layer &target,
                          const std::string &output) {
    int64_t clones = 0;
    if (!clonesInForm(form, clones)) return "";
    return formatRefusal(estimateRun(background, clones), target, output);
}

void returnBorrowedLayers(Scene &scene, const BorrowedBackground &borrowed) {
    if (!borrowed.file) return;
    dropLayers(scene, borrowed.adoptedLayers);
    adoptSurfaces(scene, *borrowed.file, borrowed.fileLayers);
}

} // namespace strewel::cli
