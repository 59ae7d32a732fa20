#include "host/services/panel_script.h"

#include "host/services/closest_labels.h"
#include "host/services/panel_units.h"

#include <algorithm>
#include <cstring>

namespace strewel {

namespace {

// A text as messages quote it; a long one (a label or value pasted by mistake, or sent to the
// studio on purpose) is cut after its first 60 bytes, at a character's start.
std::string quoted(const std::string &s) {
    const size_t longest = 80, kept = 60;
    if (s.size() <= longest) return "\"" + s + "\"";
    size_t cut = kept;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return "\"" + s.substr(0, cut) + "...\" (" + std::to_string(s.size()) + " bytes)";
}

std::string quotedList(const std::vector<std::string> &items, const char *lastJoin) {
    std::string list;
    // The first item is tested before the last, so a lone item gets no join. With " or " as
    // lastJoin, three items read "A", "B" or "C" and two read "A" or "B".
    for (size_t i = 0; i < items.size(); ++i)
        list += (i == 0 ? "" : i + 1 == items.size() ? lastJoin : ", ") + quoted(items[i]);
    return list;
}

// An entry's own text wins, then the same text in another case (when only one entry has it),
// then the value read as a position: a map may be named "2".
bool popupIndex(const PanelControl &c, const std::string &value, int32_t &index) {
    for (size_t i = 0; i < c.popupEntries.size(); ++i)
        if (c.popupEntries[i] == value) {
            index = int32_t(i);
            return true;
        }
    // Each match overwrites index, so after two or more it means nothing until a position replaces
    // it. With entries "Red" and "RED", typing "red" matches twice, is no number and is refused.
    std::string lowered = panel_units::lowerCase(value);
    size_t matches = 0;
    for (size_t i = 0; i < c.popupEntries.size(); ++i)
        if (panel_units::lowerCase(c.popupEntries[i]) == lowered) {
            index = int32_t(i);
            ++matches;
        }
    if (matches == 1) return true;
    int32_t i = 0;
    if (panel_units::parseInt32(value, i) != panel_units::IntParse::Ok) return false;
    // Positions count from 0: with three entries, "2" picks the last and "3" is refused.
    if (i < 0 || size_t(i) >= c.popupEntries.size()) return false;
    index = i;
    return true;
}

// A comma that is not between groups of three is most likely a decimal comma.
std::string commaHint(const std::string &value) {
    return value.find(',') == std::string::npos ? ""
                                                : " (a comma only groups thousands, as in 1,000; decimals take a point)";
}

// The unit a control's values are typed in, by its class.
panel_units::Unit unitOf(const PanelControl &c) {
    if (c.controlClass == "percent") return panel_units::Unit::Percent;
    if (c.controlClass == "angle") return panel_units::Unit::Degrees;
    return panel_units::Unit::None;
}

// A number typed into a real control: its own unit may follow it and is dropped; any other is
// refused naming the control's unit.
bool typedReal(const PanelControl &c, const std::string &value, double &realValue, std::string &error) {
    using namespace panel_units;
    std::string who = quoted(c.label);
    std::string number;
    Unit typedUnit = splitUnit(value, number);
    Unit own = unitOf(c);
    if (typedUnit != Unit::None && typedUnit != Unit::Unknown && typedUnit != own) {
        error = own == Unit::None ? who + " takes a plain number, without a unit; " + quoted(value) + " is in " +
                                        unitName(typedUnit)
                                  : who + " is in " + unitName(own) + "; " + quoted(value) + " is in " +
                                        unitName(typedUnit);
        return false;
    }
    double typed = 0.0;
    if (!parseReal(number, typed)) {
        error = who + " takes a number" + (own == Unit::None ? "" : std::string(" in ") + unitName(own)) + "; " +
                quoted(value) + " is not one" + commaHint(value);
        return false;
    }
    realValue = own == Unit::Percent ? percentTyped(typed) : own == Unit::Degrees ? angleTyped(typed) : typed;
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
            error = who + " has no entry " + quoted(value) + "; its entries are " + quotedList(c.popupEntries, " and ");
            return false;
        }
        switch (parseInt32(value, intValue)) {
        case IntParse::Ok: return true;
        case IntParse::OutOfRange: error = who + " cannot hold " + quoted(value) + ": out of range"; return false;
        default: error = who + " takes a whole number; " + quoted(value) + " is not one" + commaHint(value); return false;
        }
    }
    if (c.kind() == PanelControl::Kind::Real) return typedReal(c, value, realValue, error);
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
    // The panel is handed an address, so the kind tested here has to agree with the variable
    // typedValue filled.
    if (c.kind() == PanelControl::Kind::Integer) panel.set(c.id, &intValue);
    if (c.kind() == PanelControl::Kind::Real) panel.set(c.id, &realValue);
    return true;
}

std::string whatWasAsked(const PanelAction &action) {
    return action.kind == PanelAction::Kind::Press ? "pressed" : "set to " + quoted(action.value);
}

// The control an action names, or null with a refusal that offers the labels it most likely meant.
PanelControl *namedControl(XPanel &panel, const PanelAction &action, std::string &error) {
    if (action.label.size() > kLongestTypedLabel) {
        error = "no control labelled " + quoted(action.label) + ": no label is longer than " +
                std::to_string(kLongestTypedLabel) + " bytes";
        return nullptr;
    }
    if (PanelControl *c = panel.controlByLabel(action.label)) return c;
    // The panel's label keeps its own spelling; the word the user means is understood too.
    if (panel_units::labelKey(action.label) == "alignwithnormals")
        if (PanelControl *c = panel.controlByLabel("Aligh with normals")) return c;
    std::vector<std::string> labels;
    for (const PanelControl &c : panel.controls) labels.push_back(c.label);
    std::vector<std::string> near = closestLabels(action.label, labels);
    error = "no control labelled " + quoted(action.label) +
            (action.kind == PanelAction::Kind::Press ? " to press" : " to set to " + quoted(action.value));
    if (!near.empty()) error += "; did you mean " + quotedList(near, " or ") + "?";
    return nullptr;
}

// A press runs the button's action on the form as it stands.
bool pressControl(XPanel &panel, LWXPanelID handle, PanelControl &c, std::string &error) {
    if (c.controlClass != "vButton") {
        error = quoted(c.label) + " is not a button and cannot be pressed";
        return false;
    }
    // A button with no action counts as pressed. An action may ask for the panel's destruction,
    // which turns the press into a failure so that playPanelScript stops working on the form.
    if (c.action) c.action(handle, int(c.id));
    if (panel.destroyRequested) {
        error = "the panel was destroyed by the action of " + quoted(c.label);
        return false;
    }
    return true;
}

// What makes a controller's value count as "on" for an enable rule, in the user's words.
std::string enablingValue(const PanelControl &controller) {
    if (controller.controlClass == "iBoolean") return "on";
    // The first entry, position 0, counts as off: entries "None", "Grid" and "Ring" give: set to
    // an entry other than "None". A popup without entries gets the numeric wording.
    if (controller.controlClass == "iPopChoice" && !controller.popupEntries.empty())
        return "set to an entry other than " + quoted(controller.popupEntries.front());
    return "not 0";
}

std::string withOrigin(const PanelAction &action, const std::string &error) {
    return action.origin.empty() ? error : action.origin + ": " + error;
}

} // namespace

// An empty result means no rule greys the control. The sentence has no full stop because callers
// append to it, as in: "Jitter" is greyed out until "Random" is on (...) and cannot be pressed.
std::string greyedReason(const XPanel &panel, const PanelControl &c) {
    std::string why;
    const PanelControl *controller = panel.greyedBy(c, &why);
    if (!controller) return "";
    return quoted(c.label) + " is greyed out until " + quoted(controller->label) + " is " +
           enablingValue(*controller) + " (" + why + ")";
}

bool applyPanelAction(XPanel &panel, LWXPanelID handle, const PanelAction &action, std::string &error) {
    PanelControl *c = namedControl(panel, action, error);
    if (!c) return false;
    // Greying is tested before the kind of control, so pressing a greyed number field reports the
    // greying, not that it is no button.
    std::string greyed = greyedReason(panel, *c);
    if (!greyed.empty()) {
        error = greyed + " and cannot be " + whatWasAsked(action);
        return false;
    }
    if (action.kind == PanelAction::Kind::Press) return pressControl(panel, handle, *c, error);
    return setControl(panel, *c, action.value, error);
}

bool playPanelScript(XPanel &panel, LWXPanelID handle, const PanelScript &script, std::string &error) {
    // A refusal does not undo or stop the script: later actions still run, so one call can report
    // several mistakes.
    std::vector<std::string> refusals;
    std::vector<std::pair<unsigned long, const PanelAction *>> edited; // the last set of each control
    for (const PanelAction &action : script.actions) {
        std::string refusal;
        PanelControl *c = namedControl(panel, action, refusal);
        bool applied = false;
        if (c && action.kind == PanelAction::Kind::Press) {
            // A button greyed out when pressed does nothing, so it is refused at that moment.
            refusal = greyedReason(panel, *c);
            if (!refusal.empty()) refusal += " and cannot be pressed";
            std::vector<std::pair<unsigned long, const PanelAction *>> before = edited;
            std::vector<PanelControl> valuesBefore;
            // The dereference needs each id in edited to resolve. Ids enter from a control just
            // found, and the loop after a press drops those that no longer do.
            for (const auto &e : before) valuesBefore.push_back(*panel.control(e.first));
            applied = refusal.empty() && pressControl(panel, handle, *c, refusal);
            // A value the button's action overwrote is the button's now, not the user's edit.
            edited.clear();
            for (size_t i = 0; i < before.size(); ++i) {
                const PanelControl *now = panel.control(before[i].first);
                // The real is compared by its bytes, so a NaN equals itself. A button that writes
                // back the same value leaves the edit the user's.
                if (now && now->intValue == valuesBefore[i].intValue &&
                    std::memcmp(&now->realValue, &valuesBefore[i].realValue, sizeof(double)) == 0)
                    edited.push_back(before[i]);
            }
            // Leaving the loop here records the refusal once, skipping the general push below, and
            // the remaining actions are not tried.
            if (panel.destroyRequested) {
                refusals.push_back(withOrigin(action, refusal));
                break;
            }
        } else if (c) {
            // Greying is not tested yet, so a script may set "Jitter" first and switch on the
            // "Random" that enables it afterwards.
            applied = setControl(panel, *c, action.value, refusal);
            if (applied) {
                auto same = [&](const auto &e) { return e.first == c->id; };
                // Dropping the older entry means a control set twice is judged once, with the
                // value and origin of its last set.
                edited.erase(std::remove_if(edited.begin(), edited.end(), same), edited.end());
                edited.push_back({c->id, &action});
            }
        }
        if (!applied) refusals.push_back(withOrigin(action, refusal));
    }
    if (!panel.destroyRequested)
        for (const auto &[id, action] : edited) {
            // The rule is read from the final form: an edit made while its controller was on is
            // still refused if a later action turned that off. A control that is gone raises no
            // refusal.
            const PanelControl *c = panel.control(id);
            std::string greyed = c ? greyedReason(panel, *c) : "";
            if (!greyed.empty())
                refusals.push_back(withOrigin(*action, greyed + ", so it cannot be " + whatWasAsked(*action)));
        }
    // Cleared first, so success leaves error empty; otherwise it holds one refusal per line, with
    // the greyed edits last.
    error.clear();
    for (const std::string &refusal : refusals) error += (error.empty() ? "" : "\n") + refusal;
    return refusals.empty();
}

} // namespace strewel
