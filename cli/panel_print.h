// The settings panel as text, for --show-panel.
#pragma once

#include "host/session/host_session.h"

#include <string>

namespace strewel::cli {

// A control's value with its unit: "25 %" for percent controls, "-9.9997°" for angles.
std::string valueWithUnit(const PanelControlView &control);

// The whole form: title, then one line per control in panel order (label, value, and for a
// greyed control the panel's text saying why), popup entries, and the dividers.
std::string formatPanel(const PanelView &form);

} // namespace strewel::cli
