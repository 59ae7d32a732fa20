// What the user asked for on the command line, parsed and checked for shape only:
// whether the files, layers and labels exist is found out later, against the objects.
#pragma once

#include "cli/budget.h"
#include "cli/placement_choice.h"
#include "cli/run_plan.h"
#include "host/session/host_session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strewel::cli {

// Which foreground polygons to select: every one, or those of one surface or part name.
struct SelectRule {
    enum class By { Surface, Part };
    By by = By::Surface;
    std::string name;
};

struct CliOptions {
    std::string input;
    std::string output;
    std::string backgroundFile; // empty: the background comes from INPUT's own layers
    std::string pluginPath;     // empty: strewel.p next to the program
    std::string presetFile;
    std::string savePresetFile;

    // Layers as Modeler numbers them (1 is stored as 0), in scan order.
    // Without --fg, the lowest-numbered layer with geometry; without --bg, the next layer above
    // the foreground that has geometry (with --background, every layer of that file that has).
    std::vector<int> foreground{1};
    std::vector<int> background{2};
    bool foregroundGiven = false;
    bool backgroundGiven = false;

    std::vector<SelectRule> selection; // empty: all of the foreground
    // --set and --press in the order they were given on the command line.
    std::vector<PanelAction> panelActions;
    bool cancel = false;
    bool showPanel = false;
    bool force = false;
    uint64_t maxPoints = 20000000;
    uint64_t maxMegabytes = kDefaultMaxMegabytes; // what the run's new geometry may take in memory
    uint64_t maxTries = kDefaultMaxTries;         // placement's candidates at worst
    int port = 0; // strewel studio: the port of 127.0.0.1 to listen on (0: a free one)
    // Clones kept as transforms of one copy of the background (glb only), and/or written as a
    // table beside the output (CSV or JSON by the table's extension; implies instances).
    bool instances = false;
    std::string instancesTable;
    // --placement and --min-distance; a preset's keys count only where these were not given.
    PlacementChoice placement;
    bool placementGiven = false;
    bool minDistanceGiven = false;
};

struct ParseResult {
    std::optional<int> exitNow; // set when the program ends here (help shown, or a usage error)
    CliOptions options;
    RunPlan plan; // what the run reads and writes, made once as the options are read
};

// Which front end the command line is for. strewel studio takes the program's options with the
// same meaning and the same refusals, leaves out those that answer the panel for the user
// (--cancel, --show-panel, --save-preset), makes OUTPUT optional (Save writes it) and adds --port.
enum class Front { Program, Studio };

// argv[0] is the program's (or, for the studio, "studio").
ParseResult parseOptions(int argc, char **argv, Front front = Front::Program);

} // namespace strewel::cli
