// The whole program after parsing: read, set up the host, run the command, write.
#pragma once

#include "cli/options.h"

namespace strewel::cli {

// Gives the exit status (exit_codes.h). Messages go to standard error; --show-panel prints
// the form on standard output. `plan` is the plan parseOptions made of `options`.
int runCommand(const CliOptions &options, const RunPlan &plan);

} // namespace strewel::cli
