// What the program tells the user when a run is over.
#pragma once

#include "cli/budget.h"
#include "host/session/host_session.h"

#include <string>
#include <vector>

namespace strewel::cli {

// Why a confirmed run added nothing, in one line, from the values the panel was confirmed with
// and the background the clones copy: no clones asked for, nothing in the background to copy,
// or no place found for any clone.
std::string nothingAddedReason(const PanelView &confirmed, const BackgroundSize &background);

// One line for each thing a run that wrote its output did not do as the user may expect:
// clones stood on polygons of fewer than 3 points (at the world origin, as the command places
// them), and maps whose values were not copied because the foreground's map of that name holds
// another number of values per point.
std::vector<std::string> runWarnings(const HostSession &session);

// A file's size for people: "812 bytes", "12.3 KB", "4.56 MB"; "?" when it cannot be read.
std::string fileSizeText(const std::string &path);

// "0.42 s", "12.3 s", "2 min 5 s".
std::string durationText(double seconds);

} // namespace strewel::cli
