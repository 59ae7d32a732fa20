// Presets: the panel's confirmed values as JSON, loaded back as the panel's own batch edits,
// so a preset is checked exactly as --set values are (unknown label, greyed control, bad value).
#include "cli/presets.h"

#include "io/atomic_file.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace strewel::cli {

bool loadPreset(const std::string &path, std::vector<PanelAction> &actions, std::string &error,
                PlacementChoice *placement) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the preset \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    nlohmann::ordered_json doc;
    try {
        doc = nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception &e) {
        error = "the preset \"" + path + "\" is not valid JSON: " + e.what();
        return false;
    }
    if (!doc.is_object()) {
        error = "the preset \"" + path + "\" must be a JSON object of \"label\": value";
        return false;
    }
    for (const auto &[label, value] : doc.items()) {
        PanelAction action;
        action.kind = PanelAction::Kind::Set;
        action.label = label;
        action.origin = "preset \"" + path + "\", entry \"" + label + "\"";
        if (value.is_string())
            action.value = value.get<std::string>();
        else if (value.is_number() || value.is_boolean())
            action.value = value.dump();
        else {
            error = "preset \"" + path + "\", entry \"" + label + "\": the value is neither text nor a number";
            return false;
        }
        bool refused = false;
        PlacementChoice ignored;
        if (takePresetPlacementKey(label, action.value, path, placement ? *placement : ignored, refused, error)) {
            if (refused) return false;
            continue;
        }
        actions.push_back(action);
    }
    return presetPlacementAgrees(path, placement, error);
}

std::vector<std::pair<std::string, std::string>> presetValues(const PanelView &opened, const PanelView &confirmed) {
    std::vector<std::pair<std::string, std::string>> values;
    for (const PanelControlView &control : confirmed.controls) {
        if (control.dataType == "vButton" || !control.enabled) continue;
        const PanelControlView *before = opened.find(control.label);
        if (before && before->valueText == control.valueText) continue;
        values.emplace_back(control.label, control.valueText);
    }
    return values;
}

bool savePreset(const std::string &path, const PanelView &opened, const PanelView &confirmed, std::string &error,
                const PlacementChoice &placement) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const auto &[label, value] : presetValues(opened, confirmed)) doc[label] = value;
    if (placement.even) doc["placement"] = "even";
    if (placement.even && placement.minDistance > 0.0) doc["min distance"] = placement.minDistance;
    std::string text = doc.dump(2) + "\n";

    // Written like the object: under a temporary name of the kind a later run tidies away,
    // then renamed into place.
    if (io::writeFileAtomically(path, text.data(), text.size(), error)) return true;
    error = "cannot write the preset: " + error;
    return false;
}

} // namespace strewel::cli
