// One host process's view of a command run: the scene, which layers are the
// foreground and the background, which services exist, and what the user
// would do in the settings panel. Tests and the strewel program drive a
// loaded plug-in through this.
//
// What the edit reports: `layer` in EDPointInfo and EDPolygonInfo is the layer's number as
// stored (user layer 1 is 0); counts and scans see the scene as it is, additions included,
// but a scan visits only the elements present when it started. New points and polygons go
// into the first foreground layer (made if the scene lacks it); a polygon's points must be
// points of that layer. pntVMap refuses a dimension other than the existing map's.
#pragma once

#include "host/api/clonesink.h"
#include "host/api/helperthreads.h"
#include "host/api/meshedit.h"
#include "host/api/module.h"
#include "host/api/parallelbuild.h"
#include "host/api/placement.h"
#include "host/api/services.h"
#include "host/edit/addition_estimate.h"
#include "host/edit/map_clash.h"
#include "host/scene/scene.h"
#include "host/services/panel_form.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace strewel {

class PluginModule;

struct HostMessage {
    enum class Kind { Info, Error, Warning };
    Kind kind = Kind::Info;
    std::string line1;
    std::string line2;
    bool hasLine2 = false;
};

struct MonitorEvent {
    enum class Kind { Create, Init, Step, Done, Destroy };
    Kind kind = Kind::Create;
    std::string title;   // Create: title; others: the monitor's title
    std::string caption; // Create only
    unsigned int value = 0; // Init: total; Step: increment (in the log: the increments' sum)
    unsigned int progress = 0; // steps so far
    unsigned int total = 0;
    unsigned int steps = 0; // Step: the calls it stands for (1 as heard; in the log, a whole run of them)
};

// One clone as the command reported it through the clone sink.
struct CloneRecord {
    int32_t index = 0;        // build order, from 0
    int32_t targetIndex = 0;  // the polygon's place among the run's usable polygons
    int polygonLayer = -1;    // the polygon's layer number as stored; -1 when the id named no polygon
    uint32_t polygonIndex = 0; // its index in that layer
    double position[3] = {0, 0, 0};
    double matrix[3][4] = {}; // row-major; the fourth column is the position
    bool instanceable = false;
    bool built = false; // the command was to add the clone's geometry
};

// The run's summary as the command reported it (see host/api/clonesink.h for each count).
struct RunSummary {
    bool reported = false;
    int32_t clonesAsked = 0;
    int32_t clonesPlaced = 0;
    int32_t instancesReported = 0;
    int32_t clonesBuilt = 0;
    double baseSpacing = 0.0;
    double finalSpacing = 0.0;
    int32_t clonesTakenUntested = 0;
    int32_t polygonsRejectedBySlope = 0;
    int64_t candidatesRejectedByDensity = 0;
    int64_t candidatesRejectedBySpacing = 0;
    // Counted by the host from the clones it heard of: clones standing on a polygon of fewer
    // than 3 points, which the command puts at the world origin.
    int64_t clonesOnSmallPolygons = 0;
    // Counted by the host from the clones' transforms: clones turned inside out (an odd number
    // of negative sizes), as a Size Variation above 100 % gives some.
    int64_t clonesInsideOut = 0;
};

// What an even placement reported achieving (see host/api/placement.h for each field).
struct PlacementReport {
    bool reported = false;
    StrewelPlacementSummary summary{};
};

// What happened to the last edit the command opened.
struct EditRecord {
    bool begun = false;
    bool ended = false;
    int doneCode = 0;
    bool kept = false;
    size_t pointsAdded = 0;
    size_t polygonsAdded = 0;
    bool abandoned = false; // ended by requestAbandon(), whatever code the command gave
    // An operation of the edit ran out of memory: from then on the edit applied nothing, and it
    // ended with EDERR_NOMEMORY (nothing kept), whatever code the command gave.
    bool outOfMemory = false;
    // Maps the command wrote with another number of values per point than the layer's map of
    // that name has: those values were not written.
    std::vector<MapClash> mapClashes;
    // A helper thread faulted the receiving layer's reserved room in ahead of the command (not
    // with STREWEL_THREADS=1, nor without an estimate worth it); the result is the same either way.
    bool faultedAhead = false;
    // Lanes of "Strewel Parallel Build" joined into the edit with something in them (0: every
    // addition came through the edit itself).
    size_t lanesJoined = 0;
};

class HostSession {
public:
    explicit HostSession(Scene &scene);
    ~HostSession();
    HostSession(const HostSession &) = delete;
    HostSession &operator=(const HostSession &) = delete;

    Scene &scene;
    std::vector<int> foreground{0}; // layer numbers as stored (user layer 1 is 0), in scan order
    std::vector<int> background{1};

    // Services the host offers; a test can withhold any of them.
    bool offerMessages = true;
    bool offerObjects = true;
    bool offerPanel = true;
    bool offerMonitor = true;
    // The clone sink is the exception: a host offers it only when it wants clone transforms.
    bool offerCloneSink = false;
    // Lets the command learn of requestAbandon() between the edit's operations (placement's tries,
    // say) and stop early; a run that is not abandoned is the same with or without it.
    bool offerRunControl = true;
    enum class CloneSinkMode { Both, Instances };
    CloneSinkMode cloneSinkMode = CloneSinkMode::Both; // Instances: no geometry for instanceable clones
    // In Instances mode, asked about each instanceable clone: false has the command build it as
    // geometry after all (a transform the output cannot hold). Unset: every one is kept.
    std::function<bool(const CloneRecord &)> acceptInstance;
    // False keeps only the summary (a long run whose records nobody reads).
    bool keepCloneRecords = true;
    bool beginGivesNull = false;
    // The placement service, offered only when a placement other than the command's own is
    // wanted: without it the command places as it always has.
    bool offerPlacement = false;
    int placementKind = PLACEMENT_CLASSIC;
    double minDistance = 0.0; // above 0: no two clones closer (even placement only)
    // "Strewel Parallel Build": lanes the command may fill on several threads, with the result
    // it builds alone. buildThreads above 0 caps the threads offered (the host's thread and up
    // to seven helpers where helpers are allowed, none with STREWEL_THREADS=1).
    bool offerParallelBuild = false;
    int buildThreads = 0;
    // "Strewel Helper Threads": the command's helper threads are the host's (host/runtime). With
    // lendHelperThreads false the service is offered but starts none, and the command works on
    // its own thread; the result is the same.
    bool offerHelperThreads = true;
    bool lendHelperThreads = true;

    // What the "user" does in the next posted panel.
    PanelScript panelScript;
    // Called after the script's actions, before the panel is confirmed (not when the script
    // cancels); returning false cancels the panel and `reason` becomes panelError. Used for budgets.
    std::function<bool(const PanelView &form, std::string &reason)> beforeConfirm;

    // An interactive panel. When set, post() asks it for the user's answers one at a time instead
    // of playing panelScript. It is called on the command's thread with the form as it stands and
    // why the previous answer was refused (empty when it was not), and may block until the user
    // answers. Sets and presses are checked as the script's actions are, and a refused one changes
    // nothing; a press runs the button's action before the next call, so the form passed then shows
    // what the action did. Confirm asks beforeConfirm, and a refusal keeps the panel open. The form
    // is recorded in panelAtPost and panelAtClose as for a script; panelError stays empty.
    std::function<PanelAnswer(const PanelView &form, const std::string &refusal)> panelUser;

    // Tells the command's open edit what the run is expected to add, so the receiving layer is
    // sized once before the command builds (call it from beforeConfirm, say). Without an open
    // edit it does nothing. The result does not depend on it, only the time and memory taken.
    void expectAdditions(const AdditionEstimate &estimate);

    // Asks the command's open edit to be abandoned; safe to call from any thread while run() is
    // running. From then on the host applies none of the edit's operations (additions give null,
    // scans end at once with EDERR_USERABORT) and the edit ends with EDERR_USERABORT whatever code
    // the command hands done(), so the object stays as it was. The request holds until the next run().
    void requestAbandon();
    bool abandonRequested() const;

    std::function<void(const HostMessage &)> onMessage;
    std::function<void(const MonitorEvent &)> onMonitor;

    // Runs the command once: the module's Activate with this host's lookup and begin function.
    // Returns Activate's result. An edit the command leaves open is abandoned (lastEdit.ended
    // stays false), since only done(0, ...) asks for changes to be kept.
    int run(PluginModule &module);

    // For tests that call parts of a plug-in directly rather than through run(): make this
    // session the one that the C entry points below serve (run() does it itself), then use
    // them as a command would.
    void makeCurrent();
    static void *globalLookup(const char *serviceName, int useMode);
    static MeshEditOp *beginEdit(int pointBufferSize, int polyBufferSize, int selectionMode);

    // Results of the last run.
    std::vector<HostMessage> messages;
    // Every monitor call in order, except that consecutive steps of one monitor are one record
    // (their count and the sum of their increments), so a run of a million clones logs a
    // handful of records, not a million. onMonitor hears each call.
    std::vector<MonitorEvent> monitorEvents;
    EditRecord lastEdit;
    bool panelPosted = false;
    PanelView panelAtPost;    // the form as it opened
    PanelView panelAtClose;   // the form after the script's actions
    std::string panelError;   // a refused action or a budget refusal; empty when none
    // What the clone sink heard, when offered: the clones in build order and the summary.
    std::vector<CloneRecord> cloneRecords;
    RunSummary runSummary;
    PlacementReport placementReport;
    // A record could not be stored (no memory): the list lacks it, and its clone was built as
    // geometry instead, so the result still holds every clone.
    bool cloneRecordsLost = false;
    // Helper threads the host lent the last run (counted as they start, from the command's threads).
    std::atomic<size_t> helperThreadsLent{0};
    // The form is recorded at every post: panelAtPost as it opened; panelAtClose only when the
    // script ran through and nothing refused it (empty otherwise).

    struct Impl;
    std::unique_ptr<Impl> impl;
};

// Selection helpers: in the given layers, a polygon becomes selected exactly when it matches (every
// polygon, or those with that surface or part name); polygons of other layers keep their flag.
// The by-name helpers return how many polygons are selected.
void selectAll(Scene &scene, const std::vector<int> &layers);
size_t selectBySurface(Scene &scene, const std::vector<int> &layers, const std::string &surface);
size_t selectByPart(Scene &scene, const std::vector<int> &layers, const std::string &part);

} // namespace strewel
