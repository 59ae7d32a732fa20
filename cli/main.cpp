// strewel: scatter clones of an object's background layers over its foreground, from the
// command line. See `strewel --help`.
#include "cli/control_reference.h"
#include "cli/exit_codes.h"
#include "cli/info_command.h"
#include "cli/options.h"
#include "cli/printable_text.h"
#include "cli/run_command.h"
#include "cli/studio/studio.h"

#include <exception>
#include <iostream>

// Dispatches on the first argument: studio, info and controls get the remaining arguments with
// that word as their argv[0], and anything else is parsed and run as a scatter command.
int main(int argc, char **argv) {
    using namespace strewel::cli;
    try {
        if (argc > 1 && std::string(argv[1]) == "studio") return strewel::studio::runStudio(argc - 1, argv + 1);
        if (argc > 1 && std::string(argv[1]) == "info") return runInfo(argc - 1, argv + 1);
        if (argc > 1 && std::string(argv[1]) == "controls") return runControls(argc - 1, argv + 1);
        ParseResult parsed = parseOptions(argc, argv);
        // Help, version and usage errors have already printed their text by now, so only the
        // status is passed on.
        if (parsed.exitNow) return *parsed.exitNow;
        return runCommand(parsed.options, parsed.plan);
    } catch (const std::bad_alloc &) {
        std::cerr << "strewel: " << kNotEnoughMemory << "\n";
    } catch (const std::exception &e) {
        std::cerr << "strewel: " << printableText(e.what()) << "; nothing written\n";
    }
    // Reached only after one of the handlers above has printed its message.
    return ExitCommandError;
}
