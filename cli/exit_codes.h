// The strewel program's exit statuses; scripts rely on them, so they never change meaning.
#pragma once

namespace strewel::cli {

enum ExitCode {
    ExitRan = 0,          // the command ran, or its panel was cancelled
    ExitCommandError = 1, // the command ended with one of its error messages (or could not be loaded)
    ExitUsage = 2,        // bad option, label, value, greyed control, popup entry, or over the budget
    ExitInput = 3,        // an input object cannot be read
    ExitOutput = 4,       // the output (or a preset being saved) cannot be written
    ExitInterrupted = 130, // stopped by Ctrl+C while the command ran, before anything was written
};

// What the program says whenever memory runs out, whichever stage it ran out in: reading,
// sizing the run, building or writing. Nothing is written then, and the exit status is
// ExitCommandError.
inline constexpr const char *kNotEnoughMemory = "not enough memory to build the result; nothing was written";

} // namespace strewel::cli
