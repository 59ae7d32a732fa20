/*
 * Turns the words a user gives for the placement into a PlacementChoice, passes it to the host
 * session, and puts the outcome into text. A preset's entries are taken one at a time and checked
 * together at the end; resolvePlacement then lays the command line's options over them.
 * offerPlacement has to set up the session before the run, while the summary and the warnings read
 * what was reported after it. Throughout, a minimum distance goes only with the even placement: a
 * conflicting one is refused or reset to 0.
 */
#include "cli/placement_choice.h"

#include "cli/budget.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace strewel::cli {

namespace {

// The cast is needed because std::tolower is defined only for unsigned char values and EOF, and a
// plain char may be negative.
std::string lower(const std::string &text) {
    std::string out;
    for (char c : text) out += char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Keeps six significant digits and no trailing zeros: 0.5 gives "0.5", and 1234567 gives
// "1.23457e+06".
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// The classic placement draws the target polygon from 32,768 levels of its generator.
constexpr int64_t kClassicReach = 32768;

} // namespace

std::optional<bool> evenFromName(const std::string &name) {
    std::string n = lower(name);
    if (n == "classic") return false;
    if (n == "even") return true;
    return std::nullopt;
}

const char *placementName(const PlacementChoice &choice) { return choice.even ? "even" : "classic"; }

// `value` is written only when the text is accepted. The whole text must be consumed, so "0.5m" is
// refused; "1e999" overflows to infinity and fails the finite test, as "nan" does.
std::string minDistanceRefusal(const std::string &text, double &value) {
    char *end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(v) || !(v > 0.0))
        return "--min-distance takes a distance above 0 in the object's units (e.g. --min-distance 0.5); got \"" +
               text + "\"";
    value = v;
    return "";
}

// Two answers come back: the return value says whether the label belongs to the placement,
// `refused` whether its value was bad. loadPreset relies on this to pass other labels on as panel
// edits. Labels match in any case, and a repeated key overwrites the earlier one.
bool takePresetPlacementKey(const std::string &label, const std::string &value, const std::string &where,
                            PlacementChoice &choice, bool &refused, std::string &error) {
    std::string key = lower(label);
    refused = false;
    if (key == "placement") {
        std::optional<bool> even = evenFromName(value);
        // Tests whether a name was recognised, not which one: "classic" gives an optional that
        // holds false, which passes here.
        if (!even) {
            refused = true;
            error = where + ", entry \"placement\": \"classic\" or \"even\", not \"" + value + "\"";
        } else {
            choice.even = *even;
        }
        return true;
    }
    if (key == "min distance") {
        double d = 0.0;
        // Only whether `why` is empty matters here. Its wording speaks of --min-distance, so the
        // preset's entry gets a message of its own.
        std::string why = minDistanceRefusal(value, d);
        if (!why.empty()) {
            refused = true;
            error = where + ", entry \"min distance\": a distance above 0, not \"" + value + "\"";
        } else {
            choice.minDistance = d;
        }
        return true;
    }
    return false;
}

// Can be judged only after the last entry, since "min distance" may stand before "placement" in
// the file.
bool presetPlacementAgrees(const std::string &where, const PlacementChoice *placement, std::string &error) {
    if (placement && placement->minDistance > 0.0 && !placement->even) {
        error = where + ": \"min distance\" needs \"placement\": \"even\"";
        return false;
    }
    return true;
}

// `resolved` comes in holding the preset's choice. With a preset of even and 0.5, --min-distance 2
// gives even and 2, while --placement classic alone gives classic and drops the 0.5 without a
// refusal.
std::string resolvePlacement(bool placementGiven, bool minDistanceGiven, const PlacementChoice &given,
                             PlacementChoice &resolved) {
    if (placementGiven) resolved.even = given.even;
    if (minDistanceGiven) {
        // Tests the merged choice rather than the option, so an even placement from the preset is
        // enough for --min-distance.
        if (!resolved.even)
            return "--min-distance needs --placement even: the classic placement relaxes its spacing from the "
                   "count (\"Distribution\")";
        resolved.minDistance = given.minDistance;
    }
    if (!resolved.even) resolved.minDistance = 0.0;
    return "";
}

// Sets every one of these fields for either kind, so nothing from an earlier choice stays behind
// in the session.
void offerPlacement(const PlacementChoice &choice, HostSession &session) {
    session.offerPlacement = choice.even;
    session.placementKind = choice.even ? PLACEMENT_EVEN : PLACEMENT_CLASSIC;
    session.minDistance = choice.even ? choice.minDistance : 0.0;
    // Its clones each draw from their own stream, so they can be built on the run's threads.
    session.offerParallelBuild = choice.even;
}

// Does not look at `report.reported`, so the caller must. Counts are held at 0 or above before the
// cast, as a negative one would turn into a huge unsigned number.
std::string evenSummaryText(const PlacementReport &report, const RunSummary &run, bool instancesAsked) {
    const StrewelPlacementSummary &s = report.summary;
    std::string text = "even placement: placed " + withThousands(uint64_t(std::max(s.clonesPlaced, 0))) + " of " +
                       withThousands(uint64_t(std::max(s.clonesAsked, 0))) + " clones";
    // Clones placed but not built are the instances: 1,000 placed and 200 built reads "800 as
    // instances, 200 built".
    if (instancesAsked && run.reported)
        text += " (" + withThousands(uint64_t(std::max(run.clonesPlaced - run.clonesBuilt, 0))) + " as instances, " +
                withThousands(uint64_t(std::max(run.clonesBuilt, 0))) + " built)";
    text += "; ";
    // The two figures appear separately only when the spacing was relaxed: 0.5 asked and 0.35 kept
    // reads "spacing 0.5 asked, at least 0.35 kept".
    text += s.spacingAsked > 0.0 && s.spacingKept > 0.0 && s.spacingKept < s.spacingAsked
                ? "spacing " + number(s.spacingAsked) + " asked, at least " + number(s.spacingKept) + " kept"
                : "spacing " + number(s.spacingAsked) + " asked and kept";
    text += "; smallest distance between two clones " + number(s.smallestDistance);
    text += "; turned away: " + withThousands(uint64_t(std::max<int64_t>(s.rejectedTooClose, 0))) + " of " +
            withThousands(uint64_t(std::max<int64_t>(s.candidatesDrawn, 0))) + " candidates too close to a clone";
    if (s.rejectedNoWeight > 0)
        text += ", " + withThousands(uint64_t(s.rejectedNoWeight)) + " polygons of no density weight never drawn";
    return text;
}

// An even placement's report takes precedence; the classic warnings are considered only without
// one.
std::vector<std::string> placementWarnings(const HostSession &session, int64_t targetPolygons) {
    std::vector<std::string> lines;
    const RunSummary &run = session.runSummary;
    if (session.placementReport.reported) {
        const StrewelPlacementSummary &s = session.placementReport.summary;
        std::string placed = withThousands(uint64_t(std::max(s.clonesPlaced, 0))) + " of " +
                             withThousands(uint64_t(std::max(s.clonesAsked, 0)));
        // A shortfall has two explanations: under an absolute distance the ground is full, and
        // without one the polygons offer no area to draw on.
        if (s.clonesPlaced < s.clonesAsked && session.minDistance > 0.0)
            lines.push_back("only " + placed + " clones fit at --min-distance " + number(session.minDistance) +
                            "; the ground is full");
        else if (s.clonesPlaced < s.clonesAsked)
            lines.push_back("only " + placed + " clones placed: the selected polygons have no area to draw on" +
                            std::string(s.rejectedNoWeight > 0 ? " that the density weight map leaves" : ""));
    } else if (run.reported) {
        // Exactly 32,768 polygons give no warning; 32,769 do.
        if (targetPolygons > kClassicReach)
            lines.push_back("only 32,768 of " + withThousands(uint64_t(targetPolygons)) +
                            " target polygons can receive clones with the classic placement; clones form rows. "
                            "--placement even reaches them all");
        // Warns above a tenth, not at it: of 100 clones placed, 10 untested pass and 11 are
        // reported. Multiplying in 64 bits keeps whole numbers without overflowing a narrower
        // count.
        if (run.clonesPlaced > 0 && int64_t(run.clonesTakenUntested) * 10 > int64_t(run.clonesPlaced))
            lines.push_back(withThousands(uint64_t(run.clonesTakenUntested)) + " of " +
                            withThousands(uint64_t(run.clonesPlaced)) +
                            " clones were taken untested after every try failed, so some stand inside each other "
                            "(more \"Iterations\", a lower \"Distribution\" or --placement even keep them apart)");
    }
    if (run.clonesInsideOut > 0)
        lines.push_back(withThousands(uint64_t(run.clonesInsideOut)) +
                        (run.clonesInsideOut == 1 ? " clone has" : " clones have") +
                        " a negative size from a Size Variation above 100 %, so they are turned inside out");
    return lines;
}

// Reads the selection flags, so it is meaningful only after selectPolygons. A number without a
// layer is skipped, and a layer listed twice is counted twice.
int64_t selectedFaces(const Scene &scene, const std::vector<int> &foreground) {
    int64_t count = 0;
    for (int number : foreground) {
        const Layer *layer = scene.findLayer(number);
        if (!layer) continue;
        for (const Polygon &poly : layer->polygons)
            if (poly.selected && poly.type == 0x46414345u) ++count; // FACE
    }
    return count;
}

} // namespace strewel::cli
