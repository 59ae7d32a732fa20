// The run's preparation as a sequence of steps; nothing is written by any of them, so every
// refusal leaves the files as they were.
#include "cli/pipeline.h"

#include "cli/coordinate_range.h"
#include "cli/exit_codes.h"
#include "cli/layers.h"
#include "cli/presets.h"
#include "io/object_file.h"

namespace strewel::cli {

// The background is read into a scene of its own, and `borrowed.file` is set only once that read
// has succeeded. A null pointer there means the background is among INPUT's own layers;
// chooseLayers and returnBorrowedLayers both branch on it.
Step readInputs(const RunPlan &plan, Job &job) {
    std::string error;
    if (!readObject(plan.input, job.scene, error)) return Stop{ExitInput, error};
    if (!plan.backgroundFile.empty()) {
        auto file = std::make_shared<Scene>();
        if (!readObject(plan.backgroundFile, *file, error)) return Stop{ExitInput, error};
        job.borrowed.file = std::move(file);
    }
    return std::nullopt;
}

// Needs the scenes readInputs has loaded, and settles the foreground first because the default
// background is picked in relation to it. Whichever file the background comes from,
// `job.background` ends up holding numbers in `job.scene`, so later steps deal with one scene
// only.
Step chooseLayers(const CliOptions &options, const RunPlan &plan, Job &job) {
    job.foreground = options.foregroundGiven ? storedLayerNumbers(options.foreground)
                                             : std::vector<int>{defaultForeground(job.scene)};
    // The option is named in the message only when the user typed it; a default that fails the
    // check is reported without the prefix.
    std::string missing = missingLayers(job.scene, job.foreground, "foreground", plan.input);
    if (!missing.empty()) return Stop{ExitUsage, (options.foregroundGiven ? "--fg: " : "") + missing};

    if (!job.borrowed.file) {
        // A negative number means no layer was found to clone from. That stops the run only when
        // neither --bg nor --show-panel was given.
        int next = defaultBackground(job.scene, job.foreground);
        if (!options.backgroundGiven && next < 0 && !options.showPanel)
            return Stop{ExitUsage, "\"" + plan.input + "\" has no layer with geometry besides the foreground (layer " +
                                       std::to_string(job.foreground.front() + 1) +
                                       ") to clone from; give --bg or --background FILE"};
        // --show-panel shows the panel of an object with nothing to clone from, too.
        job.background = options.backgroundGiven ? storedLayerNumbers(options.background)
                         : next >= 0             ? std::vector<int>{next}
                                                 : std::vector<int>{};
        missing = missingLayers(job.scene, job.background, "background", plan.input);
        if (!missing.empty())
            return Stop{ExitUsage, options.backgroundGiven ? "--bg: " + missing : missing + "; give --bg or --background FILE"};
        // Stored layer numbers count from 0 and the user's from 1, hence the + 1 in the messages.
        // With foreground {0} and background {0, 2}, the first match is stored layer 0 and the
        // message names layer 1.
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
        // No overlap check is needed on this side: the same number in --fg and --bg names layers
        // of two different files.
        const Scene &file = *job.borrowed.file;
        job.borrowed.fileLayers =
            options.backgroundGiven ? storedLayerNumbers(options.background) : layersWithPoints(file);
        missing = missingLayers(file, job.borrowed.fileLayers, "background", plan.backgroundFile);
        if (!missing.empty()) return Stop{ExitUsage, (options.backgroundGiven ? "--bg: " : "") + missing};
        // Adopting changes `job.scene`, so it waits until the file's layers have passed the check.
        // `fileLayers` stays valid for the file and `adoptedLayers` for the edited scene; the two
        // lists must not be swapped.
        job.borrowed.adoptedLayers = adoptLayers(job.scene, file, job.borrowed.fileLayers);
        job.background = job.borrowed.adoptedLayers;
    }
    // Measured last, because borrowed layers can be found under these numbers only after they are
    // adopted.
    job.backgroundSize = measureBackground(job.scene, job.background);
    return std::nullopt;
}

// With `holdRefusal` a bad selection still returns no Stop, so the caller has to look at
// `job.selectionRefusal` before building. An empty list of rules is not checked at all and goes
// straight to selectForeground.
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

// Preset edits go into the script ahead of those from the command line. If a preset sets "Number
// of Clones" to 200 and --set gives 50, the script holds 200 first and 50 after it.
Step buildScript(const CliOptions &options, const RunPlan &plan, Job &job) {
    if (!plan.presetFile.empty()) {
        std::string error;
        if (!loadPreset(plan.presetFile, job.script.actions, error, &job.placement)) return Stop{ExitUsage, error};
    }
    // Has to follow the preset, whose placement is already in `job.placement` and is overlaid here
    // by what the options give.
    std::string refusal = resolvePlacement(options.placementGiven, options.minDistanceGiven, options.placement, job.placement);
    if (!refusal.empty()) return Stop{ExitUsage, refusal};
    job.script.actions.insert(job.script.actions.end(), options.panelActions.begin(), options.panelActions.end());
    job.script.cancel = options.cancel || options.showPanel;
    return std::nullopt;
}

// The tests short-circuit: a run that writes nothing, or has no output path, passes without
// checkWritable being asked. `error` is therefore filled in by the time the Stop is built.
Step checkOutputFormat(const RunPlan &plan, const Job &job) {
    std::string error;
    if (!plan.writes || plan.output.empty() || checkWritable(job.scene, plan.outputFormat, error))
        return std::nullopt;
    return Stop{ExitOutput, "cannot write \"" + plan.output + "\": " + error + "; nothing was run"};
}

// A Step that holds a Stop tests as true, so the first refusal ends the sequence and leaves the
// job partly filled. The order matters: layers need the scenes, and the selection needs the
// foreground. The script comes last, so trouble with the input or the output format is reported
// before a mistake in the preset.
Step prepareJob(const CliOptions &options, const RunPlan &plan, Job &job, bool holdSelectionRefusal) {
    if (Step stop = readInputs(plan, job)) return stop;
    if (Step stop = chooseLayers(options, plan, job)) return stop;
    if (Step stop = checkCoordinateRange(plan, job)) return stop;
    if (Step stop = selectPolygons(options, job, holdSelectionRefusal)) return stop;
    if (Step stop = checkOutputFormat(plan, job)) return stop;
    return buildScript(options, plan, job);
}

// Only the first limit exceeded is reported, since each later check runs only while `reason` is
// still empty. `aboveLimitAllowed` skips the point, memory and tries checks, but not the capacity
// check.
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
                          ObjectFormat format) {
    int64_t clones = 0;
    if (!clonesInForm(form, clones)) return "";
    // This calls the overload that takes a finished estimate, not this function again.
    return formatRefusal(estimateRun(background, clones), target, format);
}

// `scene` must still number its layers as chooseLayers left them, because the borrowed ones are
// dropped by their adopted numbers. Without a background file nothing is changed.
void returnBorrowedLayers(Scene &scene, const BorrowedBackground &borrowed) {
    if (!borrowed.file) return;
    dropLayers(scene, borrowed.adoptedLayers);
    adoptSurfaces(scene, *borrowed.file, borrowed.fileLayers);
}

} // namespace strewel::cli
