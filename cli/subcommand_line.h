// The command line of a subcommand (strewel info, strewel controls): parsed by CLI11, with its
// help printed on --help and a mistake answered in the program's way, naming the subcommand.
#pragma once

#include "cli/exit_codes.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <optional>
#include <string>

namespace strewel::cli {

// Empty when the line parsed and the subcommand should run; otherwise its exit status.
inline std::optional<int> parseSubcommandLine(CLI::App &app, int argc, char **argv, const std::string &name) {
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help();
        return ExitRan;
    } catch (const CLI::ParseError &e) {
        std::cerr << "strewel " << name << ": " << e.what() << "\nRun 'strewel " << name
                  << " --help' for the options.\n";
        return ExitUsage;
    }
    return std::nullopt;
}

} // namespace strewel::cli
