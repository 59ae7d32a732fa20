/*
 * Places clones one by one by drawing random points on the target polygons and testing each
 * against those already placed. A candidate's required spacing shrinks with every failed try, and
 * is adjusted by polygon area and density weight before the list is walked. Accepted points are
 * linked in by x, the order that lets the walk stop early. The random draws must keep their number
 * and order, since each one shifts all that follow.
 */
#include "tests/reference/walk_reference.h"

#include "plugin/geometry/random_point_on_poly.h"
#include "plugin/geometry/target_poly.h"
#include "plugin/placement/normal_alignment.h"
#include "plugin/placement/random_source.h"
#include "plugin/placement/weight_maps.h"
#include "plugin/settings/clone_settings.h"

#include <cmath>
#include <limits>

namespace strewel::testing {

WalkList::~WalkList() {
    while (head_) {
        Node *next = head_->next;
        delete head_;
        head_ = next;
    }
}

// Equal x values keep insertion order: a new 2 put into 1, 2, 3 lands after the old 2. The
// returned reference points into the node, which stays put until the list is destroyed, so the
// caller can fill in the other fields.
ClonePlacement &WalkList::insertByX(const Vec3 &p) {
    Node *node = new Node;
    node->placement.position = p;
    if (!head_) {
        head_ = node;
    } else if (std::isnan(p.x)) {
        Node *at = head_;
        while (at->next) at = at->next;
        at->next = node;
    } else if (!(head_->placement.position.x <= p.x)) { // greater, or a not-a-number x at the head
        node->next = head_;
        head_ = node;
    } else {
        // A not-a-number x further on fails the comparison and stops the scan, so ordinary values
        // stay ahead of such nodes.
        Node *at = head_;
        while (at->next && at->next->placement.position.x <= p.x) at = at->next;
        node->next = at->next;
        at->next = node;
    }
    return node->placement;
}

// Relies on the x order for its early exit. With p.x = 5 and r = 2, a q at 3 is skipped, one at 4
// is measured and one at 7.5 ends the walk. A distance exactly equal to r is accepted, and so is
// one that is not a number.
bool WalkList::walkAccepts(const Vec3 &p, double r) const {
    for (const Node *n = head_; n; n = n->next) {
        const Vec3 &q = n->placement.position;
        if (p.x + r < q.x) return true;
        if (q.x <= p.x - r) continue;
        double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z));
        if (d < r) return false;
    }
    return true;
}

std::vector<ClonePlacement> WalkList::toVector() const {
    std::vector<ClonePlacement> out;
    for (const Node *n = head_; n; n = n->next) out.push_back(n->placement);
    return out;
}

namespace {

bool accepts(const WalkList &list, const CloneSettings &settings, const Vec3 &p, double area, double weight,
             double spacing, double mean) {
    double r = spacing;
    // Only polygons below the mean tighten the spacing, and at most by half: area 1 against a mean
    // of 4 gives 0.25, raised to 0.5.
    if (settings.sizeDependsOnPolyArea != 0 && area < mean) {
        double ratio = area / mean;
        if (ratio < 0.5) ratio = 0.5;
        r = r * ratio;
    }
    if (settings.densityWeightMap != 0) {
        // A weight of 0.5 gives w = 50 and divides the spacing by 3.5; -0.5 multiplies it by 3.5.
        double w = weight * 100.0;
        if (w < -1.0)
            r = r * (-w / 20.0 + 1.0);
        else if (w > 1.0)
            r = r / (w / 20.0 + 1.0);
        w = w + 100.0;
        // Low weights are refused before any draw: -0.9 leaves 10. The negated test also refuses a
        // weight that is not a number, which must not reach the integer conversion below.
        if (!(w > 20.0)) return false;
        int32_t top = w >= 2147483647.0 ? std::numeric_limits<int32_t>::max() : int32_t(w);
        int32_t n = longLivedRandom.intRange(1, top);
        if (n <= 4) return false;
    }
    return list.walkAccepts(p, r);
}

} // namespace

// Needs at least one target record, as the mean divides by the count and an index is drawn from 0
// to count - 1.
WalkResult placeClonesByWalk(const TargetPolyTable &targets, const WeightMapCatalog &catalog,
                              const CloneSettings &settings) {
    const TargetPoly *records = targets.records;
    int32_t count = targets.count;
    double total = totalArea(records, count);
    double baseSpacing = std::sqrt(total / settings.numberOfClones) * settings.distribution;
    WalkResult result;
    result.meanPolyArea = total / count;

    RandomSource local;
    local.reseed(settings.randomSeed);
    const char *densityName = catalog.weightMapAt(settings.densityWeightMap);
    CloneSettings rules = settings;
    if (!densityName) rules.densityWeightMap = 0; // an index that names no map counts as "none"

    WalkList list;
    for (int32_t k = 0; k < settings.numberOfClones; ++k) {
        int32_t tries = 0, i = 0;
        Vec3 p;
        double area = 0.0, weight = 0.0;
        for (;;) {
            i = local.intRange(0, count - 1);
            p = randomPointOnPoly(local, records[i]);
            if (rules.sizeDependsOnPolyArea != 0) area = polygonArea(i, records);
            if (rules.densityWeightMap != 0) weight = catalog.meanPolyWeight(records[i].polyId, densityName);
            tries = tries + 1;
            // Once the tries are used up the last candidate is kept untested, so every requested
            // clone gets placed. Leaving here also avoids the division below when iterations is 0.
            if (tries > rules.iterations) break;
            // With 4 iterations the divisor goes from 1.25 on the first try to 2 on the last.
            double spacing = baseSpacing / (double(tries) / double(rules.iterations) + 1.0);
            if (accepts(list, rules, p, area, weight, spacing, result.meanPolyArea)) break;
        }
        ClonePlacement &node = list.insertByX(p);
        node.polyIndex = i;
        if (rules.sizeDependsOnPolyArea != 0) node.polyArea = area;
        if (rules.alignWithNormals == 1) {
            node.alignBank = alignBankFor(records[i].normal);
            // The heading takes the same random source, so this call must stay between one clone's
            // accepted point and the next clone's first draw.
            node.alignHeading = alignHeadingFor(records[i].normal, local);
        } else {
            node.alignHeading = 0.0;
        }
    }
    // Placements come out in x order, not in the order they were made.
    result.placements = list.toVector();
    return result;
}

} // namespace strewel::testing
