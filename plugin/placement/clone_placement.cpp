// Placement: candidates are thrown at random points of random target
// polygons until one keeps its distance from the clones already placed; the
// distance shrinks with each failed try, so every clone finds a place, and
// after the last try one more candidate is taken untested.
//
// The neighbour test asks whether any placed clone q with
// p.x - r < q.x <= p.x + r lies closer than r. Walking the x-sorted list from
// its head answers exactly that: the walk stops at the first q beyond
// p.x + r, and in x order every later one is beyond it too. The answer does
// not depend on the order the clones are visited in, so here it comes from
// cells of space (SpacingGrid) with the same comparisons, and the list is put
// into x order once, at the end, by a stable sort (x_order.h): placements
// with equal x keep the order in which they were placed, as insertion into a
// sorted list would keep them.
//
// Where a position's x is not a number, x order is undefined. Such a
// placement never fails a candidate (its distances are not numbers), and it
// goes to the end of the list, after every placement with a number as x.
#include "plugin/placement/clone_placement.h"

#include "plugin/geometry/random_point_on_poly.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/normal_alignment.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/spacing_grid.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/placement/x_order.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/host_state.h"
#include "plugin/shell/run_abandon.h"

#include <algorithm>
#include <cmath>
#include <limits>

PlacementList placementList;
double meanPolyArea = 0.0;
PlacementStats placementStats;

namespace {

SpacingGrid spacingGrid;

// With cells three spacings wide the search box p ± r mostly lies in one or
// two cells per axis, and a flat layer, which lies mid-cell, in one.
constexpr double kCellsPerSpacing = 3.0;
// The array of cells may hold this many per expected placement (8 bytes each).
constexpr double kArrayCellsPerPlacement = 8.0;
// The cells keep their positions in place (one cache line, 64 bytes, a cell) when there are at
// most this many per expected placement: a scatter over a surface, whose box is flat or nearly so.
constexpr double kPackedCellsPerPlacement = 0.5;

// The "Please wait" progress bar, when the host offers one. Its answer to a
// step (a request to stop) is not consulted: every clone is placed, unless a
// host's run control gives the run up (run_abandon.h).
class PlacementMonitor {
public:
    explicit PlacementMonitor(int32_t total) {
        if (!hostState.monitors) return;
        monitor_ = hostState.monitors->create("Please wait", "Randomising positions...");
        // A count below 1 places nothing; the bar is told 0 rather than the
        // count's unsigned wrap-around.
        if (monitor_) monitor_->init(monitor_->data, total > 0 ? static_cast<unsigned int>(total) : 0u);
    }
    ~PlacementMonitor() {
        if (!monitor_) return;
        monitor_->done(monitor_->data);
        hostState.monitors->destroy(monitor_);
    }
    PlacementMonitor(const PlacementMonitor &) = delete;
    PlacementMonitor &operator=(const PlacementMonitor &) = delete;

    void step() {
        if (monitor_) monitor_->step(monitor_->data, 1);
    }

private:
    LWMonitor *monitor_ = nullptr;
};

// The density test: the weight (in percent) widens r for negative weights and
// narrows it for positive ones, and rejects at random, the more often the
// lower the weight: always at -80 % or below, 4 in W draws above that.
bool passesDensity(double weight, double &r) {
    double w = weight * 100.0;
    if (w < -1.0) {
        r = r * (-w / 20.0 + 1.0);
    } else if (w > 1.0) {
        r = r / (w / 20.0 + 1.0);
    }
    w = w + 100.0;
    // Written as "not above 20" so that a weight that is not a number is
    // rejected rather than turned into an undefined integer.
    if (!(w > 20.0)) return false;
    int32_t top = w >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(w);
    return longLivedRandom.intRange(1, top) > 4;
}

// The box around the finite vertex coordinates of the target polygons, where
// the clones will stand.
struct Box {
    Vec3 low, high;
};

Box targetBox(const TargetPoly *records, int32_t count) {
    double inf = std::numeric_limits<double>::infinity();
    Box box{Vec3(inf, inf, inf), Vec3(-inf, -inf, -inf)};
    auto widen = [](double v, double &low, double &high) {
        if (!std::isfinite(v)) return;
        low = std::min(low, v);
        high = std::max(high, v);
    };
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < records[i].vertexCount; ++k) {
            const Vec3 &v = records[i].vertices[k];
            widen(v.x, box.low.x, box.high.x);
            widen(v.y, box.low.y, box.high.y);
            widen(v.z, box.low.z, box.high.z);
        }
    return box;
}

struct Candidate {
    int32_t polyIndex = 0;
    Vec3 position;
    double area = 0.0;
    double weight = 0.0;
};

// The next try is worked out ahead, from the sequence's coming steps, while this one is tested.
// A try's polygon is drawn at random, so its draw data and its spacing cell are memory misses;
// asked for ahead, they come while the test before runs. The try is worked out from its
// polygon's draw data (its record is not read: draw_slots.h), and its first spacing cell is asked
// for. It is taken when the generator is in the state it was worked out from (no density or
// alignment draw came between): the draws from one state are always the same, so it is the very
// try a fresh draw would give, and the generator is moved on by the steps that draw takes.
// Otherwise it is dropped. Which tries are worked out ahead changes how long a placement waits,
// never where a clone stands. (Working out up to eight tries together, their memory asked for at
// once, measured no quicker: docs/performance.md.)
struct WorkedOutTry {
    bool made = false;
    uint32_t from = 0; // the generator's state it was worked out from
    int32_t steps = 0; // the steps its draw takes
    int32_t polyIndex = 0;
    Vec3 position;
};

// What one placement pass works with.
struct PlacementRun {
    const WeightMapCatalog &catalog;
    const CloneSettings &rules; // the settings, with a density index that names no map taken as "none"
    const TargetPoly *records;
    int32_t count;
    const DrawSlots &drawSlots;
    double baseSpacing;
    const char *densityName;
    RandomSource &random;
    WorkedOutTry ahead;
};

// A try takes three steps as a rule (a polygon and a point on it), two on a table of one polygon.
int32_t usualStepsPerTry(int32_t count) { return count > 1 ? 3 : 2; }

// The look-ahead works from the generator's state read once (`state`, the state the steps are
// counted from): each read of the thread's state is a lookup call in a loaded module.

// The slot of the polygon drawn by the `steps`-th step from `state`; `steps` is moved past the
// step when the draw takes one (a table of one polygon draws none).
int32_t peekDrawSlot(const PlacementRun &run, uint32_t state, int32_t &steps, int32_t &polyIndex) {
    int32_t last = run.count - 1;
    if (last == 0) {
        polyIndex = 0;
        return DrawSlots::slotOfOutput(0, 0, run.count);
    }
    int32_t output = RandomSource::outputOf(RandomSource::stateAfter(state, ++steps));
    polyIndex = RandomSource::intOfOutput(output, 0, last);
    return DrawSlots::slotOfOutput(output, polyIndex, run.count);
}

// Works out the try whose draw begins with the step after generator state `state`, from its
// polygon's made draw cache; false, with nothing worked out, when the polygon has no cache yet.
bool workOut(const PlacementRun &run, uint32_t state, WorkedOutTry &out) {
    int32_t step = 0;
    const PolyDrawCache *cache = run.drawSlots.made(peekDrawSlot(run, state, step, out.polyIndex), run.count);
    if (cache == nullptr) return false;
    int32_t pointSteps = 0;
    peekPointOnCache(*cache, state, step, out.position, pointSteps);
    out.steps = step + pointSteps;
    out.from = state;
    return true;
}

// Works out try number `tries` of a clone from `state` on. The draw data is asked for where the
// try begins and, when it takes the usual steps, where the one after it begins, whose data is
// then on its way when that try is worked out; a guess that is wrong costs a wasted read.
void workOutAhead(PlacementRun &run, uint32_t state, int64_t tries) {
    int32_t usual = usualStepsPerTry(run.count);
    for (int32_t k = 0; k <= 1; ++k) {
        int32_t steps = k * usual, polyIndex = 0;
        run.drawSlots.prefetch(peekDrawSlot(run, state, steps, polyIndex));
    }
    WorkedOutTry &t = run.ahead;
    t.made = workOut(run, state, t);
    if (!t.made) return;
    spacingGrid.prefetch(t.position);
    // The try after the last is taken untested: the clone is placed there if it gets that far,
    // and its polygon's normal will be read to align it.
    if (tries > int64_t(run.rules.iterations) && run.rules.alignWithNormals == 1)
        __builtin_prefetch(&run.records[t.polyIndex].normal);
}

// Try number `tries` of a clone: the one worked out ahead when it is due, else a fresh draw. Only
// a polygon's first draw, which makes its cache, is drawn from its record. The next try is worked
// out at once, beginning where this one ends, so that its memory waits overlap this try's test.
Candidate drawCandidate(PlacementRun &run, int64_t tries) {
    Candidate c;
    WorkedOutTry &ahead = run.ahead;
    uint32_t state = RandomSource::stateNow();
    if (!ahead.made || ahead.from != state) workOutAhead(run, state, tries);
    if (ahead.made) {
        ahead.made = false;
        RandomSource::skip(ahead.steps);
        c.polyIndex = ahead.polyIndex;
        c.position = ahead.position;
        if (tries <= int64_t(run.rules.iterations))
            workOutAhead(run, RandomSource::stateAfter(state, ahead.steps), tries + 1);
    } else {
        c.polyIndex = run.random.intRange(0, run.count - 1);
        c.position = randomPointOnPoly(run.random, run.records[c.polyIndex]);
    }
    const TargetPoly &poly = run.records[c.polyIndex];
    if (run.rules.sizeDependsOnPolyArea != 0) c.area = polygonArea(c.polyIndex, run.records);
    if (run.rules.densityWeightMap != 0) c.weight = run.catalog.meanPolyWeight(poly.polyId, run.densityName);
    return c;
}

void noteAcceptedSpacing(double spacing) {
    double &smallest = placementStats.smallestAcceptedSpacing;
    if (smallest == 0.0 || spacing < smallest) smallest = spacing;
}

// Tries up to `iterations` candidates at shrinking spacings; the one after
// the last try is taken untested. Tries are counted in 64 bits: with the
// largest iteration count the try after the last must still be counted.
Candidate takeCandidate(PlacementRun &run) {
    int32_t iterations = run.rules.iterations;
    for (int64_t tries = 1;; ++tries) {
        // A clone's tries may go on for minutes (the largest iteration count with a spacing no
        // candidate meets): a host that has given the run up can stop it between them.
        stopIfAbandonedSometimes();
        Candidate c = drawCandidate(run, tries);
        if (tries > iterations) {
            ++placementStats.takenUntested;
            return c;
        }
        double spacing = trySpacing(run.baseSpacing, tries, iterations);
        if (acceptCandidate(run.rules, c.position, c.area, c.weight, spacing)) {
            noteAcceptedSpacing(spacing);
            return c;
        }
    }
}

void place(const PlacementRun &run, const Candidate &c) {
    ClonePlacement &node = appendPlacement(c.position);
    node.polyIndex = c.polyIndex;
    if (run.rules.sizeDependsOnPolyArea != 0) node.polyArea = c.area;
    if (run.rules.alignWithNormals == 1) {
        const Vec3 &normal = run.records[c.polyIndex].normal;
        node.alignBank = alignBankFor(normal);
        node.alignHeading = alignHeadingFor(normal, run.random);
    } else {
        node.alignHeading = 0.0;
    }
}

} // namespace

double baseSpacingFor(double totalArea, int32_t numberOfClones, double distribution) {
    return std::sqrt(totalArea / numberOfClones) * distribution;
}

double trySpacing(double baseSpacing, int64_t tries, int32_t iterations) {
    return baseSpacing / (double(tries) / double(iterations) + 1.0);
}

void beginPlacements(double typicalSpacing, const Vec3 &low, const Vec3 &high, int32_t expectedCount) {
    releasePlacements();
    double cell = typicalSpacing * kCellsPerSpacing;
    double half = cell / 2.0;
    double maxCells = std::max(65536.0, kArrayCellsPerPlacement * std::max(expectedCount, 0));
    // The cells start half a cell below the box, so that a flat layer lies mid-cell, and end with
    // the box: a cell more above it would hold no position (a search box reaching there is clamped
    // into the last cell), and over a flat ground that was a second layer of cells, half the
    // array, zeroed and never used.
    spacingGrid.reset(cell, Vec3(low.x - half, low.y - half, low.z - half), high, std::size_t(maxCells),
                      std::size_t(kPackedCellsPerPlacement * std::max(expectedCount, 0)));
}

bool acceptCandidate(const CloneSettings &settings, const Vec3 &p, double area, double weight, double spacing) {
    double r = spacing;
    if (settings.sizeDependsOnPolyArea != 0 && area < meanPolyArea) {
        double ratio = area / meanPolyArea;
        if (ratio < 0.5) ratio = 0.5;
        r = r * ratio;
    }
    if (settings.densityWeightMap != 0 && !passesDensity(weight, r)) {
        ++placementStats.rejectedByDensity;
        return false;
    }
    if (spacingGrid.rejects(p, r)) {
        ++placementStats.rejectedBySpacing;
        return false;
    }
    return true;
}

ClonePlacement &appendPlacement(const Vec3 &p) {
    std::vector<ClonePlacement> &list = placementList.placements;
    list.emplace_back();
    list.back().position = p;
    spacingGrid.add(p);
    return list.back();
}

void finishPlacements() {
    std::vector<ClonePlacement> &list = placementList.placements;
    std::vector<uint32_t> order = xOrder(list);
    spacingGrid.release();
    // Gathered into a list of their own: each placement is read where the order puts it, and the
    // reads do not wait on one another (moving them in place, cycle by cycle, makes each read wait
    // for the one before it, a memory miss each at a million placements). The grid's memory, just
    // given back, more than covers the second list.
    std::vector<ClonePlacement> ordered;
    ordered.reserve(list.size());
    for (uint32_t from : order) ordered.push_back(list[from]);
    list.swap(ordered);
}

void placeClones(const TargetPolyTable &targets, const WeightMapCatalog &catalog, const CloneSettings &settings) {
    const TargetPoly *records = targets.records;
    int32_t count = targets.count;
    placementStats = PlacementStats();
    releasePlacements();
    // Without a target polygon there is nothing to stand on: no mean area to
    // take, no polygon to draw.
    if (count < 1 || !records) {
        meanPolyArea = 0.0;
        return;
    }
    double total = totalArea(records, count);
    double baseSpacing = baseSpacingFor(total, settings.numberOfClones, settings.distribution);
    meanPolyArea = total / count;
    placementStats.baseSpacing = baseSpacing;

    PlacementMonitor monitor(settings.numberOfClones);
    RandomSource random;
    random.reseed(settings.randomSeed);
    const char *densityName = catalog.weightMapAt(settings.densityWeightMap);
    CloneSettings rules = settings;
    if (!densityName) rules.densityWeightMap = 0;
    PlacementRun run{catalog, rules, records, count, targets.drawSlots, baseSpacing, densityName, random, WorkedOutTry()};

    Box box = targetBox(records, count);
    beginPlacements(baseSpacing, box.low, box.high, settings.numberOfClones);
    if (settings.numberOfClones > 0) placementList.placements.reserve(size_t(settings.numberOfClones));
    for (int32_t k = 0; k < settings.numberOfClones; ++k) {
        place(run, takeCandidate(run));
        monitor.step();
    }
    finishPlacements();
}

void releasePlacements() {
    std::vector<ClonePlacement>().swap(placementList.placements);
    spacingGrid.release();
}
