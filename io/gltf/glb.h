// glTF 2.0 binary (.glb) output: one mesh per layer with triangles, normals, the first UV
// map as texture coordinates and morph maps as morph targets.
#pragma once

#include "host/scene/scene.h"
#include "io/gltf/instance_trs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::io {

// Clones kept as instances: one mesh for their source and a transform each, written as one node
// with EXT_mesh_gpu_instancing. Transforms are in glTF's frame (instance_trs.h, mirrorZ).
struct GlbInstances {
    const Layer *source = nullptr; // in LightWave's frame, mirrored as every layer is
    std::string name = "Clones";
    const InstanceTrs *transforms = nullptr; // `count` of them, held by the caller
    size_t count = 0;
};

// With instances (not null, some transforms), their node follows the layers' nodes.
bool encodeGlb(const Scene &scene, std::vector<uint8_t> &out, std::string &error,
               const GlbInstances *instances = nullptr);

// Encodes and writes the file in place (atomically), sending the attribute arrays to the file
// as they are instead of first copying them into one buffer.
bool writeGlbFile(const Scene &scene, const std::string &path, std::string &error,
                  const GlbInstances *instances = nullptr);

} // namespace strewel::io
