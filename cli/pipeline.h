// The steps that take a command line to a host session ready to run, shared by the strewel
// program and strewel studio so that both read, choose layers, select, check their targets and
// refuse oversized runs the same way. The steps take the settings from the options and every file
// they read or check, with its format, from the run's plan (run_plan.h). Each step either hands on
// what the next needs or gives a Stop: an exit status and one line for the user.
#pragma once

#include "cli/budget.h"
#include "cli/options.h"
#include "cli/run_plan.h"
#include "cli/step.h"
#include "host/loader/plugin_module.h"
#include "host/scene/scene.h"
#include "host/session/host_session.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace strewel::cli {

// Layers a --background file lends to the run. They are dropped again, and the surfaces they
// use brought over, before a result is written, so that it holds the input's layers only.
struct BorrowedBackground {
    std::shared_ptr<const Scene> file;  // null when the background is INPUT's own
    std::vector<int> fileLayers;        // stored numbers in that file
    std::vector<int> adoptedLayers;     // their stored numbers in the edited scene
};

// What the steps build up for a run.
struct Job {
    Scene scene;
    std::vector<int> foreground; // stored layer numbers
    std::vector<int> background; // stored layer numbers in `scene`
    BorrowedBackground borrowed;
    PanelScript script;
    BackgroundSize backgroundSize;
    PlacementChoice placement; // the preset's, with --placement and --min-distance over it
    std::string selectionRefusal; // held to be reported with the settings' mistakes
};

// INPUT and the --background file.
Step readInputs(const RunPlan &plan, Job &job);
// The layers the options name (or the defaults) in the plan's INPUT or --background file.
Step chooseLayers(const CliOptions &options, const RunPlan &plan, Job &job);
// A --select rule that picks nothing stops the run, or, with `holdRefusal`, is kept in the job
// (the whole foreground selected meanwhile) to be reported with every other mistake.
Step selectPolygons(const CliOptions &options, Job &job, bool holdRefusal = false);
// The plan's --preset file's values, then --set and --press in the order given.
Step buildScript(const CliOptions &options, const RunPlan &plan, Job &job);

// The output's format must be able to hold what the run starts from (polygon sizes, tag
// indexes): refused before any work rather than by the writer after all of it.
Step checkOutputFormat(const RunPlan &plan, const Job &job);

// Reading, layers, selection, the output format and the script in order: what both fronts do
// before they load the plug-in. The output file is checked apart: the program does it once every
// setting is accepted.
Step prepareJob(const CliOptions &options, const RunPlan &plan, Job &job, bool holdSelectionRefusal = false);

// Empty when a panel confirmed as `form` may build; otherwise why not. The point, memory and
// placement-tries limits come first (unless the user has knowingly allowed a run above them), then what the first foreground
// layer `target` can index, which no one can allow. A form without a readable "Number of
// Clones" is let through: the command itself refuses it.
std::string runRefusal(const PanelView &form, const BackgroundSize &background, const Layer &target,
                       uint64_t maxPoints, bool aboveLimitAllowed,
                       uint64_t maxMegabytes = kDefaultMaxMegabytes, uint64_t maxTries = kDefaultMaxTries,
                       bool evenPlacement = false);

// Empty when the output's format can index what a panel confirmed as `form` gives `target`
// (an LWO layer holds at most 2^24 points and polygons); otherwise why the run is refused.
std::string formatRefusal(const PanelView &form, const BackgroundSize &background, const Layer &target,
                          ObjectFormat format);

// Takes the borrowed layers out of `scene` and brings in their surfaces' descriptions.
void returnBorrowedLayers(Scene &scene, const BorrowedBackground &borrowed);

} // namespace strewel::cli
