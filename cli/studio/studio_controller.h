// The studio's model: the object, its undo history, the loaded plug-in and the command's thread,
// and the state the page follows. HTTP handlers call api(); everything that touches the object
// runs on the command's thread, reached through a RequestQueue.
//
// The page learns what happens by long-polling "state": the call returns as soon as the state's
// version passes the one the page has seen (or after a while with the same state), so progress,
// the panel and messages reach it without a stream of its own.
#pragma once

#include "cli/budget.h"
#include "cli/instances.h"
#include "cli/pipeline.h"
#include "cli/studio/http_types.h"
#include "cli/studio/request_queue.h"
#include "host/loader/plugin_module.h"
#include "host/scene/scene.h"
#include "host/session/host_session.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace strewel::studio {

struct StudioSetup {
    std::string input;
    std::string output;             // empty: Save only offers downloads
    // --force: Save may replace a file at OUTPUT it did not write. Without it Save replaces only
    // what an earlier Save wrote, never a file that appeared at OUTPUT after the studio started.
    bool replaceOutput = false;
    std::vector<int> foreground{0}; // stored layer numbers
    std::vector<int> background{1};
    uint64_t maxPoints = 20000000;  // a run adding more points asks first
    uint64_t maxTries = cli::kDefaultMaxTries; // so does one whose placement could draw more candidates
    // Above this many points of clones the view draws every n-th clone only, and says so.
    uint64_t viewPointBudget = 1000000;
    int longPollMs = 10000;
    std::string presetFolder = "."; // where the page's presets are saved and listed
    std::vector<cli::SelectRule> selection; // the --select rules the scene was selected by
    cli::BorrowedBackground borrowed; // layers lent by a --background file, left out of what is saved
    // --preset and --set values, applied to the panel when it first opens, as the program does.
    std::vector<PanelAction> openingScript;
    // --instances: the page's Instances switch starts on, so that OK keeps the clones that can be
    // instances as transforms, and Save and Download write them as the program's --instances does;
    // --instances-table: Save writes them as a table too.
    bool instances = false;
    std::string instancesTable;
    // --placement and --min-distance (or the --preset's keys): the placement the runs start with.
    cli::PlacementChoice placement;
};

// The *.json files of a folder by name, sorted.
std::vector<std::string> presetNames(const std::string &folder);

class StudioController {
public:
    // `scene` has its foreground selection made already.
    StudioController(StudioSetup setup, Scene scene, std::unique_ptr<PluginModule> module);
    ~StudioController();
    StudioController(const StudioController &) = delete;
    StudioController &operator=(const StudioController &) = delete;

    // Plays the command line's --preset and --set values into the panel once, before start(), and
    // gives why the panel refused one (empty when it took them all), as the program refuses them.
    std::string checkOpeningScript();
    void start(); // starts the command's thread
    // Cancels an open panel, abandons a build, ends the command's thread and wakes every poll.
    void stop();

    // Endpoints (below /TOKEN/api/):
    //   GET state?since=V   the state as JSON once its version passes V
    //   GET mesh            the view's triangles (mesh_view.h), its version in X-Mesh-Version
    //   GET instances?version=V  the instances of mesh version V: 12 float32 a clone, the 3x4
    //                       matrix row by row taking the background's points to the clone's
    //   GET weights?map=NAME&version=V   the weight map's values at the foreground's vertices
    //                       of mesh version V (float32 each, mesh_view.h); 409 once the mesh moved on
    //   POST run            opens the settings panel on the object as it is
    //   POST panel          {"kind":"set"|"press"|"confirm"|"cancel"|"live", "label", "value", "force"}
    //                       while the panel is open; with Live on, each accepted change previews
    //   POST abandon        abandons the build under way
    //   POST undo           back to the object before the last run that changed it
    //   POST save           writes OUTPUT
    //   GET download?format=lwo|obj|glb   the object as a file (the preview while the panel is open)
    //   POST select         {"surfaces": [NAME, ...], "parts": [NAME, ...]} selects the foreground
    //                       polygons of those surfaces and parts (none: every polygon), the rule
    //                       of --select surface:NAME and part:NAME
    //   GET controls        what each panel control does, as `strewel controls --json` gives it
    //   GET presets         the presets folder and the names in it
    //   POST preset         {"action":"save"|"load", "name"} while the panel is open: the panel's
    //                       values as a preset file of the program's --preset/--save-preset form
    HttpReply api(const std::string &endpoint, const HttpRequest &request);

    // The state as JSON once its version passes `since`, or after `timeoutMs` as it is; at once
    // when kHeldPolls are waiting already.
    std::string waitForState(uint64_t since, int timeoutMs);
    static const int kHeldPolls = 6;

private:
    enum class Phase { Idle, Panel, Running, Busy };

    struct MonitorBar {
        std::string title, caption;
        unsigned int progress = 0, total = 0;
        bool active = false;
    };
    struct Note {
        uint64_t id = 0;
        HostMessage message;
    };
    struct RunOutcome {
        std::string status; // "", "built", "cancelled", "abandoned", "error"
        std::string text;
        uint64_t clones = 0, points = 0, polygons = 0;
        std::string summary; // what placement went through (cli::summaryText); empty when not built
    };

    // ---- on the command's thread
    void workerLoop();
    void openPanel();
    void answer(const StudioRequest &request);
    // The page's placement switch: the next runs place this way (studio_placement.cpp).
    void switchPlacement(const cli::PlacementChoice &choice);
    // Runs the command on the object as it was when the panel opened, with `script` played in
    // its panel: confirmed (a preview) when `build`, cancelled (a check of the values) otherwise.
    struct Trial {
        bool accepted = false;   // the panel took every value
        bool built = false;      // the command built a result, now in scene_
        bool abandoned = false;
        std::string refusal;     // why a value or the run was refused
        bool overLimit = false;  // refused for the point limit only: the user may allow it
        PanelView form;          // the form as the script left it
        RunOutcome outcome;
    };
    // How a run treats the clones that can be instances. View: taken as transforms
    // (instancesShown_) and not built, for the view only (OK builds them). Keep: taken by the
    // program's --instances rule, to be kept as instances by OK (previewRecords_ too).
    enum class InstanceUse { None, View, Keep };
    Trial trial(const std::vector<PanelAction> &script, bool build, bool aboveLimitAllowed,
                InstanceUse instances = InstanceUse::None);
    std::vector<PanelAction> editScript() const;
    void applyEdit(const PanelAction &edit, bool previewAfter = true);
    HttpReply presetAction(const std::string &action, const std::string &name);
    HttpReply select(const std::vector<cli::SelectRule> &rules);
    // A preview too big for the view to draw as geometry is built as instances where the values
    // allow; OK builds it again as the command does (bakeOnly).
    void preview(bool aboveLimitAllowed, bool bakeOnly = false);
    void commit(bool aboveLimitAllowed);
    void closePanel(bool keep);
    // The command's settings record as the confirmed runs leave it (studio_record.cpp).
    void noteConfirmed(const std::vector<PanelAction> &script, const PanelView &form);
    void restoreRecord(); // back to keptSteps_, by runs the host gives up once confirmed
    bool liveNow() const;
    RunOutcome judge(const HostSession &session, int result) const;
    void undo();
    HttpReply save();
    HttpReply download(const std::string &format);
    bool writeResult(const std::string &path, ObjectFormat format, std::string &error) const;
    // The clones kept as instances (and the preview's, while it is shown), as the program's
    // collector holds them for a file in glTF's frame (`gltfFrame`) or LightWave's.
    cli::InstanceCollector keptCollector() const;
    void refreshMesh();
    void onMonitor(const MonitorEvent &event);
    void onMessage(const HostMessage &message);

    // ---- shared; callers hold mutex_
    void publish(); // bumps the version and wakes the polls
    std::string stateJson() const;

    HttpReply submit(StudioRequest request, Phase needed, Phase next);
    HttpReply waitForReply(std::shared_ptr<std::promise<HttpReply>> reply);
    HttpReply answerPanel(const HttpRequest &request);
    HttpReply abandon();

    // Owned by the command's thread once start() has run.
    StudioSetup setup_;
    cli::RunPlan saves_; // what Save writes: OUTPUT and the instance table, with their formats
    Scene scene_;
    std::vector<Scene> history_; // the object before each run that changed it
    std::unique_ptr<PluginModule> module_;
    cli::BackgroundSize backgroundSize_;
    size_t firstClonePolygon_ = 0;
    bool quitting_ = false;
    // The bar the command steps and the percent the state shows of it: a step that leaves the
    // percent as it is changes nothing the page sees, and is let go without taking the lock.
    struct SteppedBar {
        bool known = false;
        std::string title;
        uint64_t percent = 0;
        std::chrono::steady_clock::time_point published; // when a step last published
    };
    static constexpr std::chrono::milliseconds kStepPublishGap{33};
    SteppedBar stepped_;
    // The panel as the page edits it: the object as it was when it opened (each preview starts
    // from it), the form as it opened and as the edits left it, and the labels the user changed
    // (set again, in control order, at every run; untouched values are never written back, since
    // the panel's text of a value is not always the value).
    Scene base_;
    PanelView opened_;
    std::vector<std::string> touched_;
    bool previewShown_ = false; // scene_ holds the result of the current values
    // The clones of the preview on screen kept as transforms, not in scene_: 12 floats each, the
    // 3x4 matrix row by row that takes the background's points to the clone's.
    std::vector<float> instancesShown_;
    std::vector<CloneRecord> previewRecords_; // the preview's instances, when OK is to keep them
    // Clones kept as instances (Instances on at OK), part of the object beside scene_, and
    // what they were before each run that changed the object (beside history_).
    std::vector<CloneRecord> keptInstances_;
    std::vector<std::vector<CloneRecord>> instanceHistory_;
    bool firstOpen_ = true;     // the command line's --preset and --set apply to the first panel
    PanelView defaults_;        // the form as the freshly loaded command first opened it: a preset
                                // keeps what differs from it, as the program's --save-preset does
    // The command takes the panel's values at every confirmed run, previews too. The scripts that
    // take a reset panel to what it holds now, each step in a run of its own, and to what the next
    // panel is to open with: the last OK's values, or the command line's until an OK.
    std::vector<std::vector<PanelAction>> recordSteps_, keptSteps_;

    RequestQueue queue_;
    std::thread worker_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t version_ = 1;
    int heldPolls_ = 0;
    bool stopping_ = false;
    Phase phase_ = Phase::Idle;
    HostSession *running_ = nullptr; // the session of the run under way, for abandon
    bool building_ = false; // the panel is confirmed and the run goes on: it may be abandoned
    bool abandoning_ = false;
    PanelView panel_;          // the form as the page shows it
    std::string refusal_;
    struct Rejection {
        std::string label, value, reason;
    };
    std::vector<Rejection> rejected_; // values the panel refused and the user has not corrected: OK waits
    bool overLimit_ = false;          // the last run was refused for the point limit only
    std::optional<bool> liveChosen_;  // the user's Live switch; unset: on
    bool instancesOn_ = false;        // the page's Instances switch (from --instances at first)
    cli::PlacementChoice placement_;  // what the runs place by; written on the command's thread, under the lock
    bool previewing_ = false;         // a preview build is under way: a new edit abandons it
    bool committing_ = false;         // OK is building what it keeps
    std::vector<MonitorBar> monitors_;
    std::deque<Note> notes_;
    uint64_t nextNoteId_ = 1;
    RunOutcome lastRun_;
    size_t undoDepth_ = 0;
    uint64_t meshVersion_ = 0;
    std::shared_ptr<const std::string> mesh_;
    // The mesh before, once nothing sends it any more: the next mesh is written into its memory
    // (command's thread only).
    std::string spareMesh_;
    std::shared_ptr<const std::string> instances_; // instancesShown_ as bytes, with the mesh
    // The foreground's weight maps by name: each map's values at the mesh's foreground vertices.
    std::shared_ptr<const std::map<std::string, std::string>> weights_;
    std::vector<std::string> weightMaps_;
    // Where the last preview's time went on this side, from its request's arrival to the mesh
    // being ready to fetch, for the page's record (state "timing"): the wait in the queue (behind
    // a run being given up, say), the check of the values, the build, and the encode of the mesh.
    struct PreviewTiming {
        double queuedMs = 0, checkMs = 0, buildMs = 0, encodeMs = 0, totalMs = 0;
        uint64_t meshVersion = 0; // the mesh these times made
    };
    static double msSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    PreviewTiming timing_;     // the one being timed (command's thread)
    std::chrono::steady_clock::time_point timingStart_;
    PreviewTiming lastTiming_; // the last one done (under the lock)
    struct Shown {
        uint64_t points = 0, polygons = 0, clones = 0;
        uint64_t drawnClones = 0; // fewer than clones above the view's point budget
        uint64_t instances = 0;   // clones drawn as instances of the background, among clones
        uint64_t stride = 1;      // every stride-th clone is drawn
    } shown_; // the object on screen, for the page's statistics line
    std::vector<std::string> surfaceNames_; // the foreground's surfaces and parts, for the page's lists
    std::vector<std::string> partNames_;
    std::vector<cli::SelectRule> selection_; // the selection rules in force (none: all polygons)
    std::string savedText_;
    uint64_t savedMeshVersion_ = 0; // the object on screen is saved when this is meshVersion_
    bool wroteOutput_ = false;      // a Save has put OUTPUT in place (command's thread only)
};

} // namespace strewel::studio
