// Parsing a glTF file (binary .glb or JSON .gltf) into the parser's model, with the checks that
// keep a damaged or hostile file from reaching further than the parser can take it.
#pragma once

#include "io/gltf/tiny_gltf_setup.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace strewel::io {

// Throws ReadError (io/read_error.h) for anything the model cannot be made from. `path` is the
// file's own path: buffers it names by a file name are read from beside it, nothing else is.
// Returns the number of bytes read besides the file itself (its buffers' files).
// Text from the file as a message quotes it: printable ASCII as it is, other bytes as \xNN, cut
// short after 80 characters (a name may be megabytes long).
std::string shownText(const std::string &text);

size_t loadGltf(const uint8_t *data, size_t size, bool binary, const std::string &path, tinygltf::Model &model);

} // namespace strewel::io
