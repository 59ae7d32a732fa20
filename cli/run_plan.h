// What a run reads and writes, read once from the command line before anything is read: the
// files it reads, every file it writes with its format, and whether two of those are one file.
// The steps take the plan; none of them works a format out of a path again.
#pragma once

#include "cli/step.h"
#include "io/object_file.h"

#include <optional>
#include <string>
#include <vector>

namespace strewel::cli {

struct CliOptions;

enum class InstanceTableFormat { Csv, Json };

// A file of the run, with the option that names it ("-o", "--save-preset", ...).
struct PlannedFile {
    std::string option;
    std::string path;
};

struct RunPlan {
    // Read.
    std::string input;
    std::string backgroundFile; // empty: the background comes from INPUT's own layers
    std::string presetFile;
    std::string plugin;         // the plug-in library to load
    // Written. --show-panel writes nothing, so nothing about its outputs is checked.
    bool writes = true;
    bool replace = false;       // --force: files at the outputs' paths may be replaced
    std::string output;         // empty: the studio without OUTPUT
    ObjectFormat outputFormat = ObjectFormat::Unknown;
    std::string materials;      // an OBJ output's .mtl beside it; empty for the other formats
    std::string instancesTable;
    // Unset for an extension that is neither .csv nor .json (refused as the options are read).
    std::optional<InstanceTableFormat> tableFormat;
    std::string savePresetFile;
    bool instances = false;     // clones kept as instances (--instances, or the table)
    // Why two of the outputs cannot both be written (each pair named by its options); empty when
    // each has a file of its own. Found once, as the plan is made.
    std::string sameFileRefusal;

    bool instancedGlb() const { return instances && outputFormat == ObjectFormat::GLB; }
    // INPUT, the --background file and the --preset file, those given.
    std::vector<std::string> inputs() const;
    // OUTPUT, an OBJ's materials beside it, the --save-preset file and the instance table.
    std::vector<PlannedFile> outputs() const;
};

// The plan of a command line. Touches no file but to compare the outputs' paths.
RunPlan planRun(const CliOptions &options);
// The outputs alone, for a front that names them apart from a command line (the studio's Save):
// OUTPUT and the instance table with their formats.
RunPlan planOutputs(const std::string &output, const std::string &instancesTable);

// True when both name the same file, or would once written: symbolic links are followed (a
// dangling one to where it would create the file) and hard links compared by their file.
bool sameFile(const std::string &a, const std::string &b);

// The plan's same-file refusal as a step (a usage error); none when it writes nothing.
Step sameOutputRefusal(const RunPlan &plan);
// `target` may be replaced only with --force, never when it is an input, and its folder must
// exist: checked before the (possibly long) run.
Step checkTarget(const RunPlan &plan, const std::string &target);
// No two outputs one file; then OUTPUT (and an OBJ's materials) and the --save-preset file.
Step checkOutputTargets(const RunPlan &plan);
// The instance table goes beside the output: no two outputs one file, then the table's target.
Step checkTableTarget(const RunPlan &plan);

} // namespace strewel::cli
