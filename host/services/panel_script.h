// The user's side of a posted panel, played from a script: edits and button presses.
#pragma once

#include "host/services/xpanel.h"

#include <string>

namespace strewel {

// Plays a batch of edits as a person filling in the form would, whatever order they were typed
// in: every action is applied in turn (a button's action may change values, so presses keep their
// place among the edits), and only then are the enable rules checked, once, on the final values:
// a value set on a control that those values still grey out is refused, naming the control that
// enables it. Every refusal is collected rather than stopping at the first, so one run tells the
// user every mistake; a refused action itself changes nothing. Returns false with the refusals,
// one a line, each naming the control and the value.
bool playPanelScript(XPanel &panel, LWXPanelID handle, const PanelScript &script, std::string &error);

// One action checked and applied at once, as an interactive panel takes the user's answers: a
// control greyed out at that moment is refused then. A refused action changes nothing.
bool applyPanelAction(XPanel &panel, LWXPanelID handle, const PanelAction &action, std::string &error);

// Why a control is greyed out, naming what enables it: "\"Y\" is greyed out until
// \"Independent Sizes\" is on (Size axes are linked)". Empty while it is enabled.
std::string greyedReason(const XPanel &panel, const PanelControl &c);

} // namespace strewel
