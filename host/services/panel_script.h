// The user's side of a posted panel, played from a script: edits and button presses.
#pragma once

#include "host/services/xpanel.h"

#include <string>

namespace strewel {

// Applies the actions in order, each seeing the form as the previous ones left it (a button's
// action may change values, and greyed states follow the values). Stops at the first action the
// form refuses and returns false with a message naming the control and the value.
bool playPanelScript(XPanel &panel, LWXPanelID handle, const PanelScript &script, std::string &error);

// One action of the script, checked exactly as playPanelScript checks it: an interactive panel
// applies the user's answers through this, one at a time. A refused action changes nothing.
bool applyPanelAction(XPanel &panel, LWXPanelID handle, const PanelAction &action, std::string &error);

} // namespace strewel
