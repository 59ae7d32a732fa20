// What the user asked for on the command line, parsed and checked for shape only:
// whether the files, layers and labels exist is found out later, against the objects.
#pragma once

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
    std::vector<int> foreground{1};
    std::vector<int> background{2};
    bool backgroundGiven = false;

    std::vector<SelectRule> selection; // empty: all of the foreground
    // --set and --press in the order they were given on the command line.
    std::vector<PanelAction> panelActions;
    bool cancel = false;
    bool showPanel = false;
    bool force = false;
    uint64_t maxPoints = 20000000;
};

struct ParseResult {
    std::optional<int> exitNow; // set when the program ends here (help shown, or a usage error)
    CliOptions options;
};

ParseResult parseOptions(int argc, char **argv);

} // namespace strewel::cli
