// The settings form as the user meets it: what the panel shows, and the edits and presses a user
// (or a script standing in for one) makes. The panel model and the session both speak in these.
#pragma once

#include <string>
#include <vector>

namespace strewel {

// One user action in the settings panel, applied in order while the panel is posted.
struct PanelAction {
    enum class Kind { Set, Press };
    Kind kind = Kind::Set;
    std::string label; // control label; case and spacing are ignored
    std::string value; // Set: a value in the panel's units (percent, degrees), or a popup entry text or index
    std::string origin{}; // where the user wrote it, put before its refusal ("preset rocks.json"); may be empty
};

// One answer of a user at an interactive panel (HostSession::panelUser).
struct PanelAnswer {
    enum class Kind { Set, Press, Confirm, Cancel };
    Kind kind = Kind::Cancel;
    std::string label; // Set and Press: the control, as PanelAction names it
    std::string value; // Set: as PanelAction takes it
};

struct PanelScript {
    std::vector<PanelAction> actions;
    bool cancel = false; // cancel the panel instead of confirming it
};

// The form as the panel shows it, in control order.
struct PanelControlView {
    unsigned long id = 0;
    std::string label;
    std::string controlClass; // "integer", "float", "percent", "angle", "iBoolean", "iPopChoice", "vButton"
    std::string dataType;     // "integer", "float", "vButton"
    // The value in the panel's units, as the user reads it: numbers with seven significant digits
    // ("25", "9.999705", "179.9947"), 1 or 0 for a boolean, a popup's entry text, "" for buttons.
    std::string valueText;
    bool enabled = true;
    std::string disabledText; // the enable rule's text while greyed
    bool dividerAfter = false;
    std::vector<std::string> popupEntries;
};

struct PanelView {
    std::string title;
    std::vector<PanelControlView> controls;
    const PanelControlView *find(const std::string &label) const; // label compared as the batch edits do
};

} // namespace strewel
