// What the program tells the user when a run is over.
#pragma once

#include "cli/budget.h"
#include "host/session/host_session.h"

#include <string>

namespace strewel::cli {

// Why a confirmed run added nothing, in one line, from the values the panel was confirmed with
// and the background the clones copy: no clones asked for, nothing in the background to copy,
// or no place found for any clone.
std::string nothingAddedReason(const PanelView &confirmed, const BackgroundSize &background);

// A file's size for people: "812 bytes", "12.3 KB", "4.56 MB"; "?" when it cannot be read.
std::string fileSizeText(const std::string &path);

// "0.42 s", "12.3 s", "2 min 5 s".
std::string durationText(double seconds);

} // namespace strewel::cli
