// glTF 2.0 binary (.glb) output: one mesh per layer with triangles, normals, the first UV
// map as texture coordinates and morph maps as morph targets.
#pragma once

#include "host/scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace strewel::io {

bool encodeGlb(const Scene &scene, std::vector<uint8_t> &out, std::string &error);

// Encodes and writes the file in place (atomically), sending the attribute arrays to the file
// as they are instead of first copying them into one buffer.
bool writeGlbFile(const Scene &scene, const std::string &path, std::string &error);

} // namespace strewel::io
