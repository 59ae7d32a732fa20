// strewel studio INPUT [-o OUTPUT]: the command in a browser, served by the program itself.
#pragma once

namespace strewel::studio {

// argv[0] is "studio". Gives the program's exit status (cli/exit_codes.h).
int runStudio(int argc, char **argv);

} // namespace strewel::studio
