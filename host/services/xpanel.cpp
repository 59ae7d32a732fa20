/*
 * Builds a form from a control table, then refines it with a data description and hints, and
 * answers reads, writes and display queries on it. The constructor must come first because
 * describe and hint only change controls that already exist; ids they don't find are skipped. A
 * control's data type decides which of its two value fields is live, and get, set, greyedBy and
 * valueText all go by it. Greying is worked out from the controllers' current values at each
 * query, so there is no enabled flag to keep up to date.
 */
#include "host/services/xpanel.h"

#include "host/services/hint_list.h"
#include "host/services/panel_units.h"

#include <cstring>

namespace strewel {

namespace {

std::string text(const char *s) { return s ? std::string(s) : std::string(); }

// Until the data description says otherwise, a control holds what its class suggests.
std::string defaultDataType(const std::string &controlClass) {
    if (controlClass == "integer" || controlClass == "iBoolean" || controlClass == "iPopChoice") return "integer";
    if (controlClass == "float" || controlClass == "percent" || controlClass == "angle" || controlClass == "distance")
        return "float";
    if (controlClass == "vButton") return "vButton";
    // An unlisted class has no value, so get returns null for it unless describe gives it a type.
    return "";
}

// A hint list is an array of integer words, some of which carry a pointer to text.
const char *hintText(LWXPanelHint word) { return reinterpret_cast<const char *>(word); }

} // namespace

// Derived at each call, so a type changed by describe takes effect at once.
PanelControl::Kind PanelControl::kind() const {
    if (dataType == "integer") return Kind::Integer;
    if (dataType == "float") return Kind::Real;
    return Kind::None;
}

// Id 0 ends the table and is therefore never a control's id, which leaves it free to mean the form
// itself in hint.
XPanel::XPanel(const LWXPanelControl *table) {
    for (const LWXPanelControl *row = table; row && row->cid != 0; ++row) {
        if (indexOf_.count(row->cid)) continue; // a repeated id names the control already made
        PanelControl c;
        c.id = row->cid;
        c.label = text(row->label);
        c.controlClass = text(row->ctrlclass);
        c.dataType = defaultDataType(c.controlClass);
        // The size before the push is the new control's index. Indices are stored because the
        // vector moves its elements as it grows; erasing or reordering controls would make them
        // wrong.
        indexOf_.emplace(c.id, controls.size());
        controls.push_back(std::move(c));
    }
}

void XPanel::describe(const LWXPanelDataDesc *data) {
    for (const LWXPanelDataDesc *row = data; row && row->vid != 0; ++row)
        if (PanelControl *c = control(row->vid)) c->dataType = text(row->datatype);
}

void XPanel::hint(const LWXPanelHint *hints) {
    for (const HintEntry &entry : readHintList(hints)) {
        unsigned long id = entry.args.empty() ? 0 : static_cast<unsigned long>(entry.args[0]);
        PanelControl *c = control(id);
        switch (entry.tag) {
        case XPTAG_LABEL:
            // A label given to id 0 is the form's title.
            if (id == 0)
                title = text(hintText(entry.args[1]));
            else if (c)
                c->label = text(hintText(entry.args[1]));
            break;
        case XPTAG_DIVADD:
            if (c) c->dividerAfter = true;
            break;
        case XPTAG_STRLIST:
            if (c) {
                // Copied now: the form keeps its entries whatever becomes of the caller's array.
                c->popupEntries.clear();
                auto list = reinterpret_cast<const char *const *>(entry.args[1]);
                for (size_t i = 0; list && list[i]; ++i) c->popupEntries.emplace_back(list[i]);
            }
            break;
        case XPTAG_BUTNOTIFY:
            if (c) c->action = reinterpret_cast<LWXPanelBtnClickFunc *>(entry.args[1]);
            break;
        // Here the first argument is the controller and the list holds the controls it governs.
        // The rule is stored on each governed control, so greyedBy needs only that control's own
        // rules. Repeated hints add further rules.
        case XPTAG_ENABLEMSG:
            for (LWXPanelHint controlled : entry.list)
                if (PanelControl *target = control(static_cast<unsigned long>(controlled)))
                    target->enableRules.push_back({id, text(hintText(entry.args[1]))});
            break;
        default:
            break; // a hint this host does not act on
        }
    }
}

PanelControl *XPanel::control(unsigned long id) {
    auto found = indexOf_.find(id);
    return found == indexOf_.end() ? nullptr : &controls[found->second];
}

const PanelControl *XPanel::control(unsigned long id) const {
    auto found = indexOf_.find(id);
    return found == indexOf_.end() ? nullptr : &controls[found->second];
}

// When two labels share a key, the earlier control in the table wins and the later can be reached
// only by id.
PanelControl *XPanel::controlByLabel(const std::string &label) {
    std::string key = panel_units::labelKey(label);
    for (PanelControl &c : controls)
        if (panel_units::labelKey(c.label) == key) return &c;
    return nullptr;
}

// The pointer leads to the live field, so a write through it changes the form. It holds as long as
// the controls vector is not altered.
void *XPanel::get(unsigned long id) {
    PanelControl *c = control(id);
    if (!c) return nullptr;
    switch (c->kind()) {
    case PanelControl::Kind::Integer: return &c->intValue;
    case PanelControl::Kind::Real: return &c->realValue;
    default: return nullptr;
    }
}

// The caller's value must be an int32_t for an integer control and a double for a real one, since
// that many bytes are copied. Greying is not checked here.
void XPanel::set(unsigned long id, const void *value) {
    PanelControl *c = control(id);
    if (!c || !value) return;
    if (c->kind() == PanelControl::Kind::Integer) std::memcpy(&c->intValue, value, sizeof c->intValue);
    if (c->kind() == PanelControl::Kind::Real) std::memcpy(&c->realValue, value, sizeof c->realValue);
}

// One controller at 0 is enough to grey the control out, and the first in rule order is reported.
// Only the controller's value counts, not whether it is itself greyed. When nothing greys the
// control, why is left as it was.
const PanelControl *XPanel::greyedBy(const PanelControl &c, std::string *why) const {
    for (const PanelControl::EnableRule &rule : c.enableRules) {
        const PanelControl *controller = control(rule.controller);
        // A rule may name an id the form doesn't have; it then has no effect.
        if (!controller) continue;
        bool off = controller->kind() == PanelControl::Kind::Integer ? controller->intValue == 0
                   : controller->kind() == PanelControl::Kind::Real ? controller->realValue == 0.0
                                                                    : false;
        // A controller without a value, such as a button, never counts as off.
        if (off) {
            if (why) *why = rule.text;
            return controller;
        }
    }
    return nullptr;
}

bool XPanel::enabled(const PanelControl &c, std::string *why) const { return greyedBy(c, why) == nullptr; }

std::string XPanel::valueText(const PanelControl &c) const {
    using namespace panel_units;
    if (c.kind() == PanelControl::Kind::Integer) {
        int32_t v = c.intValue;
        // With two entries, value 1 shows the second entry's text, while 5 or -1 falls through and
        // shows as a plain number.
        if (c.controlClass == "iPopChoice" && v >= 0 && size_t(v) < c.popupEntries.size())
            return c.popupEntries[size_t(v)];
        return std::to_string(v);
    }
    if (c.kind() == PanelControl::Kind::Real) {
        // A stored 0.25 shows as "25", and an angle of half pi as "90"; the stored value itself is
        // not touched.
        if (c.controlClass == "percent") return formatNumber(percentShown(c.realValue));
        if (c.controlClass == "angle") return formatNumber(angleShown(c.realValue));
        return formatNumber(c.realValue);
    }
    return "";
}

// A copy of the form at this moment, in table order; later edits don't reach it.
PanelView XPanel::view() const {
    PanelView v;
    v.title = title;
    for (const PanelControl &c : controls) {
        PanelControlView cv;
        cv.id = c.id;
        cv.label = c.label;
        cv.controlClass = c.controlClass;
        cv.dataType = c.dataType;
        cv.valueText = valueText(c);
        cv.enabled = enabled(c, &cv.disabledText);
        cv.dividerAfter = c.dividerAfter;
        cv.popupEntries = c.popupEntries;
        v.controls.push_back(std::move(cv));
    }
    return v;
}

// Matches labels by the same key as controlByLabel, first match first. The result points into this
// view and must not outlive it.
const PanelControlView *PanelView::find(const std::string &label) const {
    std::string key = panel_units::labelKey(label);
    for (const PanelControlView &c : controls)
        if (panel_units::labelKey(c.label) == key) return &c;
    return nullptr;
}

} // namespace strewel
