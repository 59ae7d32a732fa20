// instanceBatches: a k-d split of the instances over the ground.
//
// A batch is cut in two at its middle instance along the longer side of the
// rectangle its instances span (x or z; y is up in glTF's frame as in
// LightWave's), and each half again, until a batch holds no more than the
// most allowed. Cutting at the middle instance rather than the middle of the
// rectangle keeps every batch about as full as the others however unevenly the
// clones are spread (a weight map may crowd them into one corner), so a batch
// is a few thousand instances on a patch of ground, the size an engine culls
// well. The middle is found by nth_element under a strict order (the
// coordinate, then the index), so which instances go to each half is fixed;
// the instances are then dealt to their batches in build order. Each level of cutting
// costs a pass over the instances' places: a million of them are about eight
// levels.
#include "io/gltf/instance_batches.h"

#include <algorithm>
#include <cmath>

namespace strewel::io {

namespace {

// An instance where it stands on the ground. The cutting reorders these, not the transforms: a
// level of cutting walks them front to back, where reaching into the transforms (80 bytes apart,
// in build order) would miss the cache at nearly every instance. Single precision is ample to
// tell where a cut goes, and the same transforms always give the same floats.
struct Spot {
    float at[2]; // x, z
    uint32_t index;
};

struct Cutter {
    size_t most;
    std::vector<uint32_t> &batchOf; // per instance
    uint32_t batches = 0;

    void cut(std::vector<Spot>::iterator begin, std::vector<Spot>::iterator end) {
        size_t n = size_t(end - begin);
        if (n <= most) {
            for (auto i = begin; i != end; ++i) batchOf[i->index] = batches;
            ++batches;
            return;
        }
        float lo[2] = {begin->at[0], begin->at[1]}, hi[2] = {lo[0], lo[1]};
        for (auto i = begin; i != end; ++i)
            for (int k = 0; k < 2; ++k) {
                lo[k] = std::min(lo[k], i->at[k]);
                hi[k] = std::max(hi[k], i->at[k]);
            }
        int axis = hi[1] - lo[1] > hi[0] - lo[0] ? 1 : 0;
        auto middle = begin + std::ptrdiff_t(n / 2);
        std::nth_element(begin, middle, end, [axis](const Spot &a, const Spot &b) {
            return a.at[axis] != b.at[axis] ? a.at[axis] < b.at[axis] : a.index < b.index;
        });
        cut(begin, middle);
        cut(middle, end);
    }
};

// A coordinate that is not finite (refused before a file is written) stands at 0.
float ground(double v) { return std::isfinite(v) ? float(v) : 0.0f; }

} // namespace

std::vector<std::vector<uint32_t>> instanceBatches(const InstanceTrs *transforms, size_t count, size_t most) {
    if (count == 0) return {};
    std::vector<uint32_t> batchOf(count);
    Cutter cutter{std::max<size_t>(most, 1), batchOf};
    {
        std::vector<Spot> spots(count);
        for (size_t i = 0; i < count; ++i)
            spots[i] = {{ground(transforms[i].translation[0]), ground(transforms[i].translation[2])}, uint32_t(i)};
        cutter.cut(spots.begin(), spots.end());
    }
    // Dealt out in build order, each batch lists its instances in that order.
    std::vector<std::vector<uint32_t>> batches(cutter.batches);
    for (uint32_t i = 0; i < count; ++i) batches[batchOf[i]].push_back(i);
    return batches;
}

} // namespace strewel::io
