// The "LWXPanel" form model: controls, their values, and what the hints say about them.
//
// A form is built only from what the plug-in hands over (control table, data
// description, hint list); nothing about any particular plug-in is known here.
// Values are kept by data type, bit for bit as set: the panel's units (percent,
// degrees) exist only in what it shows and in what the user types.
#pragma once

#include "host/api/services.h"
#include "host/services/panel_form.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace strewel {

struct PanelControl {
    unsigned long id = 0;
    std::string label;
    std::string controlClass;
    std::string dataType;
    int32_t intValue = 0;
    double realValue = 0.0;
    bool dividerAfter = false;
    std::vector<std::string> popupEntries;
    LWXPanelBtnClickFunc *action = nullptr;
    // Greyed while any of these controls holds 0; the text says why.
    struct EnableRule {
        unsigned long controller = 0;
        std::string text;
    };
    std::vector<EnableRule> enableRules;

    enum class Kind { None, Integer, Real };
    Kind kind() const;
};

class XPanel {
public:
    explicit XPanel(const LWXPanelControl *controls);

    void describe(const LWXPanelDataDesc *data);
    void hint(const LWXPanelHint *hints);
    // Pointer to the stored value (int32_t or double), null for a button or an unknown id.
    void *get(unsigned long id);
    void set(unsigned long id, const void *value);

    PanelControl *control(unsigned long id);
    const PanelControl *control(unsigned long id) const;
    // The first control whose label matches ignoring case and spaces.
    PanelControl *controlByLabel(const std::string &label);
    // False while an enable rule greys the control out; `why` gets the rule's text.
    bool enabled(const PanelControl &c, std::string *why = nullptr) const;
    // The controller whose 0 greys the control out (the first such rule), or null while enabled.
    const PanelControl *greyedBy(const PanelControl &c, std::string *why = nullptr) const;
    std::string valueText(const PanelControl &c) const;
    PanelView view() const;

    std::string title;
    std::vector<PanelControl> controls;
    // Set while post runs; a destroy then waits for post to return.
    bool posting = false;
    bool destroyRequested = false;

private:
    std::unordered_map<unsigned long, size_t> indexOf_;
};

} // namespace strewel
