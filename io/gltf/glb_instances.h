// The per-instance arrays of EXT_mesh_gpu_instancing, from the instances' transforms.
#pragma once

#include "io/gltf/instance_trs.h"

#include <cstddef>
#include <vector>

namespace strewel::io {

inline constexpr const char *kInstancing = "EXT_mesh_gpu_instancing";

struct InstanceArrays {
    std::vector<float> translations; // 3 a transform
    std::vector<float> rotations;    // 4 a transform: a unit quaternion x, y, z, w
    std::vector<float> scales;       // 3 a transform
};

InstanceArrays instanceArrays(const InstanceTrs *transforms, size_t count);

} // namespace strewel::io
