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
// a finished batch is sorted back into build order. Each level of cutting
// costs a pass over the instances: a million of them are about eight levels.
#include "io/gltf/instance_batches.h"

#include <algorithm>
#include <cmath>

namespace strewel::io {

namespace {

struct Cutter {
    const InstanceTrs *transforms;
    size_t most;
    std::vector<std::vector<uint32_t>> batches;

    double at(uint32_t index, int axis) const {
        double v = transforms[index].translation[axis];
        return std::isfinite(v) ? v : 0.0; // a transform that is not finite is refused elsewhere
    }

    void cut(std::vector<uint32_t>::iterator begin, std::vector<uint32_t>::iterator end) {
        size_t n = size_t(end - begin);
        if (n <= most) {
            std::sort(begin, end);
            batches.emplace_back(begin, end);
            return;
        }
        double lo[2] = {at(*begin, 0), at(*begin, 2)}, hi[2] = {lo[0], lo[1]};
        for (auto i = begin; i != end; ++i)
            for (int k = 0; k < 2; ++k) {
                double v = at(*i, k == 0 ? 0 : 2);
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
            }
        int axis = hi[1] - lo[1] > hi[0] - lo[0] ? 2 : 0;
        auto middle = begin + std::ptrdiff_t(n / 2);
        std::nth_element(begin, middle, end, [&](uint32_t a, uint32_t b) {
            double va = at(a, axis), vb = at(b, axis);
            return va != vb ? va < vb : a < b;
        });
        cut(begin, middle);
        cut(middle, end);
    }
};

} // namespace

std::vector<std::vector<uint32_t>> instanceBatches(const InstanceTrs *transforms, size_t count, size_t most) {
    Cutter cutter{transforms, std::max<size_t>(most, 1), {}};
    if (count == 0) return {};
    std::vector<uint32_t> all(count);
    for (size_t i = 0; i < count; ++i) all[i] = uint32_t(i);
    cutter.cut(all.begin(), all.end());
    return std::move(cutter.batches);
}

} // namespace strewel::io
