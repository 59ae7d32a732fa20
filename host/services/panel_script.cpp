#include "host/services/panel_script.h"

#include "host/services/panel_units.h"

namespace strewel {

namespace {

std::string quoted(const std::string &s) { return "\"" + s + "\""; }

bool popupIndex(const PanelControl &c, const std::string &value, int32_t &index) {
    // An entry's own text wins over reading the value as a position: a map may be named "2".
    for (size_t i = 0; i < c.popupEntries.size(); ++i)
        if (c.popupEntries[i] == value) {
            index = int32_t(i);
            return true;
        }
    int32_t i = 0;
    if (panel_units::parseInt32(value, i) != panel_units::IntParse::Ok) return false;
    if (i < 0 || size_t(i) >= c.popupEntries.size()) return false;
    index = i;
    return true;
}

// The typed text as the value the form stores, or false with the reason.
bool typedValue(const PanelControl &c, const std::string &value, int32_t &intValue, double &realValue,
                std::string &error) {
    using namespace panel_units;
    std::string who = quoted(c.label);
    if (c.kind() == PanelControl::Kind::Integer) {
        if (c.controlClass == "iBoolean") {
            if (parseBoolean(value, intValue)) return true;
            error = who + " is on or off; " + quoted(value) + " is neither";
            return false;
        }
        if (c.controlClass == "iPopChoice") {
            if (popupIndex(c, value, intValue)) return true;
            error = who + " has no entry " + quoted(value);
            return false;
        }
        switch (parseInt32(value, intValue)) {
        case IntParse::Ok: return true;
        case IntParse::OutOfRange: error = who + " cannot hold " + quoted(value) + ": out of range"; return false;
        default: error = who + " takes a whole number; " + quoted(value) + " is not one"; return false;
        }
    }
    if (c.kind() == PanelControl::Kind::Real) {
        double typed = 0.0;
        if (!parseReal(value, typed)) {
            error = who + " takes a number; " + quoted(value) + " is not one";
            return false;
        }
        realValue = c.controlClass == "percent" ? percentTyped(typed)
                    : c.controlClass == "angle" ? angleTyped(typed)
                                                : typed;
        return true;
    }
    error = who + " holds no value to set to " + quoted(value);
    return false;
}

bool setControl(XPanel &panel, PanelControl &c, const std::string &value, std::string &error) {
    if (c.controlClass == "vButton") {
        error = quoted(c.label) + " is a button and cannot be set to " + quoted(value);
        return false;
    }
    int32_t intValue = 0;
    double realValue = 0.0;
    if (!typedValue(c, value, intValue, realValue, error)) return false;
    if (c.kind() == PanelControl::Kind::Integer) panel.set(c.id, &intValue);
    if (c.kind() == PanelControl::Kind::Real) panel.set(c.id, &realValue);
    return true;
}

} // namespace

bool applyPanelAction(XPanel &panel, LWXPanelID handle, const PanelAction &action, std::string &error) {
    bool press = action.kind == PanelAction::Kind::Press;
    PanelControl *c = panel.controlByLabel(action.label);
    if (!c) {
        error = "no control labelled " + quoted(action.label) +
                (press ? " to press" : " to set to " + quoted(action.value));
        return false;
    }
    std::string why;
    if (!panel.enabled(*c, &why)) {
        error = quoted(c->label) + " is greyed out (" + why + ") and cannot be " +
                (press ? std::string("pressed") : "set to " + quoted(action.value));
        return false;
    }
    if (!press) return setControl(panel, *c, action.value, error);
    if (c->controlClass != "vButton") {
        error = quoted(c->label) + " is not a button and cannot be pressed";
        return false;
    }
    if (c->action) c->action(handle, int(c->id));
    if (panel.destroyRequested) {
        error = "the panel was destroyed by the action of " + quoted(c->label);
        return false;
    }
    return true;
}

bool playPanelScript(XPanel &panel, LWXPanelID handle, const PanelScript &script, std::string &error) {
    for (const PanelAction &action : script.actions)
        if (!applyPanelAction(panel, handle, action, error)) return false;
    return true;
}

} // namespace strewel
