// What each control of the settings panel does, for the person using it: one record per control,
// in the panel's order. `strewel controls`, its --json form, the README's table and the studio's
// page all show these records, so the texts live here and nowhere else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::cli {

struct ControlReference {
    uint32_t id = 0;
    std::string label;        // as the panel shows it
    std::string kind;         // "button", "whole number", "on/off", "percent", "angle", "popup", "number"
    std::string unit;         // what the value counts, "" for a button or an on/off
    std::string range;        // what the panel accepts and what is useful
    std::string defaultValue; // as the panel opens on a newly loaded command, "" for a button
    std::string effect;       // what it does for the result
    std::string greyedBy;     // the control whose value greys this one, "" when nothing does
    std::string greyedWhen;   // "while ...", in words, with the text the panel shows for it
};

// The 28 controls, in the panel's order.
const std::vector<ControlReference> &controlReference();

// The records as the command `strewel controls` prints them, wrapped to `width` columns.
std::string controlsText(size_t width = 80);
// As a JSON array of objects whose keys are the fields' names above.
std::string controlsJson();
// As the Markdown table of the README.
std::string controlsMarkdown();

// Runs the subcommand; `argv[0]` is "controls".
int runControls(int argc, char **argv);

} // namespace strewel::cli
