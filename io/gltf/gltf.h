// glTF 2.0 input: a binary .glb or a JSON .gltf (with its buffers in files beside it or in the
// file itself), each node with a mesh a layer.
#pragma once

#include "host/scene/scene.h"

#include <cstdint>
#include <string>

namespace strewel::io {

// Reads the file's bytes; `path` names it in messages and gives the folder its buffers' files
// are read from (only files beside it). On failure returns false, leaves `scene` empty and sets
// `error` to a message naming the file and the problem.
bool readGltf(const uint8_t *data, size_t size, bool binary, const std::string &path, Scene &scene, std::string &error);

} // namespace strewel::io
