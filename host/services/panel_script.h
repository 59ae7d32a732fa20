// The user's side of a posted panel, played from a script: edits and button presses.
#pragma once

#include "host/services/xpanel.h"

#include <string>

namespace strewel {

// Applies the actions in order, each seeing the form as the previous ones left it (a button's
// action may change values, and greyed states follow the values). Stops at the first action the
// form refuses and returns false with a message naming the control and the value.
bool playPanelScript(XPanel &panel, LWXPanelID handle, const PanelScript &script, std::string &error);

} // namespace strewel
