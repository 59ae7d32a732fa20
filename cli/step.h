// How a step of a run ends: it hands on (no Stop), or it stops the run with an exit status and
// one line for the user.
#pragma once

#include <optional>
#include <string>

namespace strewel::cli {

struct Stop {
    int status;
    std::string message; // printed as "strewel: message"; empty when already reported
};

using Step = std::optional<Stop>;

} // namespace strewel::cli
