// The page's placement switch: {"kind": "placement", "value": "classic" | "even"} on the panel's
// answer route, with "minDistance" (a number above 0, or 0 for the spacing from the count) for
// the even placement. The next preview and every run after it place that way, until switched
// again; the state's "placement" says which ({"kind": ..., "minDistance": ...}).
#pragma once

#include "cli/studio/request_queue.h"

#include <nlohmann/json.hpp>

#include <string>

namespace strewel::studio {

// Reads the answer into `request.placement`; gives why it is refused, or "" when it is not.
std::string placementAnswer(const nlohmann::json &body, StudioRequest &request);

} // namespace strewel::studio
