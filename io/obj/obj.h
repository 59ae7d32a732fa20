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

} // namespace strewel::io
