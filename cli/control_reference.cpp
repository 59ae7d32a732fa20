// The panel's controls explained. The texts say what a value does to the clones in the artist's
// terms (how far apart, how big, which way up) and give the sums only where a number helps to
// choose a value; a control the panel greys says which control greys it and the panel's own text.
#include "cli/control_reference.h"

#include "cli/exit_codes.h"
#include "cli/subcommand_line.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <iostream>
#include <sstream>

namespace strewel::cli {

namespace {

// Keeps one table that describes the settings panel's controls and prints it as wrapped text, JSON
// or Markdown. makeReference fills the table, controlReference builds it once and hands out the
// same list afterwards, and the three formatters walk that list, so an edited entry changes all
// three outputs. runControls reads the flags and writes the chosen form to standard output.
// Defaults, limits and sums are typed into the texts, not taken from the code that applies them,
// so a change there has to be repeated here.
const char *const kAnyWhole = "any whole number from -2,147,483,648 to 2,147,483,647";
// Shared by the six rotation limits; the two slope limits carry ranges of their own.
const char *const kAngleRange = "any number of degrees; the two ends of a range may be given in either order, and "
                                "-180 to 180 covers every direction";

// The order of the push_back calls is the order of the output in every format. The ids do not rise
// along the list (0x8006 follows 0x8002), so sorting by id would lose the panel's order.
std::vector<ControlReference> makeReference() {
    // A button gets no unit, range or default; controlsText leaves out the parts that are empty.
    auto button = [](uint32_t id, const char *label, const char *effect) {
        ControlReference r;
        r.id = id;
        r.label = label;
        r.kind = "button";
        r.effect = effect;
        return r;
    };
    // The six texts after the id all have the same type, so the compiler cannot notice two that
    // are swapped: the order is label, kind, unit, range, default, effect.
    auto value = [](uint32_t id, const char *label, const char *kind, const char *unit, const char *range,
                    const char *defaultValue, const char *effect) {
        ControlReference r;
        r.id = id;
        r.label = label;
        r.kind = kind;
        r.unit = unit;
        r.range = range;
        r.defaultValue = defaultValue;
        r.effect = effect;
        return r;
    };
    // Wraps a finished entry and returns it with the greying added. `by` is the label of the
    // controlling control and appears only in the JSON; `when` appears in all three outputs and
    // starts with "while", because controlsText puts "Greyed " before it.
    auto greyed = [](ControlReference r, const char *by, const char *when) {
        r.greyedBy = by;
        r.greyedWhen = when;
        return r;
    };
    // Starts with a space because it is appended straight to the first sentence of the three "Min"
    // entries. The "Max" entries point back to those instead of repeating it.
    const char *rotationNote = " Each clone draws its own value between the minimum and the maximum; equal ends give "
                               "every clone exactly that angle. The clone is turned in its own frame (bank, then "
                               "pitch, then heading) before \"Aligh with normals\" tilts it to the surface.";
    std::vector<ControlReference> list;
    list.push_back(button(0x8001, "About", "Shows who made the command and where to find it. Changes nothing."));
    // "0 or less makes none" agrees with estimateRun, which counts such a run as adding nothing.
    // The 20,000,000 is typed in, so it must be kept equal to the default of --max-points.
    list.push_back(value(
        0x8002, "Number of Clones", "whole number", "clones",
        "any whole number; 1 and up makes clones, 0 or less makes none. The strewel program refuses a run that "
        "would add more than --max-points points (20,000,000 unless raised)",
        "30",
        "How many copies of the background are scattered over the foreground. Every one of them is placed, so "
        "this is the exact count. It also sets how far apart they stand: the spacing is worked out from the "
        "foreground's area shared among this many clones, so fewer clones stand farther apart."));
    list.push_back(value(0x8006, "Independent Sizes", "on/off", "", "on or off", "off",
                         "Off: each clone is scaled by one random factor on all three axes, from \"Size "
                         "Variations\". On: the X, Y and Z axes get random factors of their own, from \"Size "
                         "Variations\", \"Y\" and \"Z\", so clones come out stretched and squashed in different "
                         "ways."));
    // The factor runs from 1 - v to 1 + v. With 25 % that is 0.75 to 1.25; with 150 % it is -0.5
    // to 2.5, and the part below 0 is what mirrors a clone.
    list.push_back(value(0x8003, "Size Variations", "percent", "% of the background's size",
                         "any number; 0 to 100 is useful (above 100 some clones get a negative size, which "
                         "mirrors them inside out)",
                         "25 %",
                         "How much the clones' sizes differ: each clone's size factor is drawn between 100 % minus "
                         "and 100 % plus this value, so 25 % gives clones from 0.75 to 1.25 times the background's "
                         "size. 0 makes every clone the background's size. With \"Independent Sizes\" on, this is "
                         "the X axis's variation."));
    list.push_back(greyed(value(0x8004, "Y", "percent", "% of the background's height", "as \"Size Variations\"",
                                "25 %",
                                "How much the clones' heights (Y) differ, drawn apart from their widths; used "
                                "only with \"Independent Sizes\" on."),
                          "Independent Sizes", "while \"Independent Sizes\" is off (\"Size axes are linked\")"));
    list.push_back(greyed(value(0x8005, "Z", "percent", "% of the background's depth", "as \"Size Variations\"",
                                "25 %",
                                "How much the clones' depths (Z) differ, drawn apart from their widths; used only "
                                "with \"Independent Sizes\" on."),
                          "Independent Sizes", "while \"Independent Sizes\" is off (\"Size axes are linked\")"));
    // Points missing from the map pull the mean down: a quad with two corners at 100 % and two
    // left out reads 50 %, which at the default influence of 50 % gives 1 + 0.5 x 0.5 = 1.25 times
    // the size.
    list.push_back(value(0x8018, "Size WeightMap", "popup", "",
                         "\"none\" or one of the object's weight maps (by name, or by position: 0 is \"none\")",
                         "none",
                         "A weight map that makes clones bigger or smaller where it is painted. Each clone reads "
                         "the map's mean over the polygon it stands on (points the map leaves out count as 0) and "
                         "is scaled by 1 + weight x \"Size WeightMap Influence\"; a negative weight counts half. "
                         "\"none\" leaves the sizes alone."));
    // The two examples follow from the formula under "Size WeightMap": 1 + 0.4 x 0.5 = 1.2, and
    // for -40 %, halved to -20 %, 1 - 0.2 x 0.5 = 0.9. Change them together with that formula.
    list.push_back(greyed(value(0x8019, "Size WeightMap Influence", "percent", "% per 100 % of weight",
                                "any number; 0 turns the map's effect off, negative values shrink clones where "
                                "the map is high",
                                "50 %",
                                "How strongly \"Size WeightMap\" scales the clones: with 50 %, a clone where the "
                                "map holds 40 % comes out 1.2 times its size, and one where it holds -40 % 0.9 "
                                "times."),
                          "Size WeightMap", "while \"Size WeightMap\" is \"none\" (\"Choose any weightmap first\")"));
    // Worked with the default power of 50 %: a polygon of mean area gives 1 x 0.5 = 0.5, one of
    // three times the mean gives 1.5, and one of a fifth of the mean is raised to 0.7 and gives
    // 0.35.
    list.push_back(value(0x8007, "Size depends on Poly Area", "on/off", "", "on or off", "off",
                         "On: clones follow the size of the polygons they stand on. A clone's size is its "
                         "polygon's area divided by the mean polygon area (at least 0.7), times \"Dependence "
                         "Power\", so with the default power a clone on an average polygon is half size; and on "
                         "polygons smaller than the mean, clones may stand closer together (down to half the "
                         "spacing). Useful on meshes with fine detail in some places and big polygons in others."));
    // The floor of 0.7 applies before the factor, so the smallest size depends on this value: 0.7
    // at 100 %, 1.4 at 200 %.
    list.push_back(greyed(value(0x800C, "Dependence Power", "percent", "% of the area-based size",
                                "any number; 100 keeps a clone on an average polygon at full size",
                                "50 %",
                                "The factor on the area-based size of \"Size depends on Poly Area\": a clone's "
                                "size is the larger of 0.7 and (its polygon's area / the mean area), times this."),
                          "Size depends on Poly Area",
                          "while \"Size depends on Poly Area\" is off (\"Control is disabled. Select 'Size "
                          "Depends on Poly Area' first\")"));
    // A try that is turned away does not lose the clone, since every clone is placed in the end.
    // That is why the text speaks of clones landing on strongly negative ground once their
    // "Iterations" run out.
    list.push_back(value(0x8012, "Density WeightMap", "popup", "",
                         "\"none\" or one of the object's weight maps (by name, or by position: 0 is \"none\")",
                         "none",
                         "A weight map that steers where clones gather. Where it is high, clones may stand closer "
                         "(at 100 % a sixth of the spacing); where it is negative they keep farther apart, and at "
                         "-80 % or below every try there is turned away, so clones land there only when a clone "
                         "runs out of \"Iterations\". With a map chosen, a few tries are also turned away at "
                         "random: about 4 in 100 at weight 0, 2 in 100 at 100 % and 8 in 100 at -50 %."));
    // The joined string is a temporary that lasts until the end of this push_back, so c_str() is
    // good only while the entry is being built. The entry has to own its text and must not keep
    // the pointer.
    list.push_back(value(0x8008, "Random rotation H Min", "angle", "degrees", kAngleRange, "-9.999705°",
                         (std::string("The smallest heading a clone gets: its turn about its up (Y) axis.") +
                          rotationNote)
                             .c_str()));
    list.push_back(value(0x8009, "H Max", "angle", "degrees", kAngleRange, "9.999705°",
                         "The largest heading (turn about the up axis) a clone gets; see \"Random rotation H "
                         "Min\". -180 to 180 turns clones every way."));
    list.push_back(value(0x800A, "P Min", "angle", "degrees", kAngleRange, "-9.999705°",
                         (std::string("The smallest pitch a clone gets: its tilt forward or back, about its X axis.") +
                          rotationNote)
                             .c_str()));
    list.push_back(value(0x800B, "P Max", "angle", "degrees", kAngleRange, "9.999705°",
                         "The largest pitch (tilt forward or back) a clone gets; see \"P Min\"."));
    list.push_back(value(0x800D, "B Min", "angle", "degrees", kAngleRange, "-9.999705°",
                         (std::string("The smallest bank a clone gets: its tilt to the side, about its Z axis.") +
                          rotationNote)
                             .c_str()));
    list.push_back(value(0x800E, "B Max", "angle", "degrees", kAngleRange, "9.999705°",
                         "The largest bank (tilt to the side) a clone gets; see \"B Min\"."));
    // Equal ends leave the random draw a single value, so 0 to 0 gives exactly 0 on each axis.
    // "Aligh with normals" works apart from these limits, hence the exception in the text.
    list.push_back(button(0x801B, "Zero Angles",
                          "Sets all six rotation limits to 0, so every clone keeps the background's own "
                          "orientation (apart from \"Aligh with normals\"). Like every value, it counts only when "
                          "the panel is confirmed with OK."));
    // The label has to stay as the panel spells it, or the list would no longer name the control
    // the user sees. The rotation note and "Zero Angles" mention it with the same spelling, so a
    // change of label touches them too.
    list.push_back(value(0x8011, "Aligh with normals", "on/off", "", "on or off", "on",
                         "On: each clone is tilted so that its up (Y) axis follows the normal of the polygon it "
                         "stands on, so clones lean with the slope; on a polygon facing straight up a clone stays "
                         "upright and gets a random heading, and on one facing exactly downwards it stays upright "
                         "too (it is not hung upside down). Off: every clone stands "
                         "upright whatever the slope. (The label is spelled as the panel spells it; \"Align with "
                         "normals\" is understood too.)"));
    // With 0.1, a point 2 units from the origin ends between 1.8 and 2.2 units away. With 1.5 the
    // factor can fall to -0.5, which carries the point through the origin to the other side.
    list.push_back(value(0x8014, "Jitter Cloned points", "number", "fraction of each point's distance (0.1 is 10 %)",
                         "any number; 0 or less is off, 0.05 to 0.3 roughens gently, above 1 pulls points through "
                         "the clone's centre",
                         "0",
                         "Roughens each clone: every point's distance from the clone's origin is scaled by its own "
                         "random factor between 1 - jitter and 1 + jitter, so no two clones have quite the same "
                         "shape. A plain number, not a percent: 0.1 moves points up to 10 % in or out. 0 keeps "
                         "every clone an exact copy."));
    list.push_back(value(0x8017, "Slope Angle Limits", "on/off", "", "on or off", "off",
                         "On: clones stand only on polygons whose slope lies between \"Min Slope Angle\" and \"Max "
                         "Slope Angle\" (both included), the slope being the angle between the polygon's normal "
                         "and straight up. When no polygon passes, the command stops with \"Change slope angle "
                         "settings\"."));
    // Both limits must hold at once, so a minimum of 60° with a maximum of 30° leaves no polygon
    // and the command stops as described under "Slope Angle Limits".
    list.push_back(greyed(value(0x8015, "Min Slope Angle", "angle", "degrees from straight up",
                                "0 to 180 is useful; a minimum above the maximum leaves no polygon", "0°",
                                "The gentlest slope that carries clones: 0° is ground facing straight up, 90° a "
                                "vertical wall, 180° a ceiling. 60° puts clones on steep faces and walls only."),
                          "Slope Angle Limits", "while \"Slope Angle Limits\" is off (\"Slope Angle is Disabled\")"));
    // A polygon facing exactly downwards has a slope of 180°, just above the default of 179.9947°,
    // so it fails although the limit itself is included. Setting 180 lets it in.
    list.push_back(greyed(value(0x8016, "Max Slope Angle", "angle", "degrees from straight up",
                                "0 to 180 is useful; a maximum below the minimum leaves no polygon", "179.9947°",
                                "The steepest slope that carries clones: 30° keeps them on gentle ground, 90° off "
                                "overhangs and ceilings. The default is a hair below 180°, so a polygon facing "
                                "exactly downwards is left out."),
                          "Slope Angle Limits", "while \"Slope Angle Limits\" is off (\"Slope Angle is Disabled\")"));
    // The relaxing is relative to the chosen value: 80 % can fall to 40 % of the even spacing, and
    // 0 % has nothing to relax.
    list.push_back(value(0x800F, "Distribution", "percent", "% of the even spacing",
                         "any number; 0 to about 100 is useful (wider asks for more room than there is, so more "
                         "clones end on an untested spot)",
                         "80 %",
                         "How far apart the clones keep, as a share of the even spacing (the foreground's area "
                         "shared among the clones, as a distance). 100 % asks for about that distance, 80 % a "
                         "little less, 0 % lets clones stand anywhere, touching or overlapping. A clone that "
                         "cannot find room relaxes the distance with each try, down to half of it."));
    // The + 1 is the last, untested spot, so the default of 15 means at most 16 candidates a
    // clone, as worstCaseTries counts them; with 0 a clone goes straight to that spot. The
    // 1,000,000,000 repeats kDefaultMaxTries and must change with it.
    list.push_back(value(0x8010, "Iterations", "whole number", "tries per clone",
                         "any whole number; 0 or less places every clone untested. The strewel program refuses a "
                         "run whose worst case, clones x (Iterations + 1) tries, is above --max-tries "
                         "(1,000,000,000 unless raised)",
                         "15",
                         "How many tries each clone gets to find a spot far enough from the clones already "
                         "placed (see \"Distribution\"). The distance asked for relaxes with each try; when every "
                         "try fails the clone is put on one more random spot, untested, so it may overlap. More "
                         "tries give a more even scatter and a slower run; 0 gives a purely random scatter."));
    list.push_back(value(0x8013, "Random Seed", "whole number", "", kAnyWhole, "25",
                         "Chooses the random sequence: the same seed, settings and object always give exactly the "
                         "same clones; another seed gives another scatter of the same kind. Any change of the "
                         "settings may move, turn and resize every clone."));
    // N = 3 gives the numbers 1 to 4. With the two end numbers half as likely, their shares are
    // 1/6, 1/3, 1/3 and 1/6. N = -3 also gives four copies, numbered -2 to 1.
    list.push_back(value(0x801C, "Auto morph maps", "whole number", "morph map copies",
                         "any whole number; 0 is off, 1 and up gives that many plus one numbered copies of each "
                         "morph map (a negative N numbers them from N + 1 to 1)",
                         "0",
                         "0: the clones' morph values go into the background's own morph maps, so one morph moves "
                         "every clone. N above 0: each clone writes its morph values into a copy of each morph map "
                         "named with a number from 1 to N + 1 appended (\"Bend\" becomes \"Bend1\", \"Bend2\", "
                         "...), chosen at random, so groups of clones can be animated apart. The first and last "
                         "numbers come half as often as the others."));
    list.push_back(button(0x801A, "Reset Values",
                          "Puts every value back to its default, both weight-map popups to \"none\" included. Like "
                          "every value, it counts only when the panel is confirmed with OK."));
    return list;
}

// Words wrapped to `width` columns, each line after `indent`.
std::string wrapped(const std::string &text, size_t indent, size_t width) {
    // Reading word by word drops line breaks and repeated spaces, so whatever is passed in comes
    // out as one paragraph. Callers have to add blank lines outside this function.
    std::istringstream words(text);
    std::string out, line;
    // Keeps at least 20 columns for the words and keeps the unsigned subtraction from wrapping
    // round. Width 80 with indent 2 leaves 78; width 10 with indent 2 gives 20, so lines may then
    // be wider than asked.
    const size_t room = width > indent + 20 ? width - indent : 20;
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. A word longer than the room is not split but gets a
        // line to itself, and the test for an empty line keeps a blank one from being written
        // before it. Lengths are in bytes, so a degree sign in UTF-8 counts as two columns.
        if (!line.empty() && line.size() + 1 + word.size() > room) {
            out += std::string(indent, ' ') + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // Writes the last, partly filled line; a text without words gives an empty string.
    if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
    return out;
}

// A bare "|" would end the table cell early, so "a|b" becomes "a\|b". Line breaks are passed
// through and would split the row, so the entries must not contain them.
std::string markdownCell(const std::string &text) {
    std::string out;
    for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

} // namespace

const std::vector<ControlReference> &controlReference() {
    // Built on the first call, and by one thread only if several arrive together. The returned
    // reference stays good until the program exits, so callers need not copy the list.
    static const std::vector<ControlReference> list = makeReference();
    return list;
}

std::string controlsText(size_t width) {
    std::string out = "The settings panel's controls, in the panel's order. Values are given in the panel's "
                      "units with --set \"LABEL=VALUE\" (labels in any case and spacing).\n";
    // Word splitting loses the newline that ends the introduction, and wrapped puts one back after
    // its last line.
    out = wrapped(out, 0, width);
    for (const ControlReference &c : controlReference()) {
        // Builds a heading such as "Number of Clones (whole number, clones; default 30)"; a
        // button, with no unit or default, shrinks to "About (button)".
        std::string head = c.label + " (" + c.kind;
        if (!c.unit.empty()) head += ", " + c.unit;
        if (!c.defaultValue.empty()) head += "; default " + c.defaultValue;
        // The closing bracket is added before wrapping so that it stays attached to the last word.
        // The newline in front makes the blank line between controls.
        out += "\n" + wrapped(head + ")", 0, width);
        out += wrapped(c.effect, 2, width);
        // The full stop is added here, so the range and greying texts in the table must end
        // without one.
        if (!c.range.empty()) out += wrapped("Values: " + c.range + ".", 2, width);
        if (!c.greyedWhen.empty()) out += wrapped("Greyed " + c.greyedWhen + ".", 2, width);
    }
    return out;
}

std::string controlsJson() {
    // The ordered type keeps the keys as they are written below, with the id first; the plain json
    // type would sort them by name.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    // A braced list made only of pairs that start with a string is read by the library as an
    // object, so each control becomes one. Empty fields are written as well, which gives scripts
    // the same keys for every control. The id comes out in decimal: 0x8001 is printed as 32769.
    for (const ControlReference &c : controlReference())
        list.push_back({{"id", c.id},
                        {"label", c.label},
                        {"kind", c.kind},
                        {"unit", c.unit},
                        {"range", c.range},
                        {"defaultValue", c.defaultValue},
                        {"effect", c.effect},
                        {"greyedBy", c.greyedBy},
                        {"greyedWhen", c.greyedWhen}});
    // dump throws on text that is not valid UTF-8, so this source, with its degree signs, has to
    // be saved as UTF-8.
    return list.dump(2) + "\n";
}

std::string controlsMarkdown() {
    // The heading, the rule under it and the rows built below must all keep the same six columns.
    // The unit shares a column with the kind, and greyedBy has no column since the greying text
    // already names the control.
    std::string out = "| Control | Kind and unit | Default | What it does | Values | Greyed |\n"
                      "|---|---|---|---|---|---|\n";
    for (const ControlReference &c : controlReference()) {
        std::string kind = c.kind + (c.unit.empty() ? "" : ", " + c.unit);
        out += "| " + markdownCell(c.label) + " | " + markdownCell(kind) + " | " + markdownCell(c.defaultValue) +
               " | " + markdownCell(c.effect) + " | " + markdownCell(c.range) + " | " + markdownCell(c.greyedWhen) +
               " |\n";
    }
    return out;
}

int runControls(int argc, char **argv) {
    CLI::App app{"strewel controls: what each control of the settings panel does for the result, its unit,\n"
                 "values, default and what greys it.",
                 "strewel controls"};
    bool asJson = false, asMarkdown = false;
    app.add_flag("--json", asJson, "Print the controls as a JSON array, for scripts");
    app.add_flag("--markdown", asMarkdown, "Print the controls as a Markdown table (the README's)");
    // When the parser returns a status, the command ends with it and prints no controls.
    if (std::optional<int> status = parseSubcommandLine(app, argc, argv, "controls")) return *status;
    // --json wins when both flags are given; with neither, the text is wrapped to the default
    // width of controlsText.
    std::cout << (asJson ? controlsJson() : asMarkdown ? controlsMarkdown() : controlsText());
    return ExitRan;
}

} // namespace strewel::cli
