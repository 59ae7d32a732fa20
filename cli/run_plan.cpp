// The plan of a run. Every output's format is worked out here, from its name, once: the writers,
// the checks before the run and the notes on what a format cannot carry all take it from the plan.
#include "cli/run_plan.h"

#include "cli/exit_codes.h"
#include "cli/options.h"
#include "io/obj/obj.h"

#include <cctype>
#include <filesystem>

namespace strewel::cli {

namespace fs = std::filesystem;

namespace {

// By the extension (.csv or .json, any case); none for another.
std::optional<InstanceTableFormat> tableFormatOf(const std::string &path) {
    auto endsWith = [&](const char *suffix) {
        std::string lower;
        for (char c : path) lower += char(std::tolower(static_cast<unsigned char>(c)));
        std::string tail(suffix);
        return lower.size() > tail.size() && lower.compare(lower.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (endsWith(".csv")) return InstanceTableFormat::Csv;
    if (endsWith(".json")) return InstanceTableFormat::Json;
    return std::nullopt;
}

// strewel.p beside the running program.
std::string defaultPluginPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "strewel.p";
    return (self.parent_path() / "strewel.p").string();
}

// Where a path leads once every symbolic link on the way is followed, the last one included
// when what it names does not exist yet (a write through it would create that file).
fs::path resolvedPath(const std::string &text) {
    std::error_code ec;
    fs::path path = fs::absolute(text, ec);
    for (int hop = 0; hop < 40; ++hop) { // the kernel's own limit on a chain of links
        path = fs::weakly_canonical(path, ec);
        if (!fs::is_symlink(fs::symlink_status(path, ec))) break;
        fs::path target = fs::read_symlink(path, ec);
        if (ec) break;
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    return path.lexically_normal();
}

// Each output that is the same file as one before it, in the outputs' order, one line each.
std::string sameFileRefusal(const std::vector<PlannedFile> &files) {
    std::string refusals;
    for (size_t j = 0; j < files.size(); ++j)
        for (size_t i = 0; i < j; ++i)
            if (sameFile(files[i].path, files[j].path)) {
                refusals += (refusals.empty() ? "" : "\n") + files[j].option + " \"" + files[j].path +
                            "\" is the same file as " + files[i].option + " (\"" + files[i].path +
                            "\"); give each output a file of its own";
                break;
            }
    return refusals;
}

} // namespace

std::vector<std::string> RunPlan::inputs() const {
    std::vector<std::string> files;
    for (const std::string &path : {input, backgroundFile, presetFile})
        if (!path.empty()) files.push_back(path);
    return files;
}

std::vector<PlannedFile> RunPlan::outputs() const {
    std::vector<PlannedFile> files;
    if (!output.empty()) {
        files.push_back({"-o", output});
        if (!materials.empty()) files.push_back({"the materials of -o \"" + output + "\"", materials});
    }
    if (!savePresetFile.empty()) files.push_back({"--save-preset", savePresetFile});
    if (!instancesTable.empty()) files.push_back({"--instances-table", instancesTable});
    return files;
}

RunPlan planOutputs(const std::string &output, const std::string &instancesTable) {
    RunPlan plan;
    plan.output = output;
    plan.outputFormat = output.empty() ? ObjectFormat::Unknown : formatForPath(output);
    // An OBJ result may bring its materials beside it: that file is an output too.
    if (plan.outputFormat == ObjectFormat::OBJ) plan.materials = io::objMaterialPath(output);
    plan.instancesTable = instancesTable;
    if (!instancesTable.empty()) plan.tableFormat = tableFormatOf(instancesTable);
    return plan;
}

RunPlan planRun(const CliOptions &options) {
    RunPlan plan = planOutputs(options.output, options.instancesTable);
    plan.input = options.input;
    plan.backgroundFile = options.backgroundFile;
    plan.presetFile = options.presetFile;
    plan.plugin = options.pluginPath.empty() ? defaultPluginPath() : options.pluginPath;
    plan.writes = !options.showPanel;
    plan.replace = options.force;
    plan.savePresetFile = options.savePresetFile;
    plan.instances = options.instances;
    if (plan.writes) plan.sameFileRefusal = sameFileRefusal(plan.outputs());
    return plan;
}

bool sameFile(const std::string &a, const std::string &b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec)) return true; // hard links too
    return resolvedPath(a) == resolvedPath(b);
}

Step sameOutputRefusal(const RunPlan &plan) {
    if (!plan.writes || plan.sameFileRefusal.empty()) return std::nullopt;
    return Stop{ExitUsage, plan.sameFileRefusal};
}

Step checkTarget(const RunPlan &plan, const std::string &target) {
    for (const std::string &input : plan.inputs())
        if (sameFile(target, input))
            return Stop{ExitOutput, "will not write over the input \"" + input + "\"; choose another file"};
    std::error_code ec;
    // The link itself, not what it points to: a dangling link is a file the user made.
    if (fs::exists(fs::symlink_status(target, ec)) && !plan.replace)
        return Stop{ExitOutput, "\"" + target + "\" exists already; add --force to replace it"};
    fs::path folder = fs::path(target).parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return Stop{ExitOutput, "cannot write \"" + target + "\": the folder \"" + folder.string() +
                                    "\" does not exist"};
    return std::nullopt;
}

Step checkOutputTargets(const RunPlan &plan) {
    if (!plan.writes) return std::nullopt;
    if (Step stop = sameOutputRefusal(plan)) return stop;
    if (!plan.output.empty())
        if (Step stop = checkTarget(plan, plan.output)) return stop;
    if (!plan.materials.empty())
        if (Step stop = checkTarget(plan, plan.materials)) return stop;
    if (!plan.savePresetFile.empty()) return checkTarget(plan, plan.savePresetFile);
    return std::nullopt;
}

Step checkTableTarget(const RunPlan &plan) {
    if (plan.instancesTable.empty() || !plan.writes) return std::nullopt;
    if (Step stop = sameOutputRefusal(plan)) return stop;
    return checkTarget(plan, plan.instancesTable);
}

} // namespace strewel::cli
