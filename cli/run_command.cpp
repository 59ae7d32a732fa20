// The strewel pipeline. Each step either hands on what the next needs or stops the program
// with an exit status and one clear line; nothing is written until the command has run and
// confirmed its panel, so every refusal leaves the files as they were.
#include "cli/run_command.h"

#include "cli/budget.h"
#include "cli/exit_codes.h"
#include "cli/instances.h"
#include "cli/panel_print.h"
#include "cli/pipeline.h"
#include "cli/presets.h"
#include "cli/printable_text.h"
#include "cli/progress.h"
#include "cli/format_omissions.h"
#include "cli/placement_choice.h"
#include "cli/run_summary.h"
#include "cli/session_setup.h"
#include "host/loader/plugin_module.h"
#include "host/session/host_session.h"
#include "io/atomic_file.h"
#include "io/object_file.h"
#include "io/unfinished_files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <csignal>
#include <unistd.h>

namespace strewel::cli {

namespace {

void printMessage(const HostMessage &message) {
    const char *kind = message.kind == HostMessage::Kind::Error     ? "Error: "
                       : message.kind == HostMessage::Kind::Warning ? "Warning: "
                                                                    : "Info: ";
    std::string indent(std::char_traits<char>::length(kind), ' ');
    std::cerr << kind << printableText(message.line1) << "\n";
    if (message.hasLine2) std::cerr << indent << printableText(message.line2) << "\n";
}

size_t errorCount(const HostSession &session) {
    size_t errors = 0;
    for (const HostMessage &message : session.messages)
        if (message.kind == HostMessage::Kind::Error) ++errors;
    return errors;
}

std::string estimateText(const Job &job, const PanelView &form, const CliOptions &options) {
    int64_t clones = 0;
    if (!clonesInForm(form, clones)) return "Estimate: the form shows no readable \"Number of Clones\"\n";
    RunEstimate estimate = estimateRun(job.backgroundSize, clones);
    std::string verdict = "within the limit of " + withThousands(options.maxPoints) + " points and of " +
                          withThousands(options.maxMegabytes) + " MB";
    if (estimate.points > options.maxPoints)
        verdict = "above the limit of " + withThousands(options.maxPoints) + " points, so the run would be refused";
    else if (estimate.megabytes > double(options.maxMegabytes))
        verdict = "above the limit of " + withThousands(options.maxMegabytes) + " MB, so the run would be refused";
    std::string text = "Estimate: " + describeEstimate(estimate, job.backgroundSize) + "; " + verdict + "\n";
    if (job.placement.even)
        return text + "Placement: even; it ends by its own rule, whatever \"Iterations\" says, so --max-tries does not "
                      "apply\n";
    std::string tries = describeTries(form);
    if (tries.empty()) return text;
    bool tooMany = !triesRefusal(form, options.maxTries).empty();
    return text + "Placement: " + tries + "; " + (tooMany ? "above" : "within") + " the limit of " +
           withThousands(options.maxTries) + " candidates" + (tooMany ? ", so the run would be refused" : "") + "\n";
}

std::string panelListHint(const RunPlan &plan) {
    return "(strewel " + plan.input + " --show-panel lists the labels, their values and entries)";
}

// The verdict on a finished run, before anything is written. `refusedStatus` is the exit status
// of a run its estimate refused, 0 when none was.
Step judgeRun(const CliOptions &options, const RunPlan &plan, const Job &job, const HostSession &session,
             int activateResult, int refusedStatus) {
    if (refusedStatus != 0) return Stop{refusedStatus, session.panelError};
    if (session.lastEdit.outOfMemory)
        return Stop{ExitCommandError, kNotEnoughMemory}; // the host has undone the edit
    if (!session.panelError.empty()) return Stop{ExitUsage, session.panelError + "\n" + panelListHint(plan)};
    if (errorCount(session) > 0) return Stop{ExitCommandError, ""};
    if (activateResult != 0)
        return Stop{ExitCommandError, "the command could not begin its edit (result " +
                                          std::to_string(activateResult) + ")"};
    if (!session.panelPosted) return Stop{ExitCommandError, "the command ended without opening its panel"};
    if (options.showPanel) {
        bool changed = !job.script.actions.empty();
        std::cout << formatPanel(changed ? session.panelAtClose : session.panelAtPost)
                  << estimateText(job, changed ? session.panelAtClose : session.panelAtPost, options);
        return Stop{ExitRan, ""};
    }
    if (options.cancel) return Stop{ExitRan, "panel cancelled; nothing written"};
    if (!session.lastEdit.kept)
        return Stop{ExitCommandError, "the command ended its edit with status " +
                                          std::to_string(session.lastEdit.doneCode) +
                                          ", so the host kept nothing; nothing written"};
    return std::nullopt;
}

// The object (with its instances when asked), then the instance table. Writing has a bar of its
// own, which ends before anything else is said.
Step writeObjectAndInstances(const RunPlan &plan, Job &job, const InstanceCollector &instances,
                             ProgressDisplay &display, std::optional<OmissionsAhead> &omissions) {
    std::string error;
    // The source is taken before the borrowed layers leave the scene.
    Layer source = plan.instancedGlb() ? mergedSource(job.scene, job.background) : Layer();
    returnBorrowedLayers(job.scene, job.borrowed);
    omissions.emplace(job.scene, plan.outputFormat);
    display.beginWriting(plan.output);
    io::WriteProgress progress([&](uint64_t done, uint64_t total) { display.writingStep(done, total); });
    bool written = plan.instancedGlb()
                       ? writeInstancedGlb(job.scene, source, instances, plan.output, error, &progress)
                       : writeObject(job.scene, plan.output, plan.outputFormat, error, &progress);
    display.interrupt();
    if (!written) return Stop{ExitOutput, error};
    if (plan.instancesTable.empty()) return std::nullopt;
    if (!writeInstanceTable(instances, plan.instancesTable, plan.tableFormat.value_or(InstanceTableFormat::Csv), error))
        return Stop{ExitOutput, error};
    return std::nullopt;
}

Step writeResults(const RunPlan &plan, Job &job, const HostSession &session,
                  const InstanceCollector &instances, std::chrono::steady_clock::time_point started,
                  ProgressDisplay &display, int64_t selectedFaces) {
    // The preset is kept only for a run that gave its result: written after the output.
    std::string error;
    std::optional<OmissionsAhead> omissions; // made while the scene is written
    // What the built clones could not carry, told while the background is still in the scene.
    std::vector<std::string> notCloned;
    if (session.lastEdit.pointsAdded > 0) notCloned = cloneOmissions(job.scene, job.background);
    bool instancedGlb = plan.instancedGlb();
    if (instancedGlb && job.borrowed.file && !instances.transforms().empty())
        for (const std::string &line : instancedSourceOmissions(job.scene, job.background)) notCloned.push_back(line);
    {
        // The outputs were free when the run started (or --force allows replacing them); a file
        // that appeared at one of their paths during the run is not ours to replace.
        io::KeepExistingFiles keep(!plan.replace);
        if (Step stop = writeObjectAndInstances(plan, job, instances, display, omissions)) return stop;
        if (!plan.savePresetFile.empty() &&
            !savePreset(plan.savePresetFile, session.panelAtPost, session.panelAtClose, error, job.placement))
            return Stop{ExitOutput, error};
    }
    std::cerr << "strewel: added " << withThousands(session.lastEdit.pointsAdded) << " points and "
              << withThousands(session.lastEdit.polygonsAdded) << " polygons to layer " << job.foreground.front() + 1
              << "; wrote " << plan.output << " (" << fileSizeText(plan.output) << ")";
    if (!plan.instancesTable.empty()) std::cerr << " and " << plan.instancesTable;
    std::cerr << " in " << durationText(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count())
              << "\n";
    if (session.placementReport.reported)
        std::cerr << "strewel: " << evenSummaryText(session.placementReport, session.runSummary, plan.instances) << "\n";
    else if (session.runSummary.reported)
        std::cerr << "strewel: " << summaryText(session.runSummary, plan.instances) << "\n";
    for (const std::string &line : runWarnings(session)) std::cerr << "strewel: warning: " << printableText(line) << "\n";
    int64_t targets = selectedFaces - session.runSummary.polygonsRejectedBySlope;
    for (const std::string &line : placementWarnings(session, targets)) std::cerr << "strewel: warning: " << printableText(line) << "\n";
    // Never silently: what the chosen format could not carry, counted.
    for (const std::string &line : omissions->lines())
        std::cerr << "strewel: note: " << printableText(line) << "\n";
    for (const std::string &line : notCloned) std::cerr << "strewel: note: " << printableText(line) << "\n";
    if (instancedGlb && !instances.transforms().empty())
        std::cerr << "strewel: note: " << instancedGlbNote(instances.transforms().size()) << "\n";
    bool instanced = plan.instances && session.runSummary.instancesReported > 0;
    if (session.lastEdit.pointsAdded == 0 && session.lastEdit.polygonsAdded == 0 && !instanced)
        std::cerr << "strewel: warning: " << nothingAddedReason(session.panelAtClose, job.backgroundSize) << "\n";
    return std::nullopt;
}

// --show-panel on an object the command refuses before opening its panel (no polygon in the
// foreground, nothing in the background): the panel is opened again beside a stand-in of one
// triangle and one point, added to a copy of the object so that its weight maps still fill the
// popups. Gives the run's result; `shown` is the session whose panel is printed.
int openPanelOnStandIn(PluginModule &module, const Job &job, Scene &copy, std::unique_ptr<HostSession> &shown) {
    copy = job.scene;
    int next = 0;
    for (const Layer &layer : copy.layers) next = std::max(next, layer.number + 1);
    std::vector<Position> triangle = {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
    Layer &ground = copy.layer(next);
    uint32_t corners[3];
    for (int i = 0; i < 3; ++i) corners[i] = ground.addPoint(triangle[size_t(i)]);
    Polygon face;
    face.type = 0x46414345u; // FACE
    face.pointCount = 3;
    face.selected = true;
    ground.addPolygon(face, corners);
    copy.layer(next + 1).addPoint({0, 0, 0});
    shown = std::make_unique<HostSession>(copy);
    shown->foreground = {next};
    shown->background = {next + 1};
    shown->panelScript = job.script;
    return shown->run(module);
}

// Ctrl+C (or a termination) at any moment stops the program at once, however long the command
// or the writing would still take: the temporary files the run made are removed, and the message
// says which outputs, if any, were already in place. While outputs that belong together are being
// put in place the signal waits until they are (io/unfinished_files.h).
void say(const char *text) {
    ssize_t ignored = ::write(STDERR_FILENO, text, std::char_traits<char>::length(text));
    (void)ignored;
}

extern "C" void stopOnInterrupt(int signal) {
    if (io::holdInterrupt(signal)) return;
    io::removeTemporariesNow();
    if (!io::publishedPath(0)) {
        say("\nstrewel: interrupted; nothing written\n");
    } else {
        say("\nstrewel: interrupted; only ");
        for (size_t i = 0; const char *path = io::publishedPath(i); ++i) {
            if (i > 0) say(", ");
            say(path);
        }
        say(" written\n");
    }
    ::_exit(signal == SIGINT ? ExitInterrupted : 128 + signal);
}

// Installed for the whole of a run, from reading to the last file written.
class StopOnInterrupt {
public:
    StopOnInterrupt() {
        struct sigaction stop {};
        stop.sa_handler = stopOnInterrupt;
        sigemptyset(&stop.sa_mask);
        for (int signal : kSignals) sigaddset(&stop.sa_mask, signal);
        for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &stop, &previous_[i]);
    }
    ~StopOnInterrupt() {
        for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
    }
    StopOnInterrupt(const StopOnInterrupt &) = delete;
    StopOnInterrupt &operator=(const StopOnInterrupt &) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction previous_[std::size(kSignals)] {};
};

// Each line of the message on its own, so that several refusals read as a list.
int finish(const Stop &stop) {
    size_t begin = 0;
    while (begin < stop.message.size()) {
        size_t end = stop.message.find('\n', begin);
        if (end == std::string::npos) end = stop.message.size();
        std::cerr << "strewel: " << printableText(std::string_view(stop.message).substr(begin, end - begin)) << "\n";
        begin = end + 1;
    }
    return stop.status;
}

} // namespace

int runCommand(const CliOptions &options, const RunPlan &plan) {
    auto started = std::chrono::steady_clock::now();
    StopOnInterrupt interrupts;
    Job job;
    if (Step stop = prepareJob(options, plan, job, true)) {
        // A --select mistake found before a broken preset is reported with it.
        if (!job.selectionRefusal.empty()) return finish(Stop{ExitUsage, job.selectionRefusal + "\n" + stop->message});
        return finish(*stop);
    }
    if (Step stop = checkTableTarget(plan)) return finish(*stop);

    std::string error;
    std::unique_ptr<PluginModule> module = PluginModule::load(plan.plugin, error);
    if (!module) return finish(Stop{ExitCommandError, error});

    HostSession session(job.scene);
    InstanceCollector instances;
    ProgressDisplay progress(stderr, ::isatty(STDERR_FILENO) == 1);
    RunSetup setup{job.foreground, job.background, job.script, job.placement, nullptr, nullptr, nullptr};
    // A --select that picks nothing builds nothing, but the panel still checks the settings.
    if (!job.selectionRefusal.empty()) setup.script.cancel = true;
    if (plan.instances) setup.acceptInstance = [&instances](const CloneRecord &record) { return instances.accept(record); };
    // A failure to print is dropped (setUpSession); a failure to estimate refuses the run (below).
    setup.onMonitor = [&](const MonitorEvent &event) { progress.onEvent(event); };
    setup.onMessage = [&](const HostMessage &message) {
        progress.interrupt();
        printMessage(message);
    };
    setUpSession(session, std::move(setup));
    int64_t selected = selectedFaces(job.scene, job.foreground);

    const Layer &target = *job.scene.findLayer(job.foreground.front());
    int refusedStatus = 0;
    // Every setting has been accepted when this is asked, so the output is checked only now: a
    // user learns all the mistakes in the settings before one about the output.
    session.beforeConfirm = [&](const PanelView &form, std::string &reason) {
        int status = ExitUsage;
        try {
            if (Step stop = checkOutputTargets(plan)) {
                reason = stop->message;
                status = stop->status;
            }
            // Clones kept as instances add nothing to the object; the limits weigh only those
            // to be built.
            bool nothingBuilt = plan.instances && formMakesInstances(form);
            if (reason.empty())
                reason = nothingBuilt ? triesRefusal(form, options.maxTries, job.placement.even)
                                      : runRefusal(form, job.backgroundSize, target, options.maxPoints, false,
                                                   options.maxMegabytes, options.maxTries, job.placement.even);
            if (reason.empty() && !options.showPanel && !nothingBuilt) {
                reason = formatRefusal(form, job.backgroundSize, target, plan.outputFormat);
                status = ExitOutput;
            }
            // A run that goes ahead gets its layer sized before the command builds.
            if (reason.empty() && !options.showPanel && !nothingBuilt)
                expectBuild(session, job.scene, job.background, job.backgroundSize, form);
            int64_t clones = 0;
            if (reason.empty() && !options.showPanel && plan.instances && clonesInForm(form, clones))
                instances.expect(size_t(std::max<int64_t>(clones, 0)));
        } catch (...) {
            // Only memory can run out here; sizing the layer up front finds that before any work.
            reason = kNotEnoughMemory;
            status = ExitCommandError;
        }
        refusedStatus = reason.empty() ? 0 : status;
        return refusedStatus == 0;
    };

    int result = session.run(*module);
    progress.interrupt();
    if (!job.selectionRefusal.empty())
        return finish(Stop{ExitUsage, job.selectionRefusal + (session.panelError.empty() ? "" : "\n" + session.panelError +
                                                                                   "\n" + panelListHint(plan))});
    Scene standInScene;
    std::unique_ptr<HostSession> standIn;
    if (options.showPanel && !session.panelPosted && errorCount(session) > 0) {
        std::cerr << "strewel: the command stops on this object before its panel; here is the panel as it "
                     "opens on an object it accepts, with this object's weight maps\n";
        result = openPanelOnStandIn(*module, job, standInScene, standIn);
        if (Step stop = judgeRun(options, plan, job, *standIn, result, refusedStatus)) return finish(*stop);
    }

    if (Step stop = judgeRun(options, plan, job, session, result, refusedStatus)) return finish(*stop);
    if (Step stop = writeResults(plan, job, session, instances, started, progress, selected)) return finish(*stop);
    return ExitRan;
}

} // namespace strewel::cli
