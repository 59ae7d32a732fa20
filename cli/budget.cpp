// Estimating a run: every clone copies the background's points, polygons and vertex-map
// values once, so the run adds clones times each of them. Memory follows the scene's own
// flat arrays (a position, a polygon record, a point index per corner, a map entry).
#include "cli/budget.h"

#include "io/object_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace strewel::cli {

// Works out from the scene and the panel's form what a run would add, and words the reason when
// that passes a limit. The sums from measureBackground go through estimateRun into a RunEstimate,
// which memoryRefusal, budgetRefusal, capacityRefusal and formatRefusal each hold against a
// different limit. The functions about tries read the form directly and need no estimate. A
// refusal function returns an empty string for a run it lets through, so the caller tests for
// emptiness. The scene is only read, and no state is kept between calls.
BackgroundSize measureBackground(const Scene &scene, const std::vector<int> &layers) {
    BackgroundSize size;
    for (int number : layers) {
        const Layer *layer = scene.findLayer(number);
        // A number with no layer in the scene adds nothing; a number listed twice is counted
        // twice.
        if (!layer) continue;
        size.points += layer->points.size();
        size.polygons += layer->polygons.size();
        size.corners += layer->polyPoints.size();
        for (const VMap &map : layer->vmaps) {
            size.vmapValues += map.entryCount();
            // A negative dimension would become a huge value in the unsigned product, so it counts
            // as 0 floats. 100 entries of dimension 2 add 200.
            size.vmapFloats += uint64_t(map.entryCount()) * uint64_t(map.dimension > 0 ? map.dimension : 0);
        }
    }
    return size;
}

RunEstimate estimateRun(const BackgroundSize &background, int64_t clones) {
    RunEstimate estimate;
    estimate.clones = clones;
    // A negative count cast to unsigned would be enormous, so it adds nothing here;
    // estimate.clones keeps the original number for the messages.
    uint64_t count = clones > 0 ? uint64_t(clones) : 0;
    estimate.points = count * background.points;
    estimate.polygons = count * background.polygons;
    // Summed in floating point because only a size to compare and print is needed. Each map value
    // takes two 32-bit indices besides its floats; 1,000 clones of 24 corners add 96,000 bytes for
    // the corners alone.
    double bytes = double(count) * (double(background.points) * sizeof(Position) +
                                    double(background.polygons) * sizeof(Polygon) +
                                    double(background.corners) * sizeof(uint32_t) +
                                    double(background.vmapValues) * 2 * sizeof(uint32_t) +
                                    double(background.vmapFloats) * sizeof(float));
    estimate.megabytes = bytes / (1024.0 * 1024.0);
    return estimate;
}

namespace {

// Reads the leading number of the control's text and ignores what follows it, so "30 x" gives 30.
// On failure `number` is left as it was.
bool wholeNumberInForm(const PanelView &form, const char *label, int64_t &number) {
    const PanelControlView *control = form.find(label);
    if (!control) return false;
    const char *text = control->valueText.c_str();
    char *end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good value.
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE) return false;
    number = value;
    return true;
}

} // namespace

bool clonesInForm(const PanelView &form, int64_t &clones) { return wholeNumberInForm(form, "Number of Clones", clones); }

bool iterationsInForm(const PanelView &form, int64_t &iterations) {
    return wholeNumberInForm(form, "Iterations", iterations);
}

// Both values are 32-bit, so the product fits in 64 bits.
uint64_t worstCaseTries(int64_t clones, int64_t iterations) {
    // The + 1 is the untested spot a clone takes once its tries have failed. Negative iterations
    // count as 0, so 200 clones with -5 iterations still draw 200 candidates.
    if (clones < 1) return 0;
    return uint64_t(clones) * (uint64_t(std::max<int64_t>(iterations, 0)) + 1);
}

namespace {

// "30 clones x (15 + 1) tries"
std::string triesProduct(int64_t clones, int64_t iterations) {
    // withThousands is given unsigned values, so a negative clone count is printed plainly.
    // Negative iterations are shown as 0, which keeps the printed product in step with
    // worstCaseTries.
    std::string clonesText = clones < 0 ? std::to_string(clones) : withThousands(uint64_t(clones));
    std::string iterationsText = iterations < 0 ? "0" : withThousands(uint64_t(iterations));
    return clonesText + " clones x (" + iterationsText + " + 1) tries";
}

} // namespace

std::string describeTries(const PanelView &form, bool evenPlacement) {
    if (evenPlacement) return "";
    int64_t clones = 0, iterations = 0;
    if (!clonesInForm(form, clones) || !iterationsInForm(form, iterations)) return "";
    return triesProduct(clones, iterations) + ": at most " + withThousands(worstCaseTries(clones, iterations)) +
           " candidates";
}

std::string triesRefusal(const PanelView &form, uint64_t maxTries, bool evenPlacement) {
    if (evenPlacement) return "";
    int64_t clones = 0, iterations = 0;
    // A form without both values is let through here, not refused.
    if (!clonesInForm(form, clones) || !iterationsInForm(form, iterations)) return "";
    uint64_t worst = worstCaseTries(clones, iterations);
    // The limit itself is allowed: 1,000,000 clones x (999 + 1) tries is exactly 1,000,000,000 and
    // passes the default.
    if (worst <= maxTries) return "";
    return "refused: placement could draw up to " + withThousands(worst) + " candidates (" +
           triesProduct(clones, iterations) + "), above the limit of " + withThousands(maxTries) +
           "; lower \"Iterations\" or \"Number of Clones\", or raise --max-tries";
}

std::string describeEstimate(const RunEstimate &estimate, const BackgroundSize &background) {
    char megabytes[32];
    // A number too long for the buffer is cut off by snprintf, not written past its end.
    std::snprintf(megabytes, sizeof megabytes, "%.1f", estimate.megabytes);
    std::string clones = estimate.clones < 0 ? std::to_string(estimate.clones) : withThousands(uint64_t(estimate.clones));
    return clones + " clones x " + withThousands(background.points) + " points and " +
           withThousands(background.polygons) + " polygons: " + withThousands(estimate.points) + " points, " +
           withThousands(estimate.polygons) + " polygons, about " + megabytes + " MB";
}

std::string memoryRefusal(const RunEstimate &estimate, const BackgroundSize &background, uint64_t maxMegabytes) {
    if (estimate.megabytes <= double(maxMegabytes)) return "";
    return "refused: " + describeEstimate(estimate, background) + ", above the limit of " + withThousands(maxMegabytes) +
           " MB; lower \"Number of Clones\" or raise --max-memory";
}

std::string budgetRefusal(const RunEstimate &estimate, const BackgroundSize &background, uint64_t maxPoints) {
    if (estimate.points <= maxPoints) return "";
    return "refused: " + describeEstimate(estimate, background) + ", above the limit of " + withThousands(maxPoints) +
           " points; lower \"Number of Clones\" or raise --max-points";
}

} // namespace strewel::cli

namespace strewel::cli {

std::string capacityRefusal(const RunEstimate &estimate, const BackgroundSize &background, const Layer &target) {
    const uint64_t limit = UINT32_MAX;
    // The estimate carries no corner total, so it is worked out here with the same floor of 0
    // clones as in estimateRun.
    uint64_t clones = estimate.clones > 0 ? uint64_t(estimate.clones) : 0;
    uint64_t points = target.points.size() + estimate.points;
    uint64_t corners = target.polyPoints.size() + clones * background.corners;
    if (points <= limit && corners <= limit) return "";
    return "refused: the run would give layer " + std::to_string(target.number + 1) + " " +
           withThousands(points) + " points and " + withThousands(corners) +
           " polygon corners, more than a layer can hold (" + withThousands(limit) +
           "); lower \"Number of Clones\"";
}

} // namespace strewel::cli

namespace strewel::cli {

std::string formatRefusal(const RunEstimate &estimate, const Layer &target, ObjectFormat format) {
    // The layer's present contents count too, so a small run can be refused on a nearly full
    // layer. The text that comes back is fitted into the middle of the sentence below.
    std::string overflow = layerSizeRefusal(format, target.points.size() + estimate.points,
                                            target.polygons.size() + estimate.polygons);
    if (overflow.empty()) return "";
    return "refused before the run: it would give layer " + std::to_string(target.number + 1) + " " + overflow +
           "; lower \"Number of Clones\" or write .glb, which has no such limit";
}

} // namespace strewel::cli
