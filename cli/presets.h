// Panel values kept in a JSON file: an object of label -> value in the panel's units,
// in the panel's control order, so a preset reads like the panel and loads as a script.
#pragma once

#include "host/session/host_session.h"

#include <string>
#include <vector>

namespace strewel::cli {

// Reads a preset into Set actions, in the file's order. On failure returns false with `error`.
bool loadPreset(const std::string &path, std::vector<PanelAction> &actions, std::string &error);

// The values a preset keeps from a form: every enabled value control, in control order.
// Greyed controls are left out: they have no effect, and setting one is refused on loading.
std::vector<std::pair<std::string, std::string>> presetValues(const PanelView &form);

// Writes the form's values beside the target and renames the file into place, so an existing
// preset is either replaced whole or left as it was.
bool savePreset(const std::string &path, const PanelView &form, std::string &error);

} // namespace strewel::cli
