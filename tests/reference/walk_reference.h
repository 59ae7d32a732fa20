// Placement as a list walked from its head: the form the fast placement must
// reproduce bit for bit. Every candidate's spacing test walks the x-sorted
// list from the head and every placement is linked in at its x rank, so a run
// costs time quadratic in the number of clones.
#pragma once

#include "plugin/placement/clone_placement.h"

#include <vector>

namespace strewel::testing {

class WalkList {
public:
    WalkList() = default;
    ~WalkList();
    WalkList(const WalkList &) = delete;
    WalkList &operator=(const WalkList &) = delete;

    // Links a new placement in after the last one whose x is at most p.x. A
    // placement whose x is not a number goes to the tail.
    ClonePlacement &insertByX(const Vec3 &p);
    // The neighbour walk: from the head, accept at the first q beyond p.x + r,
    // skip every q at or below p.x - r, reject on a measured distance below r.
    bool walkAccepts(const Vec3 &p, double r) const;
    std::vector<ClonePlacement> toVector() const;

private:
    struct Node {
        ClonePlacement placement;
        Node *next = nullptr;
    };
    Node *head_ = nullptr;
};

struct WalkResult {
    std::vector<ClonePlacement> placements;
    double meanPolyArea = 0.0;
};

// The whole placement pass on the target table, with the walk for the
// spacing test and insertByX for the list.
WalkResult placeClonesByWalk(const TargetPolyTable &targets, const WeightMapCatalog &catalog,
                              const CloneSettings &settings);

} // namespace strewel::testing
