// Wavefront OBJ text: positions, faces, lines and points, groups as parts, materials as
// surfaces, texture coordinates as a UV map with seams as corner values.
#pragma once

#include "host/scene/scene.h"

#include <string>

namespace strewel::io {

// The UV map an OBJ file's texture coordinates become, and the one the writer takes when a
// layer has no map of that name (then its first UV map).
extern const char *const kObjUvMapName;

bool readObj(const char *text, size_t size, const std::string &name, Scene &scene, std::string &error);
bool encodeObj(const Scene &scene, std::string &out, std::string &error);
// Writes the scene as an OBJ file, streamed through a temporary file that replaces `path` only
// when complete; `error` then names the file.
bool writeObjFile(const Scene &scene, const std::string &path, std::string &error);

} // namespace strewel::io
