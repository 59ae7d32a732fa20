// Instances in batches by area, so that an engine can leave out of a frame the batches it does
// not see: one instancing node a batch.
#pragma once

#include "io/gltf/instance_trs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace strewel::io {

// The most instances one batch holds.
inline constexpr size_t kInstanceBatch = 4096;

// The instances' indexes cut into batches of at most `most` (at least one) each, by where they
// stand on the ground (x and z of their translations): each batch a rectangle of the ground.
// Every index is in exactly one batch, each batch lists its indexes in increasing order, and the
// batches are in a fixed order; the same transforms always give the same batches. None for no
// transforms.
std::vector<std::vector<uint32_t>> instanceBatches(const InstanceTrs *transforms, size_t count,
                                                   size_t most = kInstanceBatch);

} // namespace strewel::io
