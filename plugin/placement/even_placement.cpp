// The even placement: dart throwing on cells, candidates in an order of their own.
//
// Candidate number j is drawn from its own stream (the seed and j), uniformly by area x density
// weight over the target polygons (area_sampler.h), so the sequence of candidates is the same
// whatever the count asked. Each candidate is tested against the clones placed so far and placed
// when none stands closer than the spacing (neighbour_grid.h, exact). This is random sequential
// adsorption: every prefix of the result is itself a scatter in which no two clones are closer
// than the spacing, and since a candidate's fate depends only on the candidates before it, a run
// that asks more clones places the same first ones, then goes on.
//
// With an absolute distance the spacing never changes: no two clones are ever closer, and the
// throwing stops at the count or when the ground is full, which it takes to be when twice as
// many candidates in a row as there are clones placed (and at least 4096) have all been turned
// away; the chance of a free spot then is below one in that many draws.
//
// With the spacing from the count, the spacing in force when k clones stand is 0.8 of the
// count-derived spacing of k + 1 clones, 0.8 x Distribution x sqrt(area / (k + 1)): wide for the
// first clones, narrowing as they come, and 0.8 of the asked Distribution x sqrt(area / count) at
// the last. It depends on k, never on the count, so this too is the same process whatever the
// count asked, and asking more clones keeps the first ones where they were: every prefix of the
// clones is itself a scatter spread at its own count's spacing (a progressive scatter). The 0.8
// keeps the ground short of jamming at every k: random sequential adsorption fills up at about
// 0.70 / spacing^2 clones a unit of area, and at Distribution 80 % the k clones standing are about
// 0.59 of that, so about one candidate in 14 is placed all along, where the spacing of the count
// alone would take ever more candidates towards the end. When the ground jams all the same (a high Distribution), 256 turned-away
// candidates in a row shrink the spacing by a twentieth; it stops where it keeps half of the
// spacing asked, until a run sixteen times as long shows that even that does not fit (the densest
// packing that spacing allows has been passed), and shrinks on from there. Every clone is placed
// at the spacing in force, so the count is always reached and the summary can say the least
// spacing any clone was tested at.
//
// A density map weights the polygons in the draw and makes the spacing local: a polygon drawn k
// times as often spaces its clones 1/sqrt(k) as far apart, so the spacing keeps up with the
// density; two clones are kept apart by the smaller of their two spacings. Size depends on Poly
// Area narrows the spacing on polygons below the mean area as the command's own test does.
#include "plugin/placement/even_placement.h"

#include "plugin/geometry/area_sampler.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/candidate_source.h"
#include "plugin/placement/clone_placement.h"
#include "plugin/placement/neighbour_grid.h"
#include "plugin/placement/normal_alignment.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/share_out.h"
#include "plugin/placement/stream_random.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"
#include "plugin/shell/run_abandon.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The part of the count-derived spacing of k + 1 clones in force when k clones stand.
constexpr double kSpacingPart = 0.8;
// Turned-away candidates in a row before the count-derived spacing shrinks by kShrink.
constexpr int64_t kShrinkAfter = 256;
constexpr double kShrink = 0.95;
// The shrinking stops where half of the spacing asked is kept, until kFloorRuns runs there fail.
constexpr double kFloor = 0.5 / kSpacingPart;
constexpr int64_t kFloorRuns = 16;
// With an absolute distance: the ground counts as full after this many turned away in a row, or
// twice the clones placed when that is more.
constexpr int64_t kFullAfter = 4096;

NeighbourGrid grid;

struct Box {
    Vec3 low, high;
};

Box targetBox(const TargetPoly *records, int32_t count) {
    double inf = std::numeric_limits<double>::infinity();
    Box box{Vec3(inf, inf, inf), Vec3(-inf, -inf, -inf)};
    for (int32_t i = 0; i < count; ++i)
        for (int32_t k = 0; k < records[i].vertexCount && records[i].vertices; ++k) {
            const Vec3 &v = records[i].vertices[k];
            if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) continue;
            box.low = Vec3(std::min(box.low.x, v.x), std::min(box.low.y, v.y), std::min(box.low.z, v.z));
            box.high = Vec3(std::max(box.high.x, v.x), std::max(box.high.y, v.y), std::max(box.high.z, v.z));
        }
    if (!(box.low.x <= box.high.x)) box = Box{};
    return box;
}

// The density weights of the polygons, or none without a density map.
std::vector<double> densityWeights(const TargetPoly *records, int32_t count, const WeightMapCatalog &catalog,
                                   const CloneSettings &settings, int32_t &leftOut) {
    std::vector<double> weights;
    leftOut = 0;
    const char *name = settings.densityWeightMap != 0 ? catalog.weightMapAt(settings.densityWeightMap) : nullptr;
    if (!name) return weights;
    weights.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        weights[size_t(i)] = densityFactorOf(double(catalog.meanPolyWeight(records[i].polyId, name)));
        if (!(weights[size_t(i)] > 0.0)) ++leftOut;
    }
    return weights;
}

struct Spacing {
    double asked = 0.0;  // the base spacing: asked, or the absolute distance
    bool absolute = false;
    double meanWeight = 1.0; // area-weighted mean density factor
};

// The spacing a clone on polygon `i` keeps, as a part of the run's spacing at the time.
double localSpacing(const Spacing &s, const AreaSampler &sampler, const std::vector<double> &weights,
                    const CloneSettings &settings, int32_t i) {
    if (s.absolute) return 1.0;
    double r = 1.0;
    if (!weights.empty()) r *= std::sqrt(s.meanWeight / weights[size_t(i)]);
    if (settings.sizeDependsOnPolyArea != 0 && sampler.polygonArea(i) < meanPolyArea)
        r *= std::max(0.5, sampler.polygonArea(i) / meanPolyArea);
    return r;
}

// What a clone's placement holds beyond its point, from its candidate's own stream: the same
// whenever and on whichever thread it is worked out.
void finishPlacement(ClonePlacement &node, uint64_t number, const TargetPoly *records, const AreaSampler &sampler,
                     const CloneSettings &settings) {
    if (settings.sizeDependsOnPolyArea != 0) node.polyArea = sampler.polygonArea(node.polyIndex);
    if (settings.alignWithNormals == 1) {
        const Vec3 &normal = records[node.polyIndex].normal;
        node.alignBank = alignBankFor(normal);
        // A level polygon's heading is drawn from the candidate's own stream, after its point.
        StreamRandom stream(settings.randomSeed, StreamRandom::Purpose::Candidate, number);
        for (int k = 0; k < AreaSampler::kRawDraws; ++k) stream.next();
        RandomSource::drawFrom(&stream);
        node.alignHeading = alignHeadingFor(normal, longLivedRandom);
        RandomSource::drawFrom(nullptr);
    }
}

} // namespace

double densityFactorOf(double weight) {
    double w = weight * 100.0;
    if (!(w + 100.0 > 20.0)) return 0.0;
    double scale = 1.0;
    if (w < -1.0)
        scale = 1.0 / (-w / 20.0 + 1.0);
    else if (w > 1.0)
        scale = w / 20.0 + 1.0;
    return std::isfinite(scale) ? scale * scale : 0.0;
}

void placeEvenly(const TargetPolyTable &targets, const WeightMapCatalog &catalog, const CloneSettings &settings,
                 double minDistance, StrewelPlacementSummary &summary, int threads) {
    placementStats = PlacementStats();
    releasePlacements();
    summary = StrewelPlacementSummary{};
    summary.kind = PLACEMENT_EVEN;
    summary.clonesAsked = settings.numberOfClones;
    const TargetPoly *records = targets.records;
    int32_t count = targets.count;
    if (count < 1 || !records) {
        meanPolyArea = 0.0;
        return;
    }
    int32_t leftOut = 0;
    std::vector<double> weights = densityWeights(records, count, catalog, settings, leftOut);
    summary.rejectedNoWeight = leftOut;
    AreaSampler sampler;
    sampler.build(records, count, weights.empty() ? nullptr : weights.data());
    meanPolyArea = sampler.totalArea() / count;

    int32_t wanted = std::max(settings.numberOfClones, 0);
    Spacing spacing;
    spacing.absolute = minDistance > 0.0;
    spacing.asked = spacing.absolute ? minDistance
                                     : std::sqrt(sampler.totalArea() / std::max(wanted, 1)) * settings.distribution;
    if (!std::isfinite(spacing.asked) || spacing.asked < 0.0) spacing.asked = 0.0;
    if (!weights.empty() && sampler.totalArea() > 0.0) spacing.meanWeight = sampler.weightedTotal() / sampler.totalArea();
    summary.spacingAsked = spacing.asked;
    placementStats.baseSpacing = spacing.asked;
    if (wanted == 0 || sampler.empty()) return;

    Box box = targetBox(records, count);
    // The spacing in force with k clones placed: the asked one with an absolute distance, else a
    // part of the count-derived spacing of k + 1 clones.
    double area = sampler.totalArea(), perArea = settings.distribution;
    auto spacingAt = [&](size_t k) {
        if (spacing.absolute) return spacing.asked;
        double r = std::sqrt(area / double(k + 1)) * perArea * kSpacingPart;
        return std::isfinite(r) && r > 0.0 ? r : 0.0;
    };
    double typical = spacingAt(0) > 0.0 ? spacingAt(0) : std::sqrt(area / wanted);
    bool sameSpacing = spacing.absolute || (weights.empty() && settings.sizeDependsOnPolyArea == 0);
    grid.reset(typical, box.low, box.high, 65536, sameSpacing);
    double cellAsked = typical;
    std::vector<ClonePlacement> &list = placementList.placements;
    list.reserve(size_t(wanted));

    double scale = 1.0, keptAtLeast = std::numeric_limits<double>::infinity();
    int64_t run = 0, floorRuns = 0, drawn = 0, turnedAway = 0;
    // The grid is the run's: a run given up or out of memory lets it go on the way out too, after
    // the helpers that search it have stopped (the candidates are destroyed first).
    struct ReleaseGrid {
        ~ReleaseGrid() { grid.release(); }
    } releaseGrid;
    grid.reserve(size_t(wanted));
    // The candidate number of each clone, for finishing the placements after the loop.
    std::vector<uint64_t> numbers;
    numbers.reserve(size_t(wanted));
    CandidateSource candidates(settings.randomSeed, sampler,
                               [&](int32_t poly) { return localSpacing(spacing, sampler, weights, settings, poly); },
                               grid, threads);
    double now = spacingAt(0);
    candidates.setScale(now * scale);
    // Turns n candidates away; false once the ground counts as full.
    auto turnAway = [&](int64_t n) {
        turnedAway += n;
        run += n;
        if (spacing.absolute) return run < std::max<int64_t>(kFullAfter, 2 * int64_t(list.size()));
        if (run >= kShrinkAfter) {
            run = 0;
            bool atFloor = scale * kShrink < kFloor;
            if (!atFloor || ++floorRuns >= kFloorRuns) scale = scale * kShrink < 1e-9 ? 0.0 : scale * kShrink;
            candidates.setScale(now * scale);
        }
        return true;
    };
    while (int32_t(list.size()) < wanted) {
        // A host that has given the run up can stop it between candidates.
        stopIfAbandonedSometimes();
        double at = now * scale;
        // Candidates a helper found crowded at this scale go in a row, up to where the rules above
        // look at the run again.
        int64_t limit = (spacing.absolute ? std::max<int64_t>(kFullAfter, 2 * int64_t(list.size())) : kShrinkAfter) - run;
        int64_t skipped = candidates.skipCrowded(at, limit);
        if (skipped > 0) {
            drawn += skipped;
            if (!turnAway(skipped)) break;
            continue;
        }
        const Candidate &c = candidates.next();
        ++drawn;
        if (grid.crowded(c.drawn.position, c.spacing, at)) {
            if (!turnAway(1)) break;
            continue;
        }
        run = 0;
        grid.add(c.drawn.position, c.spacing);
        keptAtLeast = std::min(keptAtLeast, c.spacing * now * scale);
        // Cells follow the shrinking spacing, a halving at a time: a search then reads a few.
        // (Measured against the edge asked for, not the one the grid took: where the box needs
        // larger cells than asked, they stay until the count allows smaller ones.)
        double next = spacingAt(list.size() + 1);
        if (next > 0.0 && next < cellAsked / 2.0) {
            cellAsked = next;
            candidates.holdGrid();
            struct FreeGrid {
                CandidateSource &candidates;
                ~FreeGrid() { candidates.freeGrid(); }
            } freeGrid{candidates};
            grid.regrid(next, 2 * (list.size() + 1) + 65536);
        }
        ClonePlacement node;
        node.polyIndex = c.drawn.polyIndex;
        node.position = c.drawn.position;
        list.push_back(node);
        numbers.push_back(candidates.numberOfLast());
        now = next;
        candidates.setScale(now * scale);
    }
    // The rest of each placement depends on its candidate alone: worked out in parts.
    shareOut(threads, int64_t(list.size()), 4096, [&](int, int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) finishPlacement(list[size_t(i)], numbers[size_t(i)], records, sampler, settings);
    });
    summary.clonesPlaced = int32_t(list.size());
    summary.spacingKept = std::isfinite(keptAtLeast) ? keptAtLeast : 0.0;
    summary.smallestDistance = grid.smallestDistance(threads);
    summary.candidatesDrawn = drawn;
    summary.rejectedTooClose = turnedAway;
    placementStats.smallestAcceptedSpacing = summary.spacingKept;
    placementStats.rejectedBySpacing = turnedAway;
}
