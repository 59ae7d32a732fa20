// Printing the panel. Values come from the host's own view of the form, so what is printed
// is what --set accepts back; only the unit is added where the host leaves it out.
#include "cli/panel_print.h"

#include <algorithm>

namespace strewel::cli {

namespace {

bool endsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string padded(const std::string &text, size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

} // namespace

std::string valueWithUnit(const PanelControlView &control) {
    const std::string &value = control.valueText;
    if (control.controlClass == "percent" && !endsWith(value, "%")) return value + " %";
    if (control.controlClass == "angle" && !endsWith(value, "°") && !endsWith(value, "deg")) return value + "°";
    return value;
}

std::string formatPanel(const PanelView &form) {
    size_t width = 0;
    for (const PanelControlView &control : form.controls) width = std::max(width, control.label.size());
    width += 2;

    std::string out = form.title + "\n";
    for (const PanelControlView &control : form.controls) {
        std::string line = "  " + padded(control.label, width);
        if (control.dataType == "vButton")
            line += "[button]";
        else
            line += valueWithUnit(control);
        if (!control.popupEntries.empty()) {
            line += "   (entries:";
            for (size_t i = 0; i < control.popupEntries.size(); ++i)
                line += " " + std::to_string(i) + " \"" + control.popupEntries[i] + "\"";
            line += ")";
        }
        if (!control.enabled)
            line += "   greyed: " + (control.disabledText.empty() ? std::string("disabled") : control.disabledText);
        out += line + "\n";
        if (control.dividerAfter) out += "  " + std::string(width + 10, '-') + "\n";
    }
    return out;
}

} // namespace strewel::cli
