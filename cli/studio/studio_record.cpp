// What the command holds for the next panel. The command keeps one settings record while it is
// loaded and takes the panel's values into it whenever its panel is confirmed, so every preview
// (a confirmed run whose edit is then undone) writes the record too. After Cancel the next panel
// must open as though nothing had been previewed: with what the last OK kept, or else with the
// command line's --preset and --set values.
//
// Only the command writes its record, and a value's text in the panel is rounded, so typing the
// kept values back would not give their bits. The history gives them exactly: "Reset Values" puts
// back the defaults the command loads with, and each confirmed script sets its values from the same
// texts whatever the panel held before. So the studio keeps the scripts confirmed since the command
// was loaded, as steps, and Cancel plays the kept steps again, each in a run of its own whose panel
// is confirmed and which the host then gives up at once: the command takes the values, finds its
// scans stopped and ends its edit untouched, before it collects, places or builds anything.
//
// Scripts are merged into one step where one panel takes them together. A panel refuses a value
// that its final values leave greyed out, so a script that greys a value an earlier one set
// (Slope Angle Limits turned off after a Min Slope Angle was typed) starts a step of its own.
#include "cli/studio/studio_controller.h"

#include <algorithm>

namespace strewel::studio {

namespace {

bool sameStep(const std::vector<PanelAction> &a, const std::vector<PanelAction> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const PanelAction &x, const PanelAction &y) {
        return x.kind == y.kind && x.label == y.label && x.value == y.value;
    });
}

bool sameSteps(const std::vector<std::vector<PanelAction>> &a, const std::vector<std::vector<PanelAction>> &b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), sameStep);
}

} // namespace

// `script` holds sets only (editScript), confirmed with `form` as the panel closed.
void StudioController::noteConfirmed(const std::vector<PanelAction> &script, const PanelView &form) {
    if (script.empty()) return; // the record takes back the very values it gave the panel
    bool merges = !recordSteps_.empty();
    if (merges)
        for (const PanelAction &earlier : recordSteps_.back()) {
            bool setAgain = std::any_of(script.begin(), script.end(),
                                        [&](const PanelAction &a) { return a.label == earlier.label; });
            const PanelControlView *control = form.find(earlier.label);
            if (!setAgain && (!control || !control->enabled)) merges = false;
        }
    if (!merges) recordSteps_.emplace_back();
    std::vector<PanelAction> &step = recordSteps_.back();
    for (const PanelAction &action : script) {
        auto same = std::find_if(step.begin(), step.end(), [&](const PanelAction &a) { return a.label == action.label; });
        if (same != step.end())
            *same = action;
        else
            step.push_back(action);
    }
}

void StudioController::restoreRecord() {
    if (sameSteps(recordSteps_, keptSteps_)) return;
    std::vector<std::vector<PanelAction>> restored;
    bool confirmedAny = false;
    std::string failure;
    size_t runs = std::max<size_t>(keptSteps_.size(), 1); // no step: the defaults
    for (size_t i = 0; i < runs && failure.empty(); ++i) {
        PanelScript script;
        if (i == 0) script.actions.push_back(PanelAction{PanelAction::Kind::Press, "Reset Values", ""});
        if (i < keptSteps_.size()) script.actions.insert(script.actions.end(), keptSteps_[i].begin(), keptSteps_[i].end());
        // On the object as it is: the abandoned edit applies nothing to it, and what the command
        // says of its stopped run (no polygon to clone on) is not the user's to read.
        HostSession session(scene_);
        session.foreground = setup_.foreground;
        session.background = setup_.background;
        session.panelScript = std::move(script);
        session.beforeConfirm = [&session](const PanelView &, std::string &) {
            session.requestAbandon();
            return true;
        };
        session.run(*module_);
        if (session.panelAtClose.controls.empty()) {
            failure = session.panelError.empty() ? "the command did not take them" : session.panelError;
            break;
        }
        confirmedAny = true;
        if (i < keptSteps_.size()) restored.push_back(keptSteps_[i]);
    }
    if (confirmedAny) recordSteps_ = std::move(restored);
    if (!failure.empty()) {
        HostMessage note;
        note.kind = HostMessage::Kind::Warning;
        note.line1 = "The next panel may not open with the values of the last OK:";
        note.line2 = failure;
        note.hasLine2 = true;
        onMessage(note);
    }
}

} // namespace strewel::studio
