// The command line, parsed with CLI11. Every option's help carries an example, and the
// footer shows whole commands; a parse error is reported in one line and exits with 2.
#include "cli/options.h"

#include "cli/exit_codes.h"
#include "cli/version.h"
#include "cli/printable_text.h"
#include "io/object_file.h"

#include <CLI/CLI.hpp>

#include <iostream>
#include <unordered_set>

namespace strewel::cli {

namespace {

// Turns argv into a ParseResult for either front end. Options are registered with CLI11, which
// fills CliOptions fields directly, or local strings where the text needs a check of its own after
// the parse. Small helpers test the shape of one value or list, and the first refusal prints its
// message, sets exitNow and returns, so a caller must look at exitNow before using the options or
// the plan. Rules that span several options come last, because they need the finished options and
// the plan made from them.
const char *const kDescription =
    "strewel scatters copies (\"clones\") of the background layers' geometry over the selected\n"
    "polygons of the foreground layers of a LightWave object, running the Strewel command through\n"
    "its host, and writes the result as .lwo, .obj or .glb.";

// A raw string: line breaks and quotes print as they stand, and the text ends at the first closing
// parenthesis directly followed by a double quote, so the help itself must not contain that pair.
// The studio, info and controls words shown in it are not known to CLI11; main picks them off
// before parseOptions runs.
const char *const kFooter = R"(Panel labels, as the settings panel shows them:
  "Number of Clones", "Independent Sizes", "Size Variations", "Y", "Z", "Size WeightMap",
  "Size WeightMap Influence", "Size depends on Poly Area", "Dependence Power",
  "Density WeightMap", "Random rotation H Min", "H Max", "P Min", "P Max", "B Min", "B Max",
  "Aligh with normals", "Jitter Cloned points", "Slope Angle Limits", "Min Slope Angle",
  "Max Slope Angle", "Distribution", "Iterations", "Random Seed", "Auto morph maps";
  buttons "About", "Zero Angles", "Reset Values". Labels ignore case and spacing, and a
  mistyped one is answered with the closest labels; `strewel controls` explains each control.
  Percent values are in percent (25 or 25%), angles in degrees (30, 30deg or 30°), on/off as
  1/0 or on/off, weight-map popups by entry text in any case or index (0 is "none").
  The order of --set does not matter: greyed controls are judged on the final values (set
  "Independent Sizes=on" and "Y=40" in either order); a --press acts where it stands.

Examples:
  strewel terrain.lwo -o scattered.lwo
      30 clones of the next layer with geometry over the lowest-numbered one, the panel's defaults
  strewel terrain.lwo --background rocks.lwo -o scattered.glb --set "Number of Clones=500"
      rocks.lwo's layers are the background; the result is a glTF binary
  strewel meadow.lwo -o out.lwo --select surface:Grass --set "Density WeightMap=density"
      clones only on the Grass polygons, denser where the "density" weight map is high
  strewel meadow.lwo --show-panel --set "Slope Angle Limits=on"
      prints the panel with its values and greyed controls, and the size of the run; writes nothing
  strewel meadow.lwo -o out.lwo --set "Random Seed=7" --save-preset mine.json
  strewel other.lwo -o other-out.lwo --preset mine.json --force
  strewel meadow.lwo -o rocks.glb --instances --set "Number of Clones=100000"
      each clone is a transform of one copy of the background (EXT_mesh_gpu_instancing)
  strewel meadow.lwo -o ground.lwo --instances-table rocks.csv
      the ground as an object, the clones as one line each: position, quaternion, scale, polygon
  strewel meadow.lwo -o rocks.lwo --placement even --set "Number of Clones=200000"
      clones spread evenly by area over every polygon, exactly the count asked
  strewel meadow.lwo -o trees.lwo --placement even --min-distance 2.5
      never two clones closer than 2.5; as many as fit when the count does not
  strewel studio meadow.lwo -o meadow-out.lwo
      opens the command in a browser: a 3D view, the panel, run, undo and save
      (see `strewel studio --help`)
  strewel info meadow.lwo [--json]
      lists the layers (numbers, names, parents, pivots, points, polygons by kind), surfaces,
      parts and vertex maps of any object the program reads
  strewel controls [--json]
      what every panel control does for the result, its unit, values, default and what greys it
  strewel --version
      the version and the layout contract version

Exit status: 0 the command ran (or its panel was cancelled); 1 the command ended with one of its
error messages, the plug-in could not be loaded, or memory ran out while building (nothing is
written); 2 a usage error (unknown option or label, greyed control, bad value, missing popup
entry, a run above --max-points, --max-memory or --max-tries); 3 an input object cannot be read, or has a
coordinate beyond 3.4e38; 4 the output or the preset cannot be written, or the output's format
cannot hold the run's result; 130 interrupted by Ctrl+C (143 terminated): the run's temporary files
are removed and the message says which outputs, if any, were already in place.

Environment: STREWEL_THREADS=1 keeps a run on one thread; by default helper threads (one fewer than
the processors; the even placement places and builds on up to 8 threads in all) work where the result
cannot change by them, so the output is the same bytes either way.)";

const char *const kStudioDescription = "strewel studio: the Strewel command in a browser, with its panel and a 3D view";

const char *const kStudioFooter = R"(The page shows the object (foreground, selected polygons, background and clones in their own
colours), runs the Strewel command with its panel, shows its progress, and can undo, cancel a
build, save to OUTPUT and download the result as .lwo, .obj or .glb. --background, --fg, --bg,
--select, --preset, --set and --press mean what they mean to the strewel program; the panel
opens with the preset's and the --set values applied.

Example:
  strewel studio examples/meadow.lwo -o out/meadow.lwo
      prints http://127.0.0.1:PORT/TOKEN/ ; open it in a browser on this machine.
      The address holds a secret made for this run: without it every request is refused.
Stop it with Ctrl+C.)";

// "surface:NAME" or "part:NAME". NAME may be empty: a file may name a surface "".
bool parseSelectRule(const std::string &text, SelectRule &rule) {
    // Only the first colon splits, so "surface:a:b" selects the surface named "a:b".
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    std::string kind = text.substr(0, colon);
    // The kind is compared exactly: "Surface:Grass" is refused. The rule is left untouched on
    // refusal.
    if (kind == "surface")
        rule.by = SelectRule::By::Surface;
    else if (kind == "part")
        rule.by = SelectRule::By::Part;
    else
        return false;
    // For "surface:" the colon is at 7 and the length is 8, so substr(8) is still in range and
    // gives the empty name.
    rule.name = text.substr(colon + 1);
    return true;
}

// "LABEL=VALUE": the label ends at the first '=', so a popup entry may hold one.
bool parseSetting(const std::string &text, PanelAction &action) {
    size_t equals = text.find('=');
    // "=40" is refused because it has no label, while "Y=" passes with an empty value. Neither
    // side is trimmed, and whether the label exists is not asked here.
    if (equals == std::string::npos || equals == 0) return false;
    action.kind = PanelAction::Kind::Set;
    action.label = text.substr(0, equals);
    action.value = text.substr(equals + 1);
    return true;
}

// Validators that answer in the user's words: CLI11's own range checks print the whole range
// of a double, 300 digits long, for a layer typed as 0.
// The digits of a whole number typed with an optional '+', or "" when it is not one or has more
// than `most` digits.
std::string wholeNumberDigits(const std::string &text, size_t most) {
    // Just one plus sign is dropped, so "++5" leaves "+5" and fails the digits test below.
    std::string digits = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    // The limit counts characters, leading zeros included: with a limit of 9, "0000000001" is
    // refused although its value is 1.
    bool whole = !digits.empty() && digits.size() <= most && digits.find_first_not_of("0123456789") == std::string::npos;
    return whole ? digits : "";
}

// CLI11 runs a validator on the typed text before converting it, and takes an empty string as
// acceptance and anything else as the error message. The text comes by non-const reference because
// a validator may rewrite it; this one leaves it alone.
CLI::Validator layerNumber() {
    return CLI::Validator(
        [](std::string &text) -> std::string {
            // Nine digits keep the later conversion inside a 32-bit int: the largest, 999999999,
            // is below 2147483647.
            std::string digits = wholeNumberDigits(text, 9);
            if (digits.empty()) return "layers are whole numbers as Modeler shows them, from 1; got \"" + text + "\"";
            // No digit other than 0 means the value is zero, however it is spelled: "0", "00" and
            // "+0" all end here, while "10" goes through.
            if (digits.find_first_not_of('0') == std::string::npos)
                return "layers are numbered from 1, as Modeler shows them; got \"" + text + "\"";
            return "";
        },
        "LAYER");
}

CLI::Validator pointCount(const std::string &what = "a count of points",
                          const std::string &example = "--max-points 50000000") {
    // Both strings are captured by copy, because the option keeps the validator and runs it during
    // app.parse, when the arguments of this call are long gone.
    return CLI::Validator(
        [what, example](std::string &text) -> std::string {
            // Nineteen digits always fit a uint64_t: 9999999999999999999 is below
            // 18446744073709551615. A twenty-digit number is refused even where it would fit. Zero
            // passes, since the digits are returned as text and "0" is not empty.
            if (!wholeNumberDigits(text, 19).empty()) return "";
            return "takes " + what + ", a whole number from 0 up (e.g. " + example + "); got \"" + text + "\"";
        },
        "COUNT");
}

// Prints the message and returns the status, so a caller can report and set exitNow in one
// statement. The program name is used twice, which makes a studio error point to the studio's own
// help.
int usageError(const std::string &message, const std::string &program = "strewel") {
    std::cerr << program << ": " << printableText(message) << "\nRun '" << program << " --help' for the options and examples.\n";
    return ExitUsage;
}

// --set and --press interleaved as typed: CLI11 records each occurrence in parse order.
std::optional<int> collectPanelActions(const CLI::App &app, const CLI::Option *set, const CLI::Option *press,
                                       CliOptions &options, const std::string &program) {
    // CLI11 keeps the values of each option in a separate list, so the order between the two is
    // found only in parse_order. The nth appearance of an option there belongs to its nth result:
    // "--set A=1 --press B --set C=2" walks set, press, set and yields A, B, C. This holds because
    // both options are registered to take one value per occurrence; with two values under one
    // --set, the cursor would fall behind.
    size_t nextSet = 0, nextPress = 0;
    for (const CLI::Option *opt : app.parse_order()) {
        if (opt == set) {
            const std::string &text = set->results().at(nextSet++);
            PanelAction action;
            // The first malformed setting ends the walk. Actions gathered before it stay in the
            // options, which the caller does not use once exitNow is set.
            if (!parseSetting(text, action))
                return usageError("--set expects \"LABEL=VALUE\", got \"" + text + "\"", program);
            options.panelActions.push_back(action);
        } else if (opt == press) {
            PanelAction action;
            action.kind = PanelAction::Kind::Press;
            action.label = press->results().at(nextPress++);
            options.panelActions.push_back(action);
        }
    }
    // Empty means carry on; a value is the exit status of an error already printed.
    return std::nullopt;
}

// Only glb holds instances; an LWO output can have them beside it as a table. `instancesFlag`:
// whether --instances itself was given (the table implies it).
std::string instancesRefusal(const CliOptions &o, const RunPlan &plan, bool instancesFlag) {
    bool table = !o.instancesTable.empty();
    // Comes before the test of o.instances so that a wrong table extension is named first,
    // whatever the output format is.
    if (table && !plan.tableFormat) return "--instances-table writes .csv or .json, not \"" + o.instancesTable + "\"";
    if (!o.instances) return "";
    if (o.output.empty() && !table) return ""; // the studio without OUTPUT: downloads only
    ObjectFormat format = plan.outputFormat;
    // A .glb passes with or without a table, an .lwo only with one.
    if (format == ObjectFormat::GLB || (format == ObjectFormat::LWO && table)) return "";
    // LWO gets this far only when no table was asked for, so the table message below never names
    // it.
    std::string name = format == ObjectFormat::LWO ? "LWO" : "OBJ";
    // Named as the user gave it: --instances-table alone asks for instances too.
    if (table && !instancesFlag)
        return "--instances-table writes the instances beside an .lwo or .glb output; -o \"" + o.output +
               "\" is " + name;
    // The hint is added for LWO alone, since there a table would make the same command acceptable;
    // for an .obj it would not help.
    return "--instances needs a .glb output: " + name + " cannot hold instances" +
           (format == ObjectFormat::LWO ? " (with an .lwo, --instances-table FILE writes them beside it)" : "");
}

// A layer named twice would be scanned twice: every clone would copy a background polygon twice
// over itself, and a foreground polygon would be offered twice to placement.
std::string repeatedLayer(const std::vector<int> &layers, const char *option) {
    // Stops at the first number that insert finds already present: 1,3,1 is refused for layer 1.
    // One list is checked at a time, because with --background the --bg numbers belong to another
    // file and may equal those of --fg.
    std::unordered_set<int> seen;
    for (int layer : layers)
        if (!seen.insert(layer).second)
            return std::string(option) + " names layer " + std::to_string(layer) + " twice; give each layer once";
    return "";
}

} // namespace

// Steps run in a fixed order: register, parse, convert the texts, plan, then check the options
// against each other. Whatever ends the run early leaves its status in exitNow after the text has
// been printed.
ParseResult parseOptions(int argc, char **argv, Front front) {
    ParseResult result;
    // CLI11 holds references to these fields from registration until the parse, so result must
    // stay where it is in between.
    CliOptions &o = result.options;
    const bool studio = front == Front::Studio;
    const std::string program = studio ? "strewel studio" : "strewel";
    // Binds the program name for the calls below and hides the function of the same name. The
    // cli:: is required: inside its own initializer the plain name would mean this variable.
    auto usageError = [&](const std::string &message) { return cli::usageError(message, program); };

    CLI::App app{studio ? kStudioDescription : kDescription, program};
    app.footer(studio ? kStudioFooter : kFooter);
    app.get_formatter()->column_width(34);

    app.add_option("INPUT", o.input, "The object to edit (.lwo: LWO2, LWO3 or LWOB; .obj; .glb or\n.gltf), e.g. terrain.lwo")
        ->required();
    app.add_option("-o,--output", o.output,
                   studio ? "Where Save writes (.lwo, .obj, .glb; the extension gives\n"
                            "the format). Never the input. e.g. -o out/meadow.lwo"
                          : "Where to write the result; the extension gives the format\n"
                            "(.lwo, .obj, .glb; an .obj brings its materials as a .mtl\n"
                            "beside it; .obj and .glb are right-handed, the object's z\n"
                            "negated). Never the input. e.g. -o out/meadow.glb");
    app.add_flag("--force", o.force,
                 studio ? "Let Save replace OUTPUT when it exists already (without it,\nSave replaces only what an earlier Save wrote)"
                        : "Replace OUTPUT (with an .obj's .mtl, and the --save-preset\nfile) when it exists already or appears during the run,\ne.g. -o out.lwo --force");
    app.set_version_flag("--version",
                         std::string("strewel ") + kProgramVersion + ", layout contract " +
                             std::to_string(kLayoutContract) +
                             " (the same seed, settings and mesh give the same clones), even placement layout "
                             "contract " + std::to_string(kEvenLayoutContract),
                         "Print the version and the layout contract version, and exit");
    // The pointer is kept so that count() can tell an explicit "--fg 1" from the default list,
    // which is also 1. The delimiter splits "1,3" into two texts, and the validator sees each one
    // separately.
    CLI::Option *fg = app.add_option("--fg", o.foreground,
                   "Foreground layers as Modeler numbers them, in scan order\n"
                   "(default: the lowest-numbered layer with geometry),\n"
                   "e.g. --fg 1,3")
        ->delimiter(',')
        ->expected(1, 1 << 20)
        ->check(layerNumber());
    CLI::Option *bg = app.add_option("--bg", o.background,
                                     "Background layers (default: the next layer above the\n"
                                     "foreground with geometry; with --background, every layer of\n"
                                     "that file with geometry), e.g. --bg 2,4")
                          ->delimiter(',')
                          ->expected(1, 1 << 20)
                          ->check(layerNumber());
    app.add_option("--background", o.backgroundFile,
                   "Take the background from another object file; --bg then\n"
                   "numbers its layers, e.g. --background rocks.lwo");
    std::vector<std::string> selects;
    // A vector option would otherwise go on taking the words after it, so in "--select
    // surface:Grass meadow.lwo" the input could be swallowed as a second rule.
    app.add_option("--select", selects,
                   "Select the foreground polygons of a surface or a part\n"
                   "(repeatable; default: all of them),\n"
                   "e.g. --select surface:Grass --select part:Hills")
        ->allow_extra_args(false);
    // These receive the texts, but the order between them is lost here; the two option pointers
    // below let collectPanelActions restore it.
    std::vector<std::string> sets, presses;
    CLI::Option *set = app.add_option("--set", sets,
                                      "Set a panel value by its label, in the panel's units\n"
                                      "(repeatable), e.g. --set \"Number of Clones=200\"\n"
                                      "--set \"Size Variations=40\" --set \"Density WeightMap=density\"")
                           ->allow_extra_args(false);
    CLI::Option *press = app.add_option("--press", presses,
                                        "Press a panel button (repeatable; taken in turn with --set),\n"
                                        "e.g. --press \"Zero Angles\"")
                             ->allow_extra_args(false);
    // Where an option is not registered, CLI11 refuses it as unknown and its field keeps the
    // default. The checks after the parse therefore need no studio case for cancel, showPanel or
    // savePresetFile.
    if (!studio) app.add_flag("--cancel", o.cancel, "Cancel the panel instead of confirming it: nothing is\nbuilt or written");
    app.add_option("--preset", o.presetFile,
                   "Load panel values saved with --save-preset, before any --set,\ne.g. --preset rocks.json");
    if (!studio) {
        app.add_option("--save-preset", o.savePresetFile,
                       "Save the confirmed panel's values (those changed from how\n"
                       "it opened) as JSON, e.g. --save-preset rocks.json");
        app.add_flag("--show-panel", o.showPanel,
                     "Print the panel as it opens on INPUT, after any --preset,\n"
                     "--set and --press: labels, values in their units, greyed\n"
                     "controls, popup entries, and the run's estimated size.\n"
                     "Builds and writes nothing, e.g. strewel in.lwo --show-panel");
    }
    app.add_option("--max-points", o.maxPoints,
                   studio ? "Ask before a run that would add more points than this\n"
                            "(default 20000000), e.g. --max-points 50000000"
                          : "Refuse a run that would add more points than this\n"
                            "(default 20000000), e.g. --max-points 50000000")
        ->check(pointCount());
    if (!studio)
        app.add_option("--max-memory", o.maxMegabytes,
                       "Refuse a run whose new points, polygons, corners and map\n"
                       "values would take more than MB megabytes of memory\n"
                       "(default 8192), e.g. --max-memory 16000")
            ->type_name("MB")
            ->check(CLI::NonNegativeNumber);
    // The std::string around the first piece is needed, since two plain literals cannot be joined
    // with a plus. The validator is given its own wording so that a bad value is answered in terms
    // of candidates, not points.
    app.add_option("--max-tries", o.maxTries,
                   std::string(studio ? "Ask before" : "Refuse") +
                       " a run whose placement could draw more candidates\n"
                       "than this: \"Number of Clones\" x (\"Iterations\" + 1)\n"
                       "(default 1000000000), e.g. --max-tries 5000000000")
        ->check(pointCount("a count of candidates", "--max-tries 5000000000"));
    // Zero is inside the range on purpose, as it stands for a free port; 65535 is the highest port
    // number there is.
    if (studio)
        app.add_option("--port", o.port, "Listen on this port of 127.0.0.1 (default: a free one)")
            ->check(CLI::Range(0, 65535));
    app.add_flag("--instances", o.instances,
                 studio ? "Start with Instances on: OK keeps the clones as instances (one\n"
                          "copy of the background and a transform per clone), and Save and\n"
                          "a .glb download write them so (glb only; clones with jitter or\n"
                          "per-clone morph maps are still built), e.g. -o out.glb --instances"
                        : "Keep the clones as instances: one copy of the background and\n"
                          "a transform per clone (glb only; clones with jitter or\n"
                          "per-clone morph maps are still built), e.g. -o out.glb --instances");
    app.add_option("--instances-table", o.instancesTable,
                   studio ? "Save writes each kept instance as a line of a table (.csv or\n"
                            ".json) beside OUTPUT (.lwo or .glb), in the right-handed frame\n"
                            "of the .obj and .glb outputs; implies --instances,\n"
                            "e.g. --instances-table rocks.csv"
                          : "Write each instance as a line of a table (.csv or .json):\n"
                            "position, rotation quaternion, scale, polygon index, in the\n"
                            "right-handed frame of the .obj and .glb outputs (glTF's: the\n"
                            "object's z negated) whatever the output; with an .lwo or .glb\n"
                            "output, e.g. --instances-table rocks.csv");
    // Both are read as plain text and converted after the parse, so that a bad value gets a
    // message written here instead of CLI11's conversion error.
    std::string placementText, minDistanceText;
    CLI::Option *placementOption =
        app.add_option("--placement", placementText,
                       "How clones are placed: classic (default: the command's own\n"
                       "rule, as in the modeler) or even (spread by area over every\n"
                       "polygon, exactly the count asked, a spacing kept, seeds that\n"
                       "stay put), e.g. --placement even")
            ->type_name("KIND");
    CLI::Option *minDistanceOption =
        app.add_option("--min-distance", minDistanceText,
                       "With --placement even: never two clones closer than D (in\n"
                       "the object's units); places as many as fit when the count\n"
                       "does not, e.g. --min-distance 0.5")
            ->type_name("D");
    app.add_option("--plugin", o.pluginPath,
                   "The plug-in library to load (default: strewel.p next to\n"
                   "this program), e.g. --plugin build/bin/strewel.p");

    try {
        // Help and version arrive as exceptions too, and both derive from ParseError. Their
        // handlers must stay ahead of the general one, or --help would be reported as a usage
        // error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &) {
        std::cout << app.help();
        result.exitNow = ExitRan;
        return result;
    } catch (const CLI::CallForVersion &e) {
        // The exception carries the version text that was given to set_version_flag.
        std::cout << e.what() << "\n";
        result.exitNow = ExitRan;
        return result;
    } catch (const CLI::ParseError &e) {
        // Reported through usageError and not app.exit, which would return CLI11's own error codes
        // instead of ExitUsage.
        result.exitNow = usageError(e.what());
        return result;
    }

    // Presence is judged by count(), not by the text, so an option given with an empty value still
    // counts as given and is checked below.
    o.placementGiven = placementOption->count() > 0;
    o.minDistanceGiven = minDistanceOption->count() > 0;
    if (o.placementGiven) {
        std::optional<bool> even = evenFromName(placementText);
        // Tests whether the name was recognised, not which kind it is: an optional holding false
        // passes and is stored below.
        if (!even) {
            result.exitNow = usageError("--placement is classic or even, not \"" + placementText + "\"");
            return result;
        }
        o.placement.even = *even;
    }
    if (o.minDistanceGiven) {
        // The call is handed the field to fill and returns a message when it refuses. Whether the
        // distance goes with even placement is not settled here, because a preset can still choose
        // the placement while placementGiven is false.
        if (std::string refusal = minDistanceRefusal(minDistanceText, o.placement.minDistance); !refusal.empty()) {
            result.exitNow = usageError(refusal);
            return result;
        }
    }
    o.foregroundGiven = fg->count() > 0;
    o.backgroundGiven = bg->count() > 0;
    // The pairs hold addresses, so the lists are not copied. The one-layer defaults pass
    // trivially, and when both options repeat a layer, --fg is the one reported.
    for (const auto &[layers, option] : {std::pair{&o.foreground, "--fg"}, std::pair{&o.background, "--bg"}})
        if (std::string repeated = repeatedLayer(*layers, option); !repeated.empty()) {
            result.exitNow = usageError(repeated);
            return result;
        }
    for (const std::string &text : selects) {
        SelectRule rule;
        if (!parseSelectRule(text, rule)) {
            result.exitNow = usageError("--select expects surface:NAME or part:NAME, got \"" + text + "\"");
            return result;
        }
        o.selection.push_back(rule);
    }
    // The helper has printed its own message, so its status is stored as it is; wrapping it in
    // usageError would print a second one.
    if (auto stop = collectPanelActions(app, set, press, o, program)) {
        result.exitNow = stop;
        return result;
    }
    // Saved before the next statement can switch instances on, because instancesRefusal words its
    // message by which of the two options was typed.
    const bool instancesFlag = o.instances;
    if (!o.showPanel && !o.instancesTable.empty()) o.instances = true; // the table asks for instances too
    // Must follow every change to the options, the implied instances included, as the plan is made
    // once from their state at this point.
    result.plan = planRun(o);
    const RunPlan &plan = result.plan;
    if (o.showPanel && (o.cancel || !o.savePresetFile.empty())) {
        result.exitNow = usageError("--show-panel confirms nothing, so it takes neither --cancel nor --save-preset");
        return result;
    }
    // Showing the panel writes nothing, so a missing output, an unknown extension or a format
    // without instances is no reason to refuse it.
    if (!o.showPanel) {
        if (o.output.empty() && !studio) {
            result.exitNow = usageError("give the output file with -o OUTPUT (or use --show-panel)");
            return result;
        }
        // An empty output gets here only in the studio, where it is allowed, so its format is not
        // questioned.
        if (!o.output.empty() && plan.outputFormat == ObjectFormat::Unknown) {
            result.exitNow = usageError("cannot tell the format of \"" + o.output +
                                        "\": give it the extension .lwo, .obj or .glb");
            return result;
        }
        // Runs after the extension check, so an output that was named has a known format when it
        // is compared with what instances need.
        if (std::string refusal = instancesRefusal(o, plan, instancesFlag); !refusal.empty()) {
            result.exitNow = usageError(refusal);
            return result;
        }
    }
    // exitNow is still empty here, which tells the caller to go on with the options and the plan.
    return result;
}

} // namespace strewel::cli
