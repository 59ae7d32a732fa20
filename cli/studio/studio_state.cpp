// The state the page follows: built as JSON under the lock, handed out by long-poll.
#include "cli/studio/studio_controller.h"

#include "cli/studio/studio_json.h"

#include <chrono>

namespace strewel::studio {

namespace {

using nlohmann::json;

// Flattens the panel into plain JSON, keeping the controls in the view's order.
json panelJson(const PanelView &view) {
    // Starts as an explicit array so that a panel without controls gives [] in the JSON; a default
    // json value would stay null. The lists in stateJson start this way for the same reason.
    json controls = json::array();
    for (const PanelControlView &c : view.controls)
        controls.push_back({{"id", c.id},
                            {"label", c.label},
                            {"controlClass", c.controlClass},
                            {"dataType", c.dataType},
                            {"value", c.valueText},
                            {"enabled", c.enabled},
                            {"disabledText", c.disabledText},
                            {"dividerAfter", c.dividerAfter},
                            {"entries", c.popupEntries}});
    return {{"title", view.title}, {"controls", controls}};
}

// Picks the rules of one kind out of the mixed selection list, in rule order; a name given by two
// rules appears twice.
std::vector<std::string> selectedNames(const std::vector<cli::SelectRule> &rules, cli::SelectRule::By by) {
    std::vector<std::string> names;
    for (const cli::SelectRule &rule : rules)
        if (rule.by == by) names.push_back(rule.name);
    return names;
}

// Every kind other than Error and Warning goes out as "info", so a new kind needs its own case to
// be told apart.
const char *kindName(HostMessage::Kind kind) {
    switch (kind) {
    case HostMessage::Kind::Error: return "error";
    case HostMessage::Kind::Warning: return "warning";
    default: return "info";
    }
}

} // namespace

// Call with mutex_ held and after the fields are changed, as switchPlacement does: waitForState
// tests version_ under that mutex, so a woken poll then sees the new number and the new values
// together.
void StudioController::publish() {
    ++version_;
    changed_.notify_all();
}

// Takes no lock itself: waitForState calls it with mutex_ held, and locking that std::mutex again
// on the same thread would deadlock. "savedNow" holds only while the mesh is the one last saved:
// saved at mesh version 7, it turns false once meshVersion_ is 8.
std::string StudioController::stateJson() const {
    json state = {{"version", version_},
                  {"phase", phaseName(int(phase_))},
                  {"stopping", stopping_},
                  {"input", setup_.input},
                  {"output", setup_.output},
                  {"limit", setup_.maxPoints},
                  {"background", {{"points", backgroundSize_.points}, {"polygons", backgroundSize_.polygons}}},
                  {"meshVersion", meshVersion_},
                  {"surfaces", surfaceNames_},
                  {"weightMaps", weightMaps_},
                  {"parts", partNames_},
                  {"selectedSurfaces", selectedNames(selection_, cli::SelectRule::By::Surface)},
                  {"selectedParts", selectedNames(selection_, cli::SelectRule::By::Part)},
                  {"shown",
                   {{"points", shown_.points},
                    {"polygons", shown_.polygons},
                    {"clones", shown_.clones},
                    {"drawnClones", shown_.drawnClones},
                    {"instances", shown_.instances},
                    {"stride", shown_.stride},
                    {"pointBudget", setup_.viewPointBudget}}},
                  {"instancesOn", instancesOn_},
                  {"keptInstances", keptInstances_.size()},
                  {"instancesTable", setup_.instancesTable},
                  {"undoDepth", undoDepth_},
                  {"building", building_},
                  {"abandoning", abandoning_},
                  {"saved", savedText_},
                  {"savedNow", !savedText_.empty() && savedMeshVersion_ == meshVersion_},
                  {"previewing", previewing_},
                  {"committing", committing_},
                  {"lastRun",
                   {{"status", lastRun_.status},
                    {"text", lastRun_.text},
                    {"clones", lastRun_.clones},
                    {"points", lastRun_.points},
                    {"polygons", lastRun_.polygons},
                    {"summary", lastRun_.summary}}}};
    json bars = json::array();
    for (const MonitorBar &bar : monitors_)
        bars.push_back({{"title", bar.title},
                        {"caption", bar.caption},
                        {"progress", bar.progress},
                        {"total", bar.total},
                        {"active", bar.active}});
    state["monitors"] = bars;
    state["timing"] = {{"queuedMs", lastTiming_.queuedMs}, {"checkMs", lastTiming_.checkMs},
                       {"buildMs", lastTiming_.buildMs},   {"encodeMs", lastTiming_.encodeMs},
                       {"totalMs", lastTiming_.totalMs},   {"meshVersion", lastTiming_.meshVersion}};
    state["placement"] = {{"kind", cli::placementName(placement_)}, {"minDistance", placement_.minDistance}};
    // A message without a second line sends null for "line2", which keeps it distinct from a
    // second line that is empty.
    json notes = json::array();
    for (const Note &n : notes_)
        notes.push_back({{"id", n.id},
                         {"kind", kindName(n.message.kind)},
                         {"line1", n.message.line1},
                         {"line2", n.message.hasLine2 ? json(n.message.line2) : json(nullptr)}});
    state["messages"] = notes;
    // With no controls in the panel, the keys set in this block are absent from the state rather
    // than empty.
    if (!panel_.controls.empty()) {
        state["panel"] = panelJson(panel_);
        state["refusal"] = refusal_;
        state["overLimit"] = overLimit_;
        // Runs under mutex_ here, so liveNow must not lock it.
        state["live"] = liveNow();
        json rejected = json::array();
        for (const Rejection &r : rejected_)
            rejected.push_back({{"label", r.label}, {"value", r.value}, {"reason", r.reason}});
        state["rejected"] = rejected;
        int64_t clones = 0;
        // When no clone count can be had from the form, "estimate" is left out.
        if (cli::clonesInForm(panel_, clones)) {
            cli::RunEstimate e = cli::estimateRun(backgroundSize_, clones);
            // Clones kept as instances add no points: the limit does not weigh them.
            bool asInstances = instancesOn_ && cli::formMakesInstances(panel_);
            // This "overLimit" is worked out from the form as it stands, apart from the stored
            // overLimit_ above. The limit itself is still allowed: with maxPoints 1000, 1000
            // points pass and 1001 are over.
            state["estimate"] = {{"clones", e.clones},
                                 {"points", e.points},
                                 {"polygons", e.polygons},
                                 {"megabytes", e.megabytes},
                                 {"text", cli::describeEstimate(e, backgroundSize_)},
                                 {"asInstances", asInstances},
                                 {"overLimit", !asInstances && e.points > setup_.maxPoints}};
        }
    }
    return state.dump();
}

// Long-poll: returns at once when the state is newer than `since`, otherwise waits for a publish,
// a stop or the timeout. With since 5 and version_ 8 the caller gets version 8 straight away and
// never sees 6 or 7. After a timeout the version may be unchanged.
std::string StudioController::waitForState(uint64_t since, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // At most kHeldPolls calls wait at a time; one more is answered immediately, even with nothing
    // new.
    if (heldPolls_ >= kHeldPolls) return stateJson();
    ++heldPolls_;
    // The wait releases mutex_, so other threads can publish or join the wait meanwhile, and holds
    // it again on return, which keeps the count and the state below consistent. Once stopping_ is
    // set, no poll waits here.
    changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return version_ > since || stopping_; });
    --heldPolls_;
    return stateJson();
}

} // namespace strewel::studio
