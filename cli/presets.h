// Panel values kept in a JSON file: an object of label -> value in the panel's units,
// in the panel's control order, so a preset reads like the panel and loads as a script.
#pragma once

#include "cli/placement_choice.h"
#include "host/session/host_session.h"

#include <string>
#include <vector>

namespace strewel::cli {

// Reads a preset into Set actions, in the file's order. On failure returns false with `error`.
// The keys "placement" and "min distance" are no panel labels: they go into `placement` (a
// preset without them is classic), and are refused where `placement` is null.
bool loadPreset(const std::string &path, std::vector<PanelAction> &actions, std::string &error,
                PlacementChoice *placement = nullptr);

// The values a preset keeps: those of `confirmed` that read differently from `opened`, the
// form as it opened, in control order. The panel shows six digits, so writing an untouched
// value back (a default rotation of 3.1415/18 radians shows as 9.99974 degrees) would change
// it on loading; every run opens on a freshly loaded module, so leaving it out loads it
// exactly. Greyed controls are left out too: they have no effect, and setting one is refused.
std::vector<std::pair<std::string, std::string>> presetValues(const PanelView &opened, const PanelView &confirmed);

// Writes the values beside the target and renames the file into place, so an existing
// preset is either replaced whole or left as it was.
// An even placement is kept under "placement" (and "min distance"), after the panel's values.
bool savePreset(const std::string &path, const PanelView &opened, const PanelView &confirmed, std::string &error,
                const PlacementChoice &placement = PlacementChoice());

} // namespace strewel::cli
