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
// The cells keep their positions in place (256 bytes a cell) when there are at most this many
// per expected placement: a scatter over a surface, whose box is flat or nearly so.
constexpr double kPackedCellsPerPlacement = 0.5;

// The "Please wait" progress bar, when the host offers one. Its answer to a
// step (a request to stop) is not consulted: every clone is placed.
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

// The next candidate, worked out from the sequence's coming steps while this one is tested, so
// that the spacing cell it will search first is asked for a candidate ahead of the search. It is
// taken over when the generator is still in the state it was looked at from (no density or
// alignment draw came between): the draws from one state are always the same, so it is the very
// candidate a fresh draw would give, and the generator is moved on by the steps that draw takes.
// Otherwise it is dropped.
struct NextCandidate {
    bool made = false;
    uint32_t from = 0;   // the generator's state it was looked at from
    int32_t steps = 0;   // the steps its draw takes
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
    NextCandidate next;
};

// A candidate's polygon is drawn at random, so its draw data and its spacing cells are memory
// misses that would be waited for one after the other. Looking ahead in the sequence (each
// candidate takes three steps when it is rejected and no density or area rule draws more), the draw
// data of the candidate two on is asked for, and the next one, whose draw data was asked for a
// candidate ago, is worked out whole from it (its record is not read: draw_slots.h) and its first
// spacing cell asked for. A wrong guess costs a wasted read, never a different result.
constexpr int32_t kStepsPerCandidate = 3;

// The looking ahead works from the generator's state read once a candidate (`state`, the state the
// steps are counted from): each read of the thread's state is a lookup call in a loaded module.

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

// Works out the candidate whose draw begins with the step after generator state `state`, from its
// polygon's made draw cache; false, with nothing worked out, when the polygon has no cache yet.
bool workOutNext(PlacementRun &run, uint32_t state) {
    NextCandidate &next = run.next;
    next.made = false;
    int32_t step = 0;
    const PolyDrawCache *cache = run.drawSlots.made(peekDrawSlot(run, state, step, next.polyIndex), run.count);
    if (cache == nullptr) return false;
    int32_t pointSteps = 0;
    peekPointOnCache(*cache, state, step, next.position, pointSteps);
    next.steps = step + pointSteps;
    next.made = true;
    next.from = state;
    return true;
}

void lookAhead(PlacementRun &run, uint32_t state) {
    int32_t twoOnSteps = kStepsPerCandidate, twoOnIndex = 0;
    run.drawSlots.prefetch(peekDrawSlot(run, state, twoOnSteps, twoOnIndex));
    if (workOutNext(run, state)) spacingGrid.prefetch(run.next.position);
}

// The candidate worked out ahead when the generator got to it. Otherwise (an accepted clone's
// alignment drew a heading, say) it is worked out now, still without reading the polygon's
// record; only a polygon's first draw, which makes its cache, is drawn from its record.
Candidate drawCandidate(PlacementRun &run) {
    Candidate c;
    uint32_t state = RandomSource::stateNow();
    bool due = run.next.made && run.next.from == state;
    if (due || workOutNext(run, state)) {
        RandomSource::skip(run.next.steps);
        state = RandomSource::stateAfter(state, run.next.steps);
        c.polyIndex = run.next.polyIndex;
        c.position = run.next.position;
    } else {
        c.polyIndex = run.random.intRange(0, run.count - 1);
        c.position = randomPointOnPoly(run.random, run.records[c.polyIndex]);
        state = RandomSource::stateNow();
    }
    lookAhead(run, state);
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
        Candidate c = drawCandidate(run);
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
    // The placements are moved into their order in place, cycle by cycle (position i takes the
    // placement at order[i]), not copied into a second list of fresh memory; a moved position
    // is marked by setting its order entry to its own index.
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        ClonePlacement held = list[start];
        std::size_t at = start;
        while (order[at] != start) {
            std::size_t from = order[at];
            list[at] = list[from];
            order[at] = uint32_t(at);
            at = from;
        }
        list[at] = held;
        order[at] = uint32_t(at);
    }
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
    PlacementRun run{catalog, rules, records, count, targets.drawSlots, baseSpacing, densityName, random, NextCandidate()};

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
