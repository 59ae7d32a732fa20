// The settings panel as the page edits it, on the command's thread. The page's panel is not the
// command's modal panel held open: every change runs the command again, from the object as it was
// when the panel opened, with the user's values played into its panel exactly as the program's
// --set values are. A check run cancels the panel (it only tells whether the values are taken and
// what the form then shows); a preview run confirms it and builds. So a preview is, bit for bit,
// what the program builds from the same values, and no run ever continues from a half-built one.
#include "cli/studio/studio_controller.h"

#include "cli/exit_codes.h"
#include "cli/instances.h"
#include "cli/pipeline.h"
#include "cli/presets.h"
#include "cli/session_setup.h"
#include "cli/studio/studio_json.h"
#include "io/object_file.h"

#include <algorithm>
#include <filesystem>
#include <new>

namespace strewel::studio {

namespace {

PanelAction setAction(const std::string &label, const std::string &value) {
    return PanelAction{PanelAction::Kind::Set, label, value};
}

} // namespace

StudioController::Trial StudioController::trial(const std::vector<PanelAction> &script, bool build,
                                                bool aboveLimitAllowed, InstanceUse instances) {
    Trial t;
    auto trialStart = std::chrono::steady_clock::now();
    // Each preview starts from the object as it was; a check run changes nothing, so it may run
    // on whatever is shown.
    // The view keeps the old preview until the new one is there (or the run fails): drawing
    // the bare object between two previews would make the clones flicker.
    bool stale = build && previewShown_;
    if (stale) {
        scene_ = base_;
        previewShown_ = false;
        instancesShown_.clear();
        previewRecords_.clear();
    }
    HostSession session(scene_);
    cli::RunSetup setup{setup_.foreground, setup_.background, {script, !build}, {}, nullptr, nullptr, nullptr};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        setup.placement = placement_;
    }
    // Clones stay geometry, as OK in the modeler builds them, unless the view takes them.
    std::vector<float> taken; // the transforms of clones kept as instances
    std::vector<CloneRecord> records;
    cli::InstanceCollector collector;
    // Room for the clones the panel asks for, so that keeping a million copies none of them
    // (only advice: without the memory the lists grow as they fill).
    int64_t expected = 0;
    if (instances != InstanceUse::None && cli::clonesInForm(panel_, expected) && expected > 0) {
        try {
            taken.reserve(size_t(expected) * 12);
            if (instances == InstanceUse::Keep) {
                records.reserve(size_t(expected));
                collector.expect(size_t(expected));
            }
        } catch (const std::bad_alloc &) {
        }
    }
    auto take = [&taken](const CloneRecord &record) {
        for (const auto &row : record.matrix)
            for (double v : row) taken.push_back(float(v));
    };
    if (instances == InstanceUse::View) {
        // The view draws any matrix, shear included: every instanceable clone is taken.
        setup.acceptInstance = [&](const CloneRecord &record) {
            take(record);
            return true;
        };
    } else if (instances == InstanceUse::Keep) {
        // The program's rule: a clone is an instance when its transform splits exactly into
        // translation, rotation and scale; any other is built.
        setup.acceptInstance = [&](const CloneRecord &record) {
            if (!collector.accept(record)) return false;
            take(record);
            records.push_back(record);
            return true;
        };
    }
    setup.onMessage = [this](const HostMessage &m) { onMessage(m); };
    setup.onMonitor = [this](const MonitorEvent &e) { onMonitor(e); };
    cli::setUpSession(session, std::move(setup));
    bool budgetRefused = false;
    session.beforeConfirm = [&](const PanelView &form, std::string &reason) {
        try {
            {
                // The start of the run clears an abandon asked for while it was being set up
                // (a newer value, Cancel): asked again here, before anything is built.
                std::lock_guard<std::mutex> lock(mutex_);
                if (abandoning_) session.requestAbandon();
            }
            t.form = form;
            const Layer *target = scene_.findLayer(setup_.foreground.front());
            if (!target) return true;
            // Clones kept as instances add nothing to the object: the limits weigh those built.
            if (instances != InstanceUse::None && cli::formMakesInstances(form)) return true;
            reason = cli::runRefusal(form, backgroundSize_, *target, setup_.maxPoints, aboveLimitAllowed,
                                     cli::kDefaultMaxMegabytes, setup_.maxTries, placement_.even);
            t.overLimit = !reason.empty() && !aboveLimitAllowed &&
                          cli::runRefusal(form, backgroundSize_, *target, setup_.maxPoints, true).empty();
            // A preview that goes ahead gets its layer sized before the command builds.
            if (reason.empty() && build) cli::expectBuild(session, scene_, setup_.background, backgroundSize_, form);
        } catch (...) {
            reason = cli::kNotEnoughMemory;
        }
        budgetRefused = !reason.empty();
        return !budgetRefused;
    };
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return t;
        running_ = &session;
        building_ = build;
        previewing_ = build;
        abandoning_ = false;
        monitors_.clear();
        stepped_ = SteppedBar{};
        publish();
    }
    // However this function is left, the HTTP side must stop reaching the session before it goes.
    struct Forget {
        StudioController &studio;
        ~Forget() {
            std::lock_guard<std::mutex> lock(studio.mutex_);
            studio.running_ = nullptr;
            studio.building_ = false;
            studio.previewing_ = false;
            studio.abandoning_ = false;
            for (MonitorBar &bar : studio.monitors_) bar.active = false;
            studio.publish();
        }
    } forget{*this};

    int result = session.run(*module_);
    if (build && !session.panelAtClose.controls.empty()) noteConfirmed(script, session.panelAtClose);

    t.outcome = judge(session, result);
    if (result != 0 || !session.panelPosted) {
        t.refusal = t.outcome.text;
    } else if (!session.panelError.empty()) {
        t.refusal = session.panelError;
        t.accepted = budgetRefused; // the values were taken; only the run's size was refused
    } else {
        t.accepted = true;
        if (!build) t.form = session.panelAtClose;
        t.built = build && t.outcome.status == "built";
        t.abandoned = session.lastEdit.abandoned;
    }
    (build ? timing_.buildMs : timing_.checkMs) += msSince(trialStart);
    if (t.built) {
        previewShown_ = true;
        instancesShown_ = std::move(taken);
        previewRecords_ = std::move(records);
        uint64_t count = cli::cloneCounts(session, backgroundSize_).instances;
        if (count) {
            t.outcome.clones += count;
            t.outcome.text = cli::withThousands(uint64_t(std::max<int64_t>(t.outcome.clones, 0))) + " clones (" + cli::withThousands(count) +
                             (instances == InstanceUse::Keep ? " as instances" : " drawn as instances; OK builds them") +
                             "): " + cli::withThousands(t.outcome.points) +
                             " points, " + cli::withThousands(t.outcome.polygons) + " polygons.";
        }
        refreshMesh();
    } else if (stale) {
        refreshMesh();
    }
    return t;
}

// The values the user changed, in control order, so that a control that enables another is set
// before it; greyed ones have no effect and setting them is refused.
std::vector<PanelAction> StudioController::editScript() const {
    std::vector<PanelAction> script;
    for (const PanelControlView &control : panel_.controls) {
        if (control.dataType == "vButton" || !control.enabled) continue;
        if (std::find(touched_.begin(), touched_.end(), control.label) != touched_.end())
            script.push_back(setAction(control.label, control.valueText));
    }
    return script;
}

// Live is the user's choice, whatever the run's size: a preview past what the view can draw is
// drawn as instances or thinned, and a newer change abandons a preview still building.
bool StudioController::liveNow() const { return liveChosen_.value_or(true); }

std::string StudioController::checkOpeningScript() {
    if (setup_.openingScript.empty()) return "";
    Trial t = trial(setup_.openingScript, false, false);
    return t.accepted ? "" : t.refusal;
}

void StudioController::openPanel() {
    base_ = scene_;
    touched_.clear();
    previewShown_ = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rejected_.clear();
        refusal_.clear();
        overLimit_ = false;
        lastRun_ = RunOutcome{};
        savedText_.clear();
    }
    Trial t = trial({}, false, false);
    if (!t.accepted) {
        std::lock_guard<std::mutex> lock(mutex_);
        lastRun_ = t.outcome;
        lastRun_.status = "error";
        lastRun_.text = t.refusal;
        return;
    }
    opened_ = t.form;
    if (firstOpen_) defaults_ = t.form;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        panel_ = t.form;
    }
    // The command line's --preset and --set values, as the program applies them, once.
    if (firstOpen_) {
        firstOpen_ = false;
        for (const PanelAction &action : setup_.openingScript) applyEdit(action, false);
        if (!editScript().empty()) keptSteps_ = {editScript()}; // what a Cancel leaves for the next panel
    }
    // With Live on, what OK would keep is on screen as soon as the panel opens.
    if (liveNow() && rejected_.empty()) preview(false);
}

// One change from the page: checked by a run that cancels the panel, then, with Live on,
// previewed. A refused value changes nothing and is kept on the page, blocking OK, until the
// same control takes a value.
void StudioController::applyEdit(const PanelAction &edit, bool previewAfter) {
    std::vector<PanelAction> script = editScript();
    script.push_back(edit);
    Trial t = trial(script, false, false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const PanelControlView *control = panel_.find(edit.label);
        std::string label = control ? control->label : edit.label;
        auto same = [&](const Rejection &r) { return r.label == label; };
        rejected_.erase(std::remove_if(rejected_.begin(), rejected_.end(), same), rejected_.end());
        if (!t.accepted) {
            // Only a value the user can correct holds OK back; a greyed or unknown control
            // just says why.
            if (control && control->enabled && control->dataType != "vButton")
                rejected_.push_back({label, edit.value, t.refusal});
            refusal_ = t.refusal;
            publish();
            return;
        }
        refusal_.clear();
        // A press may change any value (Zero Angles, Reset Values): those it changed count as the
        // user's from now on.
        for (const PanelControlView &after : t.form.controls) {
            const PanelControlView *before = panel_.find(after.label);
            bool changed = edit.kind == PanelAction::Kind::Set ? after.label == label
                                                               : before && before->valueText != after.valueText;
            if (changed && std::find(touched_.begin(), touched_.end(), after.label) == touched_.end())
                touched_.push_back(after.label);
        }
        panel_ = t.form;
        publish();
    }
    if (!previewAfter) return;
    if (liveNow()) {
        preview(false);
    } else if (previewShown_) { // no longer what the panel holds
        scene_ = base_;
        previewShown_ = false;
        instancesShown_.clear();
        previewRecords_.clear();
        refreshMesh();
    }
}

void StudioController::preview(bool aboveLimitAllowed, bool bakeOnly) {
    int64_t clones = 0;
    InstanceUse use = instancesOn_ ? InstanceUse::Keep
                      : !bakeOnly && cli::clonesInForm(panel_, clones) && cli::formMakesInstances(panel_) &&
                              uint64_t(clones) * backgroundSize_.points > setup_.viewPointBudget
                          ? InstanceUse::View
                          : InstanceUse::None;
    Trial t = trial(editScript(), true, aboveLimitAllowed, use);
    std::lock_guard<std::mutex> lock(mutex_);
    if (t.accepted && !t.form.controls.empty()) panel_ = t.form;
    refusal_ = t.accepted && t.refusal.empty() ? "" : t.refusal;
    overLimit_ = t.overLimit;
    lastRun_ = t.outcome;
    if (t.built) {
        lastRun_.status = "preview";
        lastRun_.text = "Preview: " + lastRun_.text;
    }
}

void StudioController::commit(bool aboveLimitAllowed) {
    // A preview of these very values is kept as it is; otherwise they are built now. Instances
    // drawn for the view only are built; those the Instances switch asked for are kept.
    bool viewOnly = instancesShown_.size() / 12 != previewRecords_.size();
    if (!previewShown_ || viewOnly || aboveLimitAllowed) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            committing_ = true;
        }
        preview(aboveLimitAllowed, true);
        std::lock_guard<std::mutex> lock(mutex_);
        committing_ = false;
    }
    if (!previewShown_) return; // refused or failed: the panel stays open and says why
    history_.push_back(std::move(base_));
    instanceHistory_.push_back(keptInstances_);
    base_ = Scene{};
    previewShown_ = false;
    keptInstances_.insert(keptInstances_.end(), previewRecords_.begin(), previewRecords_.end());
    previewRecords_.clear();
    instancesShown_.clear();
    refreshMesh(); // the kept instances are drawn as the object's now
    keptSteps_ = recordSteps_;
    std::lock_guard<std::mutex> lock(mutex_);
    panel_ = PanelView{};
    rejected_.clear();
    refusal_.clear();
    undoDepth_ = history_.size();
    savedText_.clear();
    lastRun_.status = "built";
    lastRun_.text = "Added " + lastRun_.text.substr(lastRun_.text.find(':') + 2);
}

void StudioController::closePanel(bool keep) {
    if (keep) return;
    if (previewShown_) {
        scene_ = std::move(base_);
        base_ = Scene{};
        previewShown_ = false;
        instancesShown_.clear();
        previewRecords_.clear();
        refreshMesh();
    }
    restoreRecord(); // the previews' values are not kept either
    std::lock_guard<std::mutex> lock(mutex_);
    panel_ = PanelView{};
    rejected_.clear();
    refusal_.clear();
    lastRun_ = RunOutcome{};
    lastRun_.status = "cancelled";
    lastRun_.text = "Panel cancelled; nothing changed.";
}

void StudioController::answer(const StudioRequest &request) {
    if (request.placement) return switchPlacement(*request.placement);
    if (panel_.controls.empty()) return; // for a panel that has closed since
    if (request.live) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            liveChosen_ = *request.live;
        }
        if (*request.live && !previewShown_ && rejected_.empty()) preview(false);
        return;
    }
    if (request.instances) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            instancesOn_ = *request.instances;
        }
        // What is on screen shows what OK keeps: previewed again the new way.
        if (previewShown_ && rejected_.empty()) preview(false);
        return;
    }
    const PanelAnswer &a = request.answer;
    switch (a.kind) {
    case PanelAnswer::Kind::Set: applyEdit(setAction(a.label, a.value)); break;
    case PanelAnswer::Kind::Press: applyEdit(PanelAction{PanelAction::Kind::Press, a.label, ""}); break;
    case PanelAnswer::Kind::Confirm: commit(request.force); break;
    case PanelAnswer::Kind::Cancel: closePanel(false); break;
    }
}

// A preset from the page is a file of the program's own --preset/--save-preset form, so one saved
// here loads with `strewel --preset` and the other way round. A name is a plain file name.
HttpReply StudioController::presetAction(const std::string &action, const std::string &name) {
    if (panel_.controls.empty()) return refused(409, "open the settings panel first");
    bool plain = !name.empty() && name.size() <= 64 && name.front() != '.' &&
                 name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _.-") ==
                     std::string::npos;
    if (!plain) return refused(400, "a preset's name is letters, digits, spaces, '.', '_' and '-'");
    std::string path = (std::filesystem::path(setup_.presetFolder) / (name + ".json")).string();
    std::string error;
    if (action == "save") {
        for (const std::string &input : {setup_.input, setup_.output})
            if (!input.empty() && cli::sameFile(path, input))
                return refused(409, "will not write the preset over \"" + input + "\"");
        if (!cli::savePreset(path, defaults_, panel_, error, placement_)) return refused(500, error);
        return jsonReply(200, {{"ok", true}, {"text", "Saved the preset " + path}, {"path", path}});
    }
    std::vector<PanelAction> actions;
    cli::PlacementChoice placement; // a preset without the key is classic
    if (!cli::loadPreset(path, actions, error, &placement)) return refused(400, error);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        placement_ = placement;
    }
    for (const PanelAction &edit : actions) applyEdit(edit, false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!rejected_.empty()) return refused(400, "the preset's \"" + rejected_.front().label + "\" was refused");
    }
    if (liveNow()) preview(false);
    return jsonReply(200, {{"ok", true}, {"text", "Loaded the preset " + path}, {"path", path}});
}

std::vector<std::string> presetNames(const std::string &folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace strewel::studio
